#pragma once
// What the generator's tests look into besides its lists.
#include "board/move.h"

// Every square `color` attacks, looking through the other side's king (the squares it may not
// step to).
Bitboard attacked_squares(const Board* board, int color);
