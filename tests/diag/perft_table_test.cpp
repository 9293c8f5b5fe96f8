#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "diag/perft.h"
#include "support/scramble.h"

namespace {

#ifdef BRINDLE_SANITIZED
constexpr int ROUNDS = 100000;
#else
constexpr int ROUNDS = 400000;
#endif
constexpr int THREADS = 8;
// Keys that differ only above the index bits: all of them share a handful of slots.
constexpr uint64_t SLOTS = 3;
constexpr uint64_t KEYS = 512;

uint64_t key_of(uint64_t n) {
    const uint64_t h = scramble(n);
    return (h % KEYS + 1) * PERFT_HASH_SIZE + (h >> 40) % SLOTS;
}

// What a store writes follows from its key and depth, so an accepted probe can be checked alone.
uint64_t nodes_of(uint64_t key, int depth) { return scramble(key * 131 + uint64_t(depth)); }

struct Tally {
    uint64_t accepted = 0, wrong = 0;
};

void hammer(PerftTable* table, int thread, Tally* tally) {
    for (int i = 0; i < ROUNDS; i++) {
        const uint64_t h = scramble(uint64_t(thread) * ROUNDS + uint64_t(i));
        const uint64_t key = key_of(h);
        const int depth = 2 + int(h >> 60) % 3;
        perft_store(table, key, depth, nodes_of(key, depth));
        const uint64_t other = key_of(h ^ 0x5555);
        for (const uint64_t k : {key, other}) {
            for (int d = 2; d <= 4; d++) {
                uint64_t nodes;
                if (!perft_probe(table, k, d, &nodes)) continue;
                tally->accepted++;
                if (nodes != nodes_of(k, d)) tally->wrong++;
            }
        }
    }
}

// Threads storing and probing keys that keep landing on the same slots, with no lock: whatever a
// probe accepts is the count one store wrote for that key and depth, never a mix of two stores.
TEST(PerftTableThreads, AcceptedCountsMatchTheirKeyAndDepth) {
    std::vector<PerftEntry> slots(PERFT_HASH_SIZE);
    PerftTable table;
    table.slot = slots.data();
    std::vector<Tally> tallies(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) threads.emplace_back(hammer, &table, t, &tallies[size_t(t)]);
    for (std::thread& t : threads) t.join();
    uint64_t accepted = 0;
    for (int t = 0; t < THREADS; t++) {
        EXPECT_EQ(tallies[size_t(t)].wrong, 0u) << "thread " << t;
        accepted += tallies[size_t(t)].accepted;
    }
    // The check means something only when probes do find counts.
    EXPECT_GT(accepted, uint64_t(THREADS) * ROUNDS / 1000);
}

// A slot answers for its own key and depth only, and a shallower count never replaces a deeper.
TEST(PerftTable, ProbeAndReplacement) {
    std::vector<PerftEntry> slots(PERFT_HASH_SIZE);
    PerftTable table;
    table.slot = slots.data();
    const uint64_t key = 12345, twin = key + PERFT_HASH_SIZE;
    uint64_t nodes = 0;
    EXPECT_FALSE(perft_probe(&table, key, 3, &nodes));
    perft_store(&table, key, 3, 777);
    EXPECT_TRUE(perft_probe(&table, key, 3, &nodes));
    EXPECT_EQ(nodes, 777u);
    EXPECT_FALSE(perft_probe(&table, key, 2, &nodes));
    EXPECT_FALSE(perft_probe(&table, twin, 3, &nodes));
    perft_store(&table, twin, 2, 55);  // shallower: kept out
    EXPECT_FALSE(perft_probe(&table, twin, 2, &nodes));
    perft_store(&table, twin, 3, 66);  // equal depth replaces
    EXPECT_TRUE(perft_probe(&table, twin, 3, &nodes));
    EXPECT_EQ(nodes, 66u);
    EXPECT_FALSE(perft_probe(&table, key, 3, &nodes));
    // The empty slot of key 0 answers to nothing.
    EXPECT_FALSE(perft_probe(&table, 0, 2, &nodes));
}

}  // namespace
