#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>
#include "notation/notation.h"
#include "search/search.h"
#include "shell/game_support.h"
#include "shell/lines.h"
#include "uci/go.h"
#include "uci/uci_support.h"
#include "xboard/thinking.h"
#include "xboard/xboard.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const int64_t NOW = 1000000;

GoArgs parse(const Board* board, const std::string& words, std::string* refused = nullptr) {
    std::string text = words;
    char bad[TEXT_SIZE];
    GoArgs go;
    parse_go(board, text.data(), &go, bad);
    if (refused) *refused = bad;
    return go;
}

std::vector<std::string> root_moves_of(const GoArgs& go) {
    std::vector<std::string> moves;
    for (int i = 0; i < go.root_count; i++) {
        char text[8];
        move_to_str(go.root_moves[i], text);
        moves.push_back(text);
    }
    return moves;
}

TEST(GoWords, FillTheirFields) {
    auto game = game_from_fen(START);
    const Board* board = &game->board;

    GoArgs go = parse(board, "wtime 60000 btime 50000 winc 2000 binc 1000 movestogo 30");
    EXPECT_EQ(go.time[WHITE], 60000);
    EXPECT_EQ(go.time[BLACK], 50000);
    EXPECT_EQ(go.inc[WHITE], 2000);
    EXPECT_EQ(go.inc[BLACK], 1000);
    EXPECT_EQ(go.moves_to_go, 30);
    EXPECT_EQ(go.movetime, -1);
    EXPECT_FALSE(go.infinite || go.ponder);

    go = parse(board, "depth 5 nodes 10000 mate 3 movetime 250 infinite ponder");
    EXPECT_EQ(go.depth, 5);
    EXPECT_EQ(go.nodes, 10000u);
    EXPECT_EQ(go.mate, 3);
    EXPECT_EQ(go.movetime, 250);
    EXPECT_TRUE(go.infinite && go.ponder);
    EXPECT_EQ(go.time[WHITE], -1);

    // Unknown words are skipped; a malformed number leaves its field and is read as a word.
    go = parse(board, "fast wtime 1000 depth x infinite nodes -5 mate btime");
    EXPECT_STREQ(go.unknown, "fast");
    EXPECT_EQ(go.time[WHITE], 1000);
    EXPECT_EQ(go.depth, 0);
    EXPECT_TRUE(go.infinite);
    EXPECT_EQ(go.nodes, 0u);
    EXPECT_EQ(go.mate, 0);
    EXPECT_EQ(go.time[BLACK], -1);

    // perft takes its depth as given; without one it still asks for a count, of depth 0.
    struct PerftCase {
        const char* words;
        int depth;
        const char* unknown;
    };
    for (const PerftCase& c : {PerftCase{"perft 5", 5, ""}, PerftCase{"perft -3", -3, ""}, PerftCase{"perft", 0, ""},
                               PerftCase{"perft x depth 4", 0, "x"}, PerftCase{"depth 2 perft 99999999999", INT_MAX, ""}}) {
        go = parse(board, c.words);
        EXPECT_TRUE(go.perft) << c.words;
        EXPECT_EQ(go.perft_depth, c.depth) << c.words;
        EXPECT_STREQ(go.unknown, c.unknown) << c.words;
    }
    EXPECT_FALSE(parse(board, "depth 3").perft);
    EXPECT_STREQ(parse(board, "depth 3").unknown, "");

    // A clock below zero has run out.
    go = parse(board, "wtime -500 winc -10");
    EXPECT_EQ(go.time[WHITE], 0);
    EXPECT_EQ(go.inc[WHITE], 0);

    // searchmoves runs to the next go word; repeats and moves that are not legal are dropped.
    std::string refused;
    go = parse(board, "searchmoves e2e4 d2d4 e2e4 e7e5 g1f3 depth 3", &refused);
    EXPECT_EQ(root_moves_of(go), (std::vector<std::string>{"e2e4", "d2d4", "g1f3"}));
    EXPECT_EQ(refused, "e7e5");
    EXPECT_EQ(go.depth, 3);
    go = parse(board, "searchmoves", &refused);
    EXPECT_EQ(go.root_count, 0);
    EXPECT_EQ(refused, "");
}

// The limits for the clock words, at the time NOW: the xboard allotment with Move Overhead as
// the reserve kept on the clock, but the increment spent in full only while the clock holds 30
// of them (at least a third of it), and the soft limit at most a third, the hard limit at most
// half of the time left less the overhead.
TEST(GoLimits, FollowTheClock) {
    struct Case {
        const char* words;
        int color;
        int overhead;
        bool after_book;
        bool infinite;
        int64_t soft, hard;  // after NOW
    };
    const std::vector<Case> cases = {
        // share = (60000 - 800) / 45 = 1315; 59200 / 30 = 1973 of the 2 s increment
        {"wtime 60000 btime 50000 winc 2000 binc 1000", WHITE, 800, false, false, 3288, 9863},
        // Black's clock: (50000 - 100) / 45 = 1108, and the whole increment
        {"wtime 60000 btime 50000 winc 2000 binc 1000", BLACK, 100, false, false, 2108, 7648},
        {"wtime 60000 winc 0", WHITE, 100, false, false, 1331, 7986},
        {"wtime 10000 winc 100", WHITE, 100, false, false, 320, 1420},
        // 40 moves to go: 299900 / 40 = 7497
        {"wtime 300000 btime 300000 movestogo 40", WHITE, 100, false, false, 7497, 44982},
        // Few moves to go: the caps, 59900 / 3 and 59900 / 2
        {"wtime 60000 movestogo 1", WHITE, 100, false, false, 19966, 29950},
        {"wtime 10000 movestogo 2", WHITE, 100, false, false, 3300, 4950},
        {"wtime 10000 movestogo 5", WHITE, 100, false, false, 1980, 4950},
        // The first search after the book spends twice the share.
        {"wtime 60000", WHITE, 100, true, false, 2662, 15972},
        // An increment as large as the clock: 42 + 666 capped at 1900 / 3, hard 252 + 666.
        {"wtime 2000 winc 2000", WHITE, 100, false, false, 633, 918},
        // Low on a short clock: 1400 / 30 = 46 of the increment.
        {"wtime 1500 winc 100", WHITE, 100, false, false, 77, 232},
        // Little time left: the caps, then the reserve.
        {"wtime 500 winc 2000", WHITE, 100, false, false, 133, 200},
        {"wtime 0 winc 100", WHITE, 100, false, false, 0, -100},
        {"wtime -20 btime 1000", WHITE, 0, false, false, 0, 0},
        // movetime: both limits, less the overhead, at least 1 ms; it outweighs the clock.
        {"movetime 1000", WHITE, 200, false, false, 800, 800},
        {"movetime 1000 wtime 5000", WHITE, 100, false, false, 900, 900},
        {"movetime 100", BLACK, 200, false, false, 1, 1},
        {"movetime 0", WHITE, 0, false, false, 1, 1},
        // No clock for the side to move, infinite and ponder: no time limit.
        {"btime 60000", WHITE, 100, false, true, 0, 0},
        {"infinite wtime 60000", WHITE, 100, false, true, 0, 0},
        {"ponder wtime 60000 btime 60000", WHITE, 100, false, true, 0, 0},
        {"depth 4", WHITE, 100, false, true, 0, 0},
    };
    auto game = game_from_fen(START);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const GoArgs go = parse(&game->board, c.words);
        const SearchLimits limits = go_limits(&go, c.color, c.overhead, c.after_book, 64, NOW);
        EXPECT_EQ(limits.infinite, c.infinite);
        EXPECT_EQ(go_is_timed(&go, c.color), !c.infinite);
        if (c.infinite) {
            EXPECT_EQ(limits.soft_limit, INT64_MAX);
            EXPECT_EQ(limits.hard_limit, INT64_MAX);
        } else {
            EXPECT_EQ(limits.soft_limit - NOW, c.soft);
            EXPECT_EQ(limits.hard_limit - NOW, c.hard);
        }
    }
}

// Where the clock holds thirty increments, the plan is the allotment xboard clocks get
// (time_limits on go_clock) to within 1%, lowered only to the caps: a third and half of the time
// left less the overhead.
TEST(GoLimits, KeepTheSharedAllotmentUnderTheCaps) {
    struct Case {
        const char* words;
        int64_t left;  // wtime less the overhead of 100
    };
    const Case cases[] = {
        {"wtime 60000 winc 0", 59900},          {"wtime 600000 winc 0", 599900},
        {"wtime 180000 winc 2000", 179900},     {"wtime 60000 winc 1000", 59900},
        {"wtime 10000 winc 100", 9900},         {"wtime 300000 movestogo 40", 299900},
        {"wtime 60000 movestogo 20", 59900},    {"wtime 30000 movestogo 10", 29900},
        {"wtime 120000 winc 1000 movestogo 5", 119900}, {"wtime 30000 movestogo 2", 29900},
        {"wtime 5000 movestogo 1", 4900},
    };
    auto game = game_from_fen(START);
    for (const Case& c : cases) {
        for (const bool after_book : {false, true}) {
            SCOPED_TRACE(std::string(c.words) + (after_book ? ", after the book" : ""));
            const GoArgs go = parse(&game->board, c.words);
            const ClockState clock = go_clock(&go, WHITE, 100, after_book, NOW);
            int64_t soft, hard;
            time_limits(&clock, NOW, &soft, &hard);
            soft = std::min(soft - NOW, c.left / 3);
            hard = std::min(hard - NOW, c.left / 2);
            const SearchLimits limits = go_limits(&go, WHITE, 100, after_book, 64, NOW);
            EXPECT_NEAR(double(limits.soft_limit - NOW), double(soft), 0.01 * double(soft));
            EXPECT_NEAR(double(limits.hard_limit - NOW), double(hard), 0.01 * double(hard));
        }
    }
}

// A game played move after move on the plan, each move taking its soft limit, or its hard limit:
// the clock settles well above Move Overhead instead of sinking to it, and never runs out.
TEST(GoLimits, KeepAReserveThroughALongGame) {
    struct Case {
        int64_t base, inc;
        int64_t lowest_on_soft;  // the clock's floor once the game is long
    };
    const Case cases[] = {{10000, 100, 1000}, {1000, 10, 200}, {2000, 2000, 2000}, {60000, 600, 6000}};
    auto game = game_from_fen(START);
    for (const Case& c : cases) {
        for (const bool on_hard : {false, true}) {
            SCOPED_TRACE(std::to_string(c.base) + "+" + std::to_string(c.inc) + (on_hard ? " on the hard limit" : ""));
            int64_t clock = c.base, lowest = INT64_MAX;
            for (int move = 0; move < 300; move++) {
                const GoArgs go = parse(&game->board, "wtime " + std::to_string(clock) + " winc " +
                                                          std::to_string(c.inc));
                const SearchLimits limits = go_limits(&go, WHITE, 100, false, 64, NOW);
                const int64_t spent = std::max<int64_t>((on_hard ? limits.hard_limit : limits.soft_limit) - NOW, 0);
                ASSERT_LE(spent, (clock - 100) / 2);
                clock += c.inc - spent;
                lowest = std::min(lowest, clock);
            }
            EXPECT_GT(lowest, on_hard ? 100 + c.inc : c.lowest_on_soft);
        }
    }
}

TEST(GoLimits, CarryDepthNodesMateAndRootMoves) {
    auto game = game_from_fen(START);
    GoArgs go = parse(&game->board, "depth 7 nodes 5000 mate 2 searchmoves e2e4 d2d4");
    SearchLimits limits = go_limits(&go, WHITE, 100, false, 64, NOW);
    EXPECT_EQ(limits.depth, 7);
    EXPECT_EQ(limits.nodes, 5000u);
    EXPECT_EQ(limits.mate, 2);
    EXPECT_EQ(limits.stop_move, NULLMOVE);
    ASSERT_EQ(limits.root_count, 2);
    EXPECT_EQ(limits.root_moves[0], go.root_moves[0]);
    EXPECT_EQ(limits.root_moves[1], go.root_moves[1]);
    go = parse(&game->board, "");
    limits = go_limits(&go, WHITE, 100, false, 64, NOW);
    EXPECT_EQ(limits.depth, 64);
    EXPECT_EQ(limits.nodes, 0u);
    EXPECT_EQ(limits.mate, 0);
    EXPECT_EQ(limits.root_count, 0);
}

// go movetime 1000 with Move Overhead 200 thinks as long as xboard's st 1: both limits now + 800.
TEST(GoLimits, MovetimeMatchesXboardSt) {
    auto chess = game_from_fen(START);
    CommandLine st;
    split_command_line(&st, "st 1");
    xboard_command(chess.get(), &st);
    const SearchLimits xboard = game_search_limits(chess.get(), NOW, NULLMOVE);
    const GoArgs go = parse(&chess->board, "movetime 1000");
    const SearchLimits limits = go_limits(&go, WHITE, 200, false, 64, NOW);
    EXPECT_EQ(xboard.soft_limit, NOW + 800);
    EXPECT_EQ(xboard.hard_limit, NOW + 800);
    EXPECT_FALSE(limits.infinite || xboard.infinite);
    EXPECT_EQ(limits.soft_limit, xboard.soft_limit);
    EXPECT_EQ(limits.hard_limit, xboard.hard_limit);
}

// Over the pipes: with an increment as large as the clock the engine answers in about a third of
// its 6 s (hard limit 2.8 s), where spending the whole increment took 5.9 s.
TEST(UciClock, AnIncrementAsLargeAsTheClockKeepsAReserve) {
    UciEngine uci;
    uci.send("setoption name OwnBook value false\nposition startpos\n");
    uci.sync();
    const auto start = std::chrono::steady_clock::now();
    uci.send("go wtime 6000 btime 6000 winc 6000 binc 6000\n");
    const std::string out = uci.until_bestmove();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_NE(out, "");
    EXPECT_LT(elapsed, std::chrono::milliseconds(4500)) << out;
    EXPECT_EQ(uci.quit().status, 0);
}

}  // namespace
