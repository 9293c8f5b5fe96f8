/*
 * A lock-free table of marks shared by the search threads. One tag made from key and move both
 * picks the slot and is the value stored there, so begin and end must be given the same pair.
 */
#include "search/busy.h"

#include <atomic>

namespace {

std::atomic<uint64_t> busy[BUSY_SLOTS][BUSY_WAYS];

// Never 0, the empty way.
uint64_t busy_tag(uint64_t key, Move move) {
    return (key ^ (uint64_t(move) * 0x9E3779B97F4A7C15ULL)) | 1;
}

}  // namespace

uint64_t busy_slot(uint64_t key, Move move) { return busy_tag(key, move) % BUSY_SLOTS; }

bool move_busy(uint64_t key, Move move) {
    const uint64_t tag = busy_tag(key, move);
    std::atomic<uint64_t>* slot = busy[tag % BUSY_SLOTS];
    for (int w = 0; w < BUSY_WAYS; w++)
        if (slot[w].load(std::memory_order_relaxed) == tag) return true;
    return false;
}

void move_search_begins(uint64_t key, Move move) {
    const uint64_t tag = busy_tag(key, move);
    std::atomic<uint64_t>* slot = busy[tag % BUSY_SLOTS];
    for (int w = 0; w < BUSY_WAYS; w++) {
        if (slot[w].load(std::memory_order_relaxed) == 0) {
            slot[w].store(tag, std::memory_order_relaxed);
            return;
        }
    }
    // The displaced move now reads as not busy, and its own end call finds nothing to clear.
    slot[0].store(tag, std::memory_order_relaxed);
}

void move_search_ends(uint64_t key, Move move) {
    const uint64_t tag = busy_tag(key, move);
    std::atomic<uint64_t>* slot = busy[tag % BUSY_SLOTS];
    for (int w = 0; w < BUSY_WAYS; w++) {
        if (slot[w].load(std::memory_order_relaxed) == tag) {
            // Clears one way only: two threads marking the same move fill two ways, and the second
            // mark stays.
            slot[w].store(0, std::memory_order_relaxed);
            return;
        }
    }
}
