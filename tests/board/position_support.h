#pragma once
// Shared set-up for the move generator tests: tables, boards from FEN, move text, divide.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "diag/perft.h"
#include "notation/notation.h"
#include "shell/util.h"

inline void init_tables() {
    static std::once_flag once;
    std::call_once(once, [] {
        init_attack_tables();
        init_zobrist();
    });
}

inline std::unique_ptr<Board> board_from_fen(const std::string& fen) {
    init_tables();
    auto board = std::make_unique<Board>();
    EXPECT_EQ(fen_to_board(board.get(), fen.c_str()), 0) << fen;
    return board;
}

inline std::string move_text(Move move) {
    char text[TEXT_SIZE];
    move_to_str(move, text);
    return text;
}

inline int square(const char* name) { return (name[0] - 'a') + 8 * ('8' - name[1]); }

// Leaf count below each legal move, keyed by coordinate text.
inline std::map<std::string, uint64_t> divide(Board* board, int depth) {
    std::map<std::string, uint64_t> result;
    MoveList list;
    gen_moves(board, &list);
    for (int i = 0; i < list.count; i++) {
        make_move(board, list.move[i]);
        result[move_text(list.move[i])] = perft(board, depth - 1, nullptr);
        undo_move(board);
    }
    return result;
}

// The generated word for a coordinate move, or NULLMOVE.
inline Move find_move(const Board* board, const std::string& text) {
    MoveList list;
    gen_moves(board, &list);
    for (int i = 0; i < list.count; i++)
        if (move_text(list.move[i]) == text) return list.move[i];
    return NULLMOVE;
}
