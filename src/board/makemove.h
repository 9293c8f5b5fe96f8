#pragma once
// Make and unmake moves with incremental keys, material, phase and check state.
#include "board/move.h"

void make_move(Board* board, Move move);
void undo_move(Board* board);
void make_null_move(Board* board);
void undo_null_move(Board* board);
