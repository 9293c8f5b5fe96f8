#pragma once
// Leaf counts of the legal move tree (perft, divide) on worker threads with a shared count table.
#include <cstdint>
#include <atomic>
#include <mutex>
#include <thread>
#include "board/board.h"

struct Chess;

struct PerftEntry {
    int depth;  // 0 in an empty slot
    uint64_t nodes;
    uint64_t key;
};

constexpr uint64_t PERFT_HASH_SIZE = uint64_t(1) << 21;

// A lock held only for a few loads or stores: spin briefly before giving up the processor.
class SpinLock {
public:
    void lock() {
        for (int spins = 0; flag_.test_and_set(std::memory_order_acquire); spins++) {
            if (spins > 64) std::this_thread::yield();
        }
    }
    void unlock() { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

// The shared count table: slot = key AND (PERFT_HASH_SIZE - 1). Setting `stop` makes every
// count under way return early with a partial sum that is not stored.
struct PerftTable {
    PerftEntry* slot;
    SpinLock lock;
    std::atomic<bool> stop{false};
};

void cmd_perft(Chess* chess, const char* param, bool divide);
// Leaves `depth` plies below the game position; prints per-move counts when `divide` is set.
// A quit typed meanwhile stops the count: the result is then partial and *stopped is set.
uint64_t perft_root(Chess* chess, int depth, bool divide, bool* stopped = nullptr);
// Leaves `depth` plies below `board`; a null `hash` counts without the table.
uint64_t perft(Board* board, int depth, PerftTable* hash);
