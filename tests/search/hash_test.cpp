#include "search_support.h"

namespace {

constexpr Move M1 = 0x1934;  // any two distinct move words
constexpr Move M2 = 0x2A35;

// The arguments of one hash_store call, in its order. `root_ply` raises the priority, so at equal
// depth and type an entry from a later root outranks an earlier one.
struct Store {
    int depth, score, type;
    uint64_t key;
    Move move;
    int root_ply;
};

struct StoreCase {
    const char* name;
    std::vector<Store> stores;  // into an empty table, in order; all share one slot
    uint64_t key;               // the slot looked at
    int depth, priority, type, score;
    Move move;
};

// Test listings show the case name, not the record's bytes.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class HashStore : public ::testing::TestWithParam<StoreCase> {};

TEST_P(HashStore, SlotAfterStores) {
    hash_clear();
    const StoreCase& c = GetParam();
    for (const Store& s : c.stores) hash_store(s.depth, s.score, s.type, s.key, s.move, s.root_ply);
    const HashEntry e = hash_read(hash_index(c.key));
    EXPECT_EQ(e.key, c.key);
    EXPECT_EQ(e.depth, c.depth);
    EXPECT_EQ(e.priority, c.priority);
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.score, c.score);
    EXPECT_EQ(e.move, c.move);
}

constexpr uint64_t K = 1234567;
// Shares K's slot in the 1 MB table of the tests.
constexpr uint64_t K_OTHER = K + hash_entries_for_mb(1);

// Priority is depth plus root ply, plus 3 for an exact score: 5 + 10 + 3 = 18. A store wins at
// equal or higher priority, so 2 + 10 = 12 leaves 18 alone, while 15 replaces 15. A stale slot
// loses regardless: 10 + 80 = 90 gives way to 1 + 40 = 41, yet 10 + 43 = 53 holds against it.
// Under the same key a known move survives an upper bound or a store without a move; another key
// drops it.
const StoreCase store_cases[] = {
    {"ExactAddsThreeToPriority", {{5, 10, HASH_EXACT, K, M1, 10}}, K, 5, 18, HASH_EXACT, 10, M1},
    {"LowerPriorityLeavesSlotAlone",
     {{5, 10, HASH_EXACT, K, M1, 10}, {2, 20, HASH_LOWER, K, M2, 10}},
     K, 5, 18, HASH_EXACT, 10, M1},
    {"EqualPriorityReplaces",
     {{5, 10, HASH_LOWER, K, M1, 10}, {5, 20, HASH_LOWER, K, M2, 10}},
     K, 5, 15, HASH_LOWER, 20, M2},
    {"UpperBoundKeepsKnownMove",
     {{3, 10, HASH_LOWER, K, M1, 0}, {4, -5, HASH_UPPER, K, M2, 0}},
     K, 4, 4, HASH_UPPER, -5, M1},
    {"LowerBoundWithMoveReplacesMove",
     {{3, 10, HASH_LOWER, K, M1, 0}, {4, 30, HASH_LOWER, K, M2, 0}},
     K, 4, 4, HASH_LOWER, 30, M2},
    {"ExactWithMoveReplacesMove",
     {{3, 10, HASH_UPPER, K, M1, 0}, {4, 30, HASH_EXACT, K, M2, 0}},
     K, 4, 7, HASH_EXACT, 30, M2},
    {"StoreWithoutMoveKeepsMoveOfSameKey",
     {{3, 10, HASH_UPPER, K, M1, 0}, {4, 50, HASH_LOWER, K, NULLMOVE, 0}},
     K, 4, 4, HASH_LOWER, 50, M1},
    {"UpperBoundFillsEmptyMove",
     {{3, 10, HASH_LOWER, K, NULLMOVE, 0}, {4, -5, HASH_UPPER, K, M2, 0}},
     K, 4, 4, HASH_UPPER, -5, M2},
    {"OtherKeyLosesItsMoveEvenToNullMove",
     {{3, 10, HASH_LOWER, K, M1, 0}, {4, 50, HASH_LOWER, K_OTHER, NULLMOVE, 0}},
     K_OTHER, 4, 4, HASH_LOWER, 50, NULLMOVE},
    {"SlotFromLaterRootIsStale",
     {{10, 10, HASH_LOWER, K, M1, 80}, {1, 20, HASH_UPPER, K_OTHER, M2, 40}},
     K_OTHER, 1, 41, HASH_UPPER, 20, M2},
    {"SlotThreePliesLaterIsNotStale",
     {{10, 10, HASH_LOWER, K, M1, 43}, {1, 20, HASH_UPPER, K_OTHER, M2, 40}},
     K, 10, 53, HASH_LOWER, 10, M1},
};

// The record's name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HashStore, ::testing::ValuesIn(store_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct ProbeCase {
    const char* name;
    int stored_type, stored_depth, stored_score;
    Move stored_move;
    int depth, alpha, beta, dist;
    int value;
    Move hash_move;
    int hits;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class HashProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(HashProbe, OutcomeAndCounters) {
    hash_clear();
    const ProbeCase& c = GetParam();
    hash_store(c.stored_depth, c.stored_score, c.stored_type, K, c.stored_move, 0);
    SearchData sd{};
    Move hash_move = 0xDEAD;
    EXPECT_EQ(hash_probe(&sd, K, c.depth, c.alpha, c.beta, c.dist, &hash_move), c.value);
    EXPECT_EQ(hash_move, c.hash_move);
    EXPECT_EQ(sd.hash_probes, 1u);
    EXPECT_EQ(sd.hash_hits, uint64_t(c.hits));
}

// An entry at least as deep as asked can settle the value: an exact score returns even outside the
// window, an upper bound at or below alpha gives alpha, a lower bound at or above beta gives beta.
// An upper bound inside the window, such as 0 between -100 and 100, gives VAL_AVOID_NULL. A
// shallower entry still hands over its move. A hit needs a value or a move, so depth 2 against 3
// without a move counts none.
const ProbeCase probe_cases[] = {
    {"ExactGivesItsScore", HASH_EXACT, 4, 35, M1, 4, -100, 100, 3, 35, M1, 1},
    {"ExactOutsideWindowStillExact", HASH_EXACT, 4, 500, M1, 3, -100, 100, 3, 500, M1, 1},
    {"TooShallowGivesOnlyTheMove", HASH_EXACT, 2, 35, M1, 3, -100, 100, 3, VAL_NONE, M1, 1},
    {"TooShallowWithoutMoveIsNoHit", HASH_EXACT, 2, 35, NULLMOVE, 3, -100, 100, 3, VAL_NONE,
     NULLMOVE, 0},
    {"UpperAtOrBelowAlphaGivesAlpha", HASH_UPPER, 4, -100, M1, 4, -100, 100, 0, -100, M1, 1},
    {"UpperInsideWindowAvoidsNull", HASH_UPPER, 4, 0, NULLMOVE, 4, -100, 100, 0, VAL_AVOID_NULL,
     NULLMOVE, 1},
    {"UpperAtBetaGivesNothing", HASH_UPPER, 4, 100, NULLMOVE, 4, -100, 100, 0, VAL_NONE, NULLMOVE,
     0},
    {"LowerAtBetaGivesBeta", HASH_LOWER, 4, 150, NULLMOVE, 4, -100, 100, 0, 100, NULLMOVE, 1},
    {"LowerBelowBetaGivesOnlyTheMove", HASH_LOWER, 4, 99, M2, 4, -100, 100, 0, VAL_NONE, M2, 1},
    // A mate stored 5 plies from the root as mate in 3 reads 2 plies farther out as 29990.
    {"MateScoreReadAtItsDistance", HASH_EXACT, 4, 29997, M1, 4, -100, 100, 7, 29990, M1, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, HashProbe, ::testing::ValuesIn(probe_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(HashProbe, OtherKeyGivesNothing) {
    hash_clear();
    hash_store(8, 35, HASH_EXACT, K, M1, 0);
    SearchData sd{};
    Move hash_move = M2;
    EXPECT_EQ(hash_probe(&sd, K_OTHER, 1, -100, 100, 0, &hash_move), VAL_NONE);
    EXPECT_EQ(hash_move, NULLMOVE);
    EXPECT_EQ(sd.hash_hits, 0u);
    EXPECT_EQ(hash_probe_move(K_OTHER), NULLMOVE);
    EXPECT_EQ(hash_probe_move(K), M1);
}

TEST(HashProbe, EmptySlotMatchesKeyZeroButGivesNothing) {
    hash_clear();
    SearchData sd{};
    Move hash_move = M2;
    EXPECT_EQ(hash_probe(&sd, 0, 0, -100, 100, 0, &hash_move), VAL_NONE);
    EXPECT_EQ(hash_move, NULLMOVE);
    EXPECT_EQ(sd.hash_probes, 1u);
    EXPECT_EQ(sd.hash_hits, 0u);
}

// Every field at the ends of its range, negative ones included, comes back as written.
TEST(HashSlotWords, WriteAndReadBack) {
    hash_clear();
    const HashEntry entries[] = {
        {127, 32767, HASH_LOWER, 32767, 0xFFFFFFFF, ~uint64_t(0)},
        {-128, -32768, HASH_UPPER, -32768, M1, K},
        {1, -1, HASH_EXACT, -1, NULLMOVE, 0},
    };
    for (const HashEntry& in : entries) {
        hash_write(hash_index(in.key), in);
        const HashEntry out = hash_read(hash_index(in.key));
        EXPECT_EQ(out.depth, in.depth);
        EXPECT_EQ(out.priority, in.priority);
        EXPECT_EQ(out.type, in.type);
        EXPECT_EQ(out.score, in.score);
        EXPECT_EQ(out.move, in.move);
        EXPECT_EQ(out.key, in.key);
        EXPECT_EQ(hash_probe_move(in.key), in.move);
    }
}

// A slot holding the data of one store and the key word of another, as a reader can find it
// while another thread writes, answers to neither key.
TEST(HashSlotWords, MixedWordsMatchNoKey) {
    hash_clear();
    HashSlot* slot = &hash_table[hash_index(K)];
    hash_store(3, 10, HASH_LOWER, K, M1, 0);
    const HashSlot first = *slot;
    hash_store(4, 20, HASH_EXACT, K, M2, 0);
    for (int word = 0; word < 2; word++) {
        const HashSlot second = *slot;
        (word == 0 ? slot->data1 : slot->data2) = word == 0 ? first.data1 : first.data2;
        SearchData sd{};
        Move hash_move = M1;
        EXPECT_EQ(hash_probe(&sd, K, 1, -100, 100, 0, &hash_move), VAL_NONE) << word;
        EXPECT_EQ(hash_move, NULLMOVE) << word;
        EXPECT_EQ(hash_probe_move(K), NULLMOVE) << word;
        *slot = second;
        EXPECT_EQ(hash_probe_move(K), M2);
    }
}

// Scores beyond 5000 either way depend on the distance to the root, so storing moves them away
// from zero by `dist` and reading moves them back: 29992 at 5 is kept as 29997. The limit itself
// stays put, so 5000 at 2 remains 5000 while 5001 becomes 5003.
TEST(HashScore, DistanceConversion) {
    struct Case {
        int score, dist, stored;
    };
    const Case cases[] = {
        {0, 9, 0},         {5000, 2, 5000},     {-5000, 2, -5000},  {5001, 2, 5003},
        {-5001, 2, -5003}, {29992, 5, 29997},   {-29995, 5, -30000}, {120, 40, 120},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(score_to_hash(c.score, c.dist), c.stored) << c.score << " at " << c.dist;
        EXPECT_EQ(score_from_hash(c.stored, c.dist), c.score) << c.stored << " at " << c.dist;
    }
}

// The share of the first 1000 slots that the search from a given root ply wrote, whatever the
// type; slots written from another root, and slots beyond the first 1000, do not count.
TEST(HashFull, CountsTheFirstThousandSlotsOfThisSearch) {
    hash_clear();
    EXPECT_EQ(hash_full_permille(20), 0);
    for (uint64_t key = 1; key <= 100; key++) hash_store(3, 0, HASH_UPPER, key, M1, 20);
    for (uint64_t key = 101; key <= 150; key++) hash_store(7, 0, HASH_EXACT, key, M1, 20);
    for (uint64_t key = 151; key <= 250; key++) hash_store(3, 0, HASH_LOWER, key, M2, 17);
    for (uint64_t key = 1000; key < 1100; key++) hash_store(3, 0, HASH_LOWER, key, M2, 20);
    EXPECT_EQ(hash_full_permille(20), 150);
    EXPECT_EQ(hash_full_permille(17), 100);
    EXPECT_EQ(hash_full_permille(23), 0);
    hash_clear();
}

}  // namespace

namespace {

uint64_t splitmix(uint64_t* state) {
    uint64_t x = *state += 0x9E3779B97F4A7C15;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EB;
    return x ^ (x >> 31);
}

// The slot of a key in a table of any size is key % n, whether the index comes by a mask, by a
// multiplication or by the division itself: edge keys (around multiples of n, the top of the
// range) and random ones, for the entry counts of many megabyte sizes and for awkward counts.
TEST(HashIndex, SameSlotAsTheRemainder) {
    std::vector<uint64_t> sizes = {1, 2, 3, 5, 7, 641, 43690, 65536, 6700417, (uint64_t(1) << 32) - 1,
                                   (uint64_t(1) << 32) + 1, (uint64_t(1) << 63) - 1, uint64_t(1) << 63,
                                   (uint64_t(1) << 63) + 1, ~uint64_t(0) - 1, ~uint64_t(0)};
    for (int mb : {1, 2, 3, 16, 48, 100, 256, 1000, 1024, 4096, 65536, 1048575}) sizes.push_back(hash_entries_for_mb(mb));
    uint64_t state = 1;
    for (int i = 0; i < 200; i++) sizes.push_back(splitmix(&state) >> (splitmix(&state) % 64) | 1);
    for (const uint64_t n : sizes) {
        const KeyModulus modulus(n);
        std::vector<uint64_t> keys = {0, 1, n - 1, n, n + 1, ~uint64_t(0), ~uint64_t(0) - 1, uint64_t(1) << 63};
        for (const uint64_t q : {uint64_t(2), uint64_t(3), ~uint64_t(0) / n, ~uint64_t(0) / n - 1}) {
            if (q > ~uint64_t(0) / n) continue;
            keys.push_back(q * n);
            keys.push_back(q * n - 1);
            if (q * n <= ~uint64_t(0) - 1) keys.push_back(q * n + 1);
        }
        for (int i = 0; i < 2000; i++) keys.push_back(splitmix(&state));
        for (const uint64_t key : keys) {
            ASSERT_EQ(modulus.of(key), key % n) << "key " << key << " n " << n;
        }
    }
}

// The table's own index follows its entry count, here one that is not a power of two.
TEST(HashIndex, TableOfAnySize) {
    const uint64_t saved = settings.hash_entries;
    for (int mb : {1, 16, 64}) {
        settings.hash_entries = hash_entries_for_mb(mb);
        hash_init();
        uint64_t state = uint64_t(mb);
        for (int i = 0; i < 10000; i++) {
            const uint64_t key = splitmix(&state);
            ASSERT_EQ(hash_index(key), key % settings.hash_entries) << mb << " MB";
        }
    }
    settings.hash_entries = saved;
    hash_init();
}

}  // namespace
