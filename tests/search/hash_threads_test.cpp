#include <thread>
#include <vector>

#include "search_support.h"
#include "support/scramble.h"

namespace {

#ifdef BRINDLE_SANITIZED
constexpr int ROUNDS = 100000;
#else
constexpr int ROUNDS = 200000;
#endif
constexpr int THREADS = 8;
// A few dozen slots for thousands of keys: every store lands on a slot that others use.
constexpr uint64_t SLOTS = 61;
constexpr uint64_t KEYS = 4096;

uint64_t key_of(uint64_t n) { return scramble(n) % KEYS * 0x5851F42D4C957F2D + 1; }

// Everything a store writes follows from its key, so an accepted probe can be checked alone.
struct Fields {
    int depth, score;
    Move move;
};
Fields fields_of(uint64_t key) {
    const uint64_t h = scramble(key);
    return {int(1 + h % 60), int((h >> 8) % 8001) - 4000, Move(h >> 32) | 1};
}

struct Tally {
    uint64_t accepted = 0, wrong = 0;
};

void hammer(int thread, Tally* tally) {
    SearchData sd{};
    for (int i = 0; i < ROUNDS; i++) {
        const uint64_t key = key_of(uint64_t(thread) * ROUNDS + uint64_t(i));
        const Fields f = fields_of(key);
        // Every store has priority 63 and so replaces whatever the slot holds.
        hash_store(f.depth, f.score, HASH_EXACT, key, f.move, 60 - f.depth);
        Move move;
        const int value = hash_probe(&sd, key, 0, -30000, 30000, 0, &move);
        if (move != NULLMOVE || value != VAL_NONE) {
            tally->accepted++;
            if (move != f.move || value != f.score) tally->wrong++;
        }
        const uint64_t other = key_of(key);
        const Move other_move = hash_probe_move(other);
        if (other_move != NULLMOVE && other_move != fields_of(other).move) tally->wrong++;
    }
}

// Threads storing and probing keys whose slots collide all the time: whatever a probe accepts
// is what one store wrote for that very key, never a mix of two stores.
TEST(HashThreads, AcceptedProbesMatchTheirKey) {
    const uint64_t saved_size = settings.hash_entries;
    settings.hash_entries = SLOTS;
    hash_init();
    std::vector<Tally> tallies(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) threads.emplace_back(hammer, t, &tallies[size_t(t)]);
    for (std::thread& t : threads) t.join();
    uint64_t accepted = 0;
    for (int t = 0; t < THREADS; t++) {
        EXPECT_EQ(tallies[size_t(t)].wrong, 0u) << "thread " << t;
        accepted += tallies[size_t(t)].accepted;
    }
    // The check means something only when probes do find entries.
    EXPECT_GT(accepted, uint64_t(THREADS) * ROUNDS / 100);
    settings.hash_entries = saved_size;
    hash_init();
}

}  // namespace
