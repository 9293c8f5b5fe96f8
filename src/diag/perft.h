#pragma once
// Leaf counts of the legal move tree (perft, divide) on worker threads with a shared count table.
#include <cstdint>
#include <atomic>
#include "board/board.h"
#include "core/util.h"

// One count as stored: three words, each read and written whole with relaxed atomics; check is
// the key XOR the other two, so a slot caught half-written by another thread answers to no key.
struct PerftEntry {
    uint64_t depth;  // 0 in an empty slot
    uint64_t nodes;
    uint64_t check;
};

constexpr uint64_t PERFT_HASH_SIZE = uint64_t(1) << 21;

// The shared count table: slot = key AND (PERFT_HASH_SIZE - 1), read and written by every worker
// without a lock. Setting `stop` makes every count under way return early with a partial sum
// that is not stored.
struct PerftTable {
    PerftEntry* slot;
    std::atomic<bool> stop{false};
};

// The count stored for `key` at `depth`, if the slot holds it whole.
bool perft_probe(const PerftTable* table, uint64_t key, int depth, uint64_t* nodes);
// Replaces the slot's count unless it is for a greater depth.
void perft_store(PerftTable* table, uint64_t key, int depth, uint64_t nodes);

// Leaves `depth` plies below `root` on `threads` workers (below 1: one); prints per-move counts
// when `divide` is set, each line the move, `separator` and the count ("e2e4 20", "e2e4: 20").
// `stop`, asked every 50 ms when given, ends the count early: the result is then partial and
// *stopped is set.
uint64_t perft_root(const Board* root, int depth, bool divide, int threads, StopCheck stop = nullptr,
                    bool* stopped = nullptr, const char* separator = " ");
// Leaves `depth` plies below `board`; a null `hash` counts without the table.
uint64_t perft(Board* board, int depth, PerftTable* hash);
