#pragma once
// The outside endgame bitbase library: loading it at run time and probing it from the search.
#include <cstdint>
#include "board/board.h"

// The library's answer for a position it does not know.
constexpr int EGBB_NOT_AVAILABLE = 99999;

extern bool egbb_loaded;

// The library file looked for in the configured folder (which ends in "/").
const char* egbb_library_name();

// Loads the library from main_path and hands it the cache size and load type: 1 on success,
// 0 (reported) on failure. A library already loaded stays in use.
int egbb_load(const char* main_path, int64_t cache_size, int load_type);
void egbb_unload();

// The library's probe with its own arguments; only while egbb_loaded.
int egbb_probe(int player, int w_king, int b_king, int piece1, int square1, int piece2, int square2,
               int piece3, int square3);

// Probes the library for a board of at most five pieces: the raw result.
int egbb_probe_board(const Board* board);

// The search's bitbase rule at a node dist plies from the root: a score from the side to move's
// point of view, or VAL_NONE when the node is not probed or the library does not know it.
int egbb_search_probe(const Board* board, int alpha, int beta, int depth, int dist);
