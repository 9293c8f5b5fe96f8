#pragma once
// Helpers of the search tests: search contexts on a position (the tables and the 1 MB
// transposition table are the test binary's, see support/test_environment.cpp).
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "notation/notation.h"
#include "search/hash.h"
#include "search/order.h"
#include "search/search.h"
#include "egbb/egbb.h"
#include "core/settings.h"

// The game position and a search on it: what the search tests work on.
struct SearchSetup {
    Board board;
    SearchContext search;
};

// A fresh setup on `fen` with an empty table; searches have no clock and hooks unless a test
// gives them.
inline std::unique_ptr<SearchSetup> search_from_fen(const std::string& fen) {
    hash_clear();
    auto t = std::make_unique<SearchSetup>();
    clear_search_data(&t->search.sd);
    t->search.limits = unlimited_search(64);
    t->search.hooks = SearchHooks{};
    EXPECT_EQ(fen_to_board(&t->board, fen.c_str()), 0) << fen;
    return t;
}

// search_root from the setup's position with `stop_move`.
inline int root_search(SearchSetup* t, Move stop_move) {
    t->search.limits.stop_move = stop_move;
    return search_root(&t->search, &t->board);
}

inline std::string move_text(Move move) {
    char text[TEXT_SIZE];
    move_to_str(move, text);
    return text;
}

// The legal move of `board` written as `san`, or NULLMOVE.
inline Move san(Board* board, const std::string& text) { return san_to_move(board, text.c_str()); }

// The search's own begin step on the game board, without a clock, with the root `root_back`
// plies before the current position, so that nodes are searched at that distance.
inline void prepare_node(SearchSetup* t, int root_back = 0) {
    t->search.limits.infinite = true;
    search_begin(&t->search, &t->board);
    SearchData* sd = &t->search.sd;
    sd->root_ply = t->board.nmoves - root_back;
    sd->root_moves = 1;
    sd->root_moves_left = 0;
}

// Plays SAN moves on the game board.
inline void play(SearchSetup* t, std::initializer_list<const char*> moves) {
    for (const char* m : moves) {
        const Move move = san(&t->board, m);
        ASSERT_NE(move, NULLMOVE) << m;
        make_move(&t->board, move);
    }
}
