#pragma once
// Start-up tables the evaluation reads, built once per test binary.
#include "board/attacks.h"
#include "board/board.h"
#include "eval/eval.h"

inline void eval_tables_once() {
    static const bool done = [] {
        init_attack_tables();
        init_zobrist();
        init_eval();
        return true;
    }();
    (void)done;
}
