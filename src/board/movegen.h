#pragma once
// Fully legal move generation with exact gives-check flags.
#include "board/move.h"

void gen_moves(const Board* board, MoveList* move_list);
// Legal captures only, without promotions to an empty square: the quiescence search below its
// first ply.
void gen_captures(const Board* board, MoveList* move_list);
// The moves of pieces of `type` to `to` (for reading a move's text).
void gen_pc_moves(const Board* board, MoveList* move_list, int type, int to);
bool list_has_move(const MoveList* move_list, Move move);
// Whether `move` is one of the position's legal moves: a move from the table or the book may
// belong to another position of the same key.
bool is_legal_move(const Board* board, Move move);
