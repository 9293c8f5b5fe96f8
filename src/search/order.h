#pragma once
// Move ordering: the hash move, exchange values, checks and the killer moves.
#include "board/board.h"
#include "board/move.h"

// Ordering score of a plain quiet move: futility, reductions and the quiescence cut key on it.
constexpr int PLAIN_SCORE = -24000;

// Two quiet moves that cut off at each distance from the root, newest first; each search keeps
// its own.
struct Killers {
    Move move[MAX_PLY][2];
};
void clear_killers(Killers* killers);
void update_killers(Killers* killers, int dist, Move move);
void score_moves(const Board* board, const Killers* killers, Move hash_move, int dist, MoveList* move_list);
void score_qmoves(const Board* board, MoveList* move_list);
// Brings the best-scored move of positions i.. to position i and returns it. Called for
// i = 0, 1, 2, ... in turn on a list whose scores are all PLAIN_SCORE or above.
Move select_move(MoveList* move_list, int i);
