#pragma once
// Moves a thread of a shared search is searching now, by the key of the position they are made
// from: another thread puts such a move off until it has searched the rest of the node, so
// that the threads spread over the moves instead of all following the same one.
#include <cstdint>
#include "board/move.h"

// Only nodes this deep are marked.
constexpr int BUSY_MIN_DEPTH = 3;
// A few ways per slot; a full slot gives up its first way.
constexpr uint64_t BUSY_SLOTS = 16384;
constexpr int BUSY_WAYS = 4;

bool move_busy(uint64_t key, Move move);
void move_search_begins(uint64_t key, Move move);
void move_search_ends(uint64_t key, Move move);
// The slot a pair goes to, for tests.
uint64_t busy_slot(uint64_t key, Move move);
