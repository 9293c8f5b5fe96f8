#include <gtest/gtest.h>

#include "search/busy.h"

namespace {

constexpr Move MOVE = 0x1934;  // any move word

// Five pairs in one slot of four ways: the fifth takes the first way, and the pair it pushed
// out no longer counts as busy; its end leaves the others as they are.
TEST(BusyTable, FivePairsInOneSlot) {
    uint64_t keys[5];
    // Keys that differ only above the slot bits put the same move in one slot.
    for (int i = 0; i < 5; i++) keys[i] = 0x123456789ULL ^ (uint64_t(i + 1) << 40);
    for (int i = 1; i < 5; i++) ASSERT_EQ(busy_slot(keys[i], MOVE), busy_slot(keys[0], MOVE));
    static_assert(BUSY_WAYS == 4);

    for (int i = 0; i < 4; i++) move_search_begins(keys[i], MOVE);
    for (int i = 0; i < 4; i++) EXPECT_TRUE(move_busy(keys[i], MOVE)) << i;
    EXPECT_FALSE(move_busy(keys[4], MOVE));
    EXPECT_FALSE(move_busy(keys[0], MOVE + 1));

    move_search_begins(keys[4], MOVE);
    EXPECT_FALSE(move_busy(keys[0], MOVE));  // evicted
    for (int i = 1; i < 5; i++) EXPECT_TRUE(move_busy(keys[i], MOVE)) << i;

    // The end of the evicted pair clears no other way.
    move_search_ends(keys[0], MOVE);
    for (int i = 1; i < 5; i++) EXPECT_TRUE(move_busy(keys[i], MOVE)) << i;

    // An ended pair frees its way for the next one, which evicts nobody.
    move_search_ends(keys[2], MOVE);
    EXPECT_FALSE(move_busy(keys[2], MOVE));
    move_search_begins(keys[0], MOVE);
    for (int i : {0, 1, 3, 4}) EXPECT_TRUE(move_busy(keys[i], MOVE)) << i;

    for (int i : {0, 1, 3, 4}) move_search_ends(keys[i], MOVE);
    for (int i = 0; i < 5; i++) EXPECT_FALSE(move_busy(keys[i], MOVE)) << i;
}

}  // namespace
