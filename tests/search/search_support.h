#pragma once
// Shared set-up for the search tests: tables, a small transposition table, search contexts.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <mutex>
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

inline void init_search_tables() {
    static std::once_flag once;
    std::call_once(once, [] {
        init_attack_tables();
        init_eval();
        init_zobrist();
    });
    // Other tests in the same process may have resized or freed the table.
    if (!hash_table || settings.hash_entries != hash_entries_for_mb(1)) {
        hash_set_size_mb(1);
        hash_init();
    }
}

// The game position and a search on it: what the search tests work on.
struct SearchSetup {
    Board board;
    SearchContext search;
};

// A fresh setup on `fen` with an empty table; searches have no clock and hooks unless a test
// gives them.
inline std::unique_ptr<SearchSetup> search_from_fen(const std::string& fen) {
    init_search_tables();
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

// Copies the game board to the search board as search_root does, with the root `root_back`
// plies before the current position, so that nodes are searched at that distance.
inline void prepare_node(SearchSetup* t, int root_back = 0) {
    board_copy(&t->search.board, &t->board);
    SearchData* sd = &t->search.sd;
    sd->stop = 0;
    sd->stop_code = 0;
    sd->nodes = sd->qnodes = sd->hash_probes = sd->hash_hits = 0;
    sd->seldepth = 0;
    sd->tbhits = 0;
    sd->nodes_before_iteration = sd->qnodes_before_iteration = 0;
    sd->root_ply = t->board.nmoves - root_back;
    sd->soft_limit = sd->hard_limit = INT64_MAX;
    sd->root_moves = 1;
    sd->root_moves_left = 0;
    clear_killers(&t->search.killers);
}

// Plays SAN moves on the game board.
inline void play(SearchSetup* t, std::initializer_list<const char*> moves) {
    for (const char* m : moves) {
        const Move move = san(&t->board, m);
        ASSERT_NE(move, NULLMOVE) << m;
        make_move(&t->board, move);
    }
}
