#pragma once
// Debug printing of positions and moves.
#include "board/board.h"

// Eight rows from rank 8 down, then the FEN.
void print_board(const Board* board);
