#pragma once
// Debug printing of positions and moves.
#include "board/move.h"

// Eight rows from rank 8 down, then the FEN.
void print_board(const Board* board);
// The position's key in decimal.
void print_key(const Board* board);
// The static score from the side to move's point of view.
void print_eval(const Board* board);

// The legal moves in generation order, in coordinate notation, then their number.
void print_moves(const Board* board);
// The fields of a move word; absent pieces print as the character with code 0.
void print_move_info(Move move);
// The exchange value of a SAN move in a FEN position, on a board of its own.
void test_see(const char* fen, const char* san_move);
