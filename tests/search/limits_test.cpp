#include <gtest/gtest.h>

#include <climits>
#include "search/limits.h"

namespace {

// The allotment as a UCI front end uses it: its own reserve and the moves to go as given.
TEST(TimeLimits, ReserveAndMovesToGoAsGiven) {
    struct Case {
        int64_t deadline_in;  // ms from now, 0 for none
        int64_t reserve;
        int increment, moves_to_go;
        bool after_book;
        int64_t soft, hard;  // ms from now
    };
    const Case cases[] = {
        {10000, 50, 100, 10, false, 1095, 6070},
        {10000, 50, 100, 1, false, 10050, 9950},   // the hard limit stops at the reserve
        {10000, 50, 0, 10, true, 1990, 9950},
        {10000, 0, 0, 0, false, 222, 1332},        // no moves to go: a 45th of the time
        {0, 50, 3000, 0, false, 3000, 3000},       // no clock: the increment alone
        {40, 50, 0, 5, false, -2, -12},            // less time left than the reserve: move at once
    };
    const int64_t now = 7000000;
    for (const Case& c : cases) {
        const ClockState clock = {c.deadline_in ? now + c.deadline_in : 0, c.reserve, c.increment,
                                  c.moves_to_go, c.after_book};
        int64_t soft = 0, hard = 0;
        time_limits(&clock, now, &soft, &hard);
        EXPECT_EQ(soft - now, c.soft) << c.deadline_in << " " << c.moves_to_go;
        EXPECT_EQ(hard - now, c.hard) << c.deadline_in << " " << c.moves_to_go;
    }
}

TEST(TimeLimits, UnlimitedSearchHasOnlyItsDepth) {
    const SearchLimits limits = unlimited_search(9);
    EXPECT_EQ(limits.depth, 9);
    EXPECT_TRUE(limits.infinite);
    EXPECT_EQ(limits.soft_limit, INT64_MAX);
    EXPECT_EQ(limits.hard_limit, INT64_MAX);
    EXPECT_EQ(limits.nodes, 0u);
    EXPECT_EQ(limits.mate, 0);
    EXPECT_EQ(limits.stop_move, NULLMOVE);
    EXPECT_EQ(limits.root_count, 0);
}

}  // namespace
