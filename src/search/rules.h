#pragma once
// Node rules that the alpha-beta and the quiescence search apply in the same form.
#include "board/board.h"

// The insufficient-material cap and the mate-distance bounds; they may narrow the window.
// True when the node ends at once with *result.
bool window_rules(const Board* board, int dist, int* alpha, int* beta, int* result);
// The bitbase probe; true when the library knows the position (*result is its score).
bool bitbase_rule(const Board* board, int dist, int depth, int alpha, int beta, int* result);
// A won position in the tables scores this less its distance from the root: in the bitbase
// band, below every mate score.
constexpr int SYZYGY_WIN_SCORE = 20000;
// The Syzygy probe: true when the tables know the position (*result is its score).
bool syzygy_rule(const Board* board, int dist, int depth, int* result);
