#pragma once
// Thinking on the opponent's time in xboard mode: after its move the engine searches the position
// after the reply it expects, and when that reply comes the search goes on as its own.
#include "board/move.h"
#include "shell/chess.h"

// How a ponder search ended.
enum PonderEnd {
    PONDER_NONE,     // pondering is off, or there is nothing to ponder on
    PONDER_DROPPED,  // it ended before the reply came; its result is not used
    PONDER_HIT,      // the reply came and was played, and the search went on as the engine's own
};

// Ponders after the engine's move `played` when pondering is on and the expected reply leads to
// a position worth the thought (the game goes on, and not in the book). Returns when the search
// ends; a line that stopped it is left pending. After PONDER_HIT the search's result is in
// chess->search.sd and *score (White's point of view), and *hit_time is when the reply came.
// engine_color is never changed here.
int ponder(Chess* chess, Move played, int* score, int64_t* hit_time);
