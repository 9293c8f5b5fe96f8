#pragma once
// Search bookkeeping shared by the driver, the alpha-beta and quiescence searches.
#include <cstdint>
#include "board/move.h"
#include "shell/util.h"

constexpr int MATE_SCORE = 30000;
constexpr int VAL_NONE = -32767;

enum Action { ACTION_IMMEDIATE = 1, ACTION_MOVE_NOW = 2, ACTION_CANCEL = 3 };

struct PvLine {
    int length;
    Move move[MAX_PLY];
};

struct SearchData {
    int stop;
    int stop_code;
    int depth;
    int root_moves;
    int root_moves_left;
    int root_ply;
    uint64_t nodes;
    uint64_t qnodes;
    uint64_t hash_hits;
    uint64_t hash_probes;
    int64_t start_time;
    int64_t soft_limit;
    int64_t hard_limit;
    double branching_factor;
    char root_move_san[TEXT_SIZE];
    PvLine pv;
    Move best_move;
};

void clear_search_data(SearchData* sd);
// Monotonic milliseconds: every use is a difference, a limit or a seed.
int64_t get_ms();
