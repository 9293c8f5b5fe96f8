#pragma once
// Small square helpers shared by the evaluation's modules.
#include <cstdlib>
#include "board/board.h"

// The square as White sees it: Black's pieces read the tables rank-mirrored.
inline int relative_sq(int c, int sq) { return c == WHITE ? sq : sq ^ 56; }

// Rank counted from c's own side, 1..8.
inline int relative_rank(int c, int sq) { return c == WHITE ? 8 - row_of(sq) : row_of(sq) + 1; }

inline int step_ahead(int c, int sq) { return c == WHITE ? sq - 8 : sq + 8; }

inline int promotion_sq(int c, int sq) { return c == WHITE ? file_of(sq) : 56 + file_of(sq); }

inline int king_distance(int a, int b) {
    int df = std::abs(file_of(a) - file_of(b));
    int dr = std::abs(row_of(a) - row_of(b));
    return df > dr ? df : dr;
}

// Passed and candidate pawns grow in value by rank: (x + 128) / 256.
inline int rank_scale(int x) { return (x + 128) / 256; }

// A side whose pieces make king safety matter: a queen and more than a queen's worth of pieces.
inline bool is_dangerous(const Board* board, int c) {
    return board->pieces[c][QUEEN] != 0 && board->material[c] > 975;
}
