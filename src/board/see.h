#pragma once
// Static exchange evaluation on the destination square of a move.
#include "board/move.h"

int see(const Board* board, Move move, int color);
