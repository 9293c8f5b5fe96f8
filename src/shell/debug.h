#pragma once
// Debug printing of positions and moves.
#include "board/board.h"

// Eight rows from rank 8 down, then the FEN.
void print_board(const Board* board);

// The legal moves in generation order, in coordinate notation, then their number.
void print_moves(const Board* board);
