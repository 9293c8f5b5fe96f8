#pragma once
// A weakened level for game moves: a node budget that falls with the Elo asked for, and
// a measured chance of playing a lesser move among those close to the best. The budget counts
// nodes, not time, so that one seed gives the same moves on any machine.
#include <cstdint>
#include "search/limits.h"
#include "search/search.h"

struct StrengthLevel {
    uint64_t nodes;  // main + quiescence nodes of the whole search
    int spread;      // centipawns below the best that a lesser move may lose
    int lesser_pct;  // chance in percent of playing a lesser move when there is one
};

// The level of an Elo on the calibrated scale (clamped to its ends).
StrengthLevel strength_level(int elo);
// When settings.limit_strength is on, tightens a game search's limits to the level of
// settings.elo: its node budget, its spread, one thread. Otherwise changes nothing.
void strength_limit(SearchLimits* limits);

// The level's own generator, apart from the book's and the hash keys' stream: seeded from
// settings.strength_seed, or from the clock when that is 0, on first use and whenever the
// setting changes.
uint64_t strength_random();
// Starts the generator again from `seed` (0: the clock).
void strength_seed(uint64_t seed);

// The move a weakened search plays: with the level's chance, one of the near-best moves below
// the best, the closer ones likelier; else `best`. Never a lesser move when the best move is
// not the near-best list's first or when the score is a mate's.
Move strength_choose(const NearBest* near, Move best, int spread, int lesser_pct);
