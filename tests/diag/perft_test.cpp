#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "board/position_support.h"
#include "core/settings.h"
#include "shell/chess.h"
#include "shell/console_jobs.h"
#include "shell/text_match.h"
#include "support/engine_process.h"

namespace {

#ifdef BRINDLE_SANITIZED
// With this budget kiwipete runs to depth 2 (2039 nodes) and stops before 97862.
constexpr uint64_t NODE_BUDGET = 60000;
#else
// Here kiwipete runs to depth 4 (4085603 nodes), while castle_rights_b stops at depth 4 because
// its fifth count, 7594526, is over the limit.
constexpr uint64_t NODE_BUDGET = 5000000;
#endif

// The order of the table matters: other tests pick entries by index, [1] for kiwipete with its
// 2039 nodes at depth 2 and [3] for the first promotion position. Append new positions at the end.
struct PerftCase {
    const char* name;
    const char* fen;
    // Index d holds the count for depth d + 1. The counts must rise with depth, because the loop
    // over them stops at the first one above the budget.
    std::vector<uint64_t> counts;  // depth 1, 2, ...
};

// Published counts of positions known to catch generator faults.
const std::vector<PerftCase> PERFT_CASES = {
    {"initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     {20, 400, 8902, 197281, 4865609}},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     {48, 2039, 97862, 4085603}},
    {"rank_pins", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624}},
    {"promotions_w", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
     {6, 264, 9467, 422333}},
    {"promotions_b", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
     {6, 264, 9467, 422333}},
    {"position5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
    {"position6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     {46, 2079, 89890, 3894594}},
    {"castle_rights_b", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {26, 568, 13744, 314346, 7594526}},
    {"castle_b1_rook", "r3k2r/8/8/8/8/8/8/1R2K2R w Kkq - 0 1", {25, 567, 14095, 328965}},
    {"knights", "8/8/4k3/3Nn3/3nN3/4K3/8/8 w - - 0 1", {19, 289, 4442, 73584, 1198299}},
    {"bishops", "8/8/1B6/7b/7k/8/2B1b3/7K w - - 0 1", {21, 316, 5744, 93338, 1713368}},
    {"rooks", "R6r/8/8/2K5/5k2/8/8/r6R b - - 0 1", {36, 1027, 29227, 771368}},
    {"queens", "K7/8/8/3Q4/4q3/8/8/7k w - - 0 1", {6, 35, 495, 8349, 166741}},
    {"pawn_race", "8/2k1p3/3pP3/3P2K1/8/8/8/8 b - - 0 1", {5, 35, 182, 1091, 5408, 34822}},
    {"underpromotions", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", {24, 496, 9483, 182838, 3605103}},
};

// Positions with a single published count (deep lines through ep pins, castling and promotion).
struct DeepCase {
    // The FEN doubles as the label of a failure, as these cases have no name.
    const char* fen;
    int depth;
    uint64_t count;
};
// The largest count is 3821001, so the normal budget runs the whole list; the sanitized one keeps
// just the two entries with 2217 and 23527 nodes.
const std::vector<DeepCase> DEEP_CASES = {
    // Bxh1 takes the rook on its corner: the rook that comes to h1 with Rxh1 may not castle.
    {"1k6/1b6/8/8/7R/8/8/4K2R b K - 0 1", 5, 1063513},
    {"3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 6, 1134888},
    {"8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1", 6, 1015133},
    {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 6, 1440467},
    {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", 6, 661072},
    {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", 6, 803711},
    {"r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", 4, 1274206},
    {"r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 4, 1720476},
    {"2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 6, 3821001},
    {"8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 5, 1004658},
    {"4k3/1P6/8/8/8/8/K7/8 w - - 0 1", 6, 217342},
    {"8/P1k5/K7/8/8/8/8/8 w - - 0 1", 6, 92683},
    {"K1k5/8/P7/8/8/8/8/8 w - - 0 1", 6, 2217},
    {"8/k1P5/8/1K6/8/8/8/8 w - - 0 1", 7, 567584},
    {"8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", 4, 23527},
};

class Perft : public ::testing::Test {};

TEST_F(Perft, PublishedCountsPerDepth) {
    for (const PerftCase& c : PERFT_CASES) {
        // One board serves all depths of a position, so perft has to take back each move it makes;
        // a board left changed would spoil the next, deeper count.
        auto board = board_from_fen(c.fen);
        for (size_t d = 0; d < c.counts.size() && c.counts[d] <= NODE_BUDGET; d++)
            EXPECT_EQ(perft(board.get(), int(d + 1), nullptr), c.counts[d]) << c.name << " depth " << d + 1;
    }
}

TEST_F(Perft, DeepPublishedCounts) {
    for (const DeepCase& c : DEEP_CASES) {
        // Skips rather than ends the loop, since this list is not sorted by count.
        if (c.count > NODE_BUDGET) continue;
        auto board = board_from_fen(c.fen);
        EXPECT_EQ(perft(board.get(), c.depth, nullptr), c.count) << c.fen;
    }
}

// The whole verified list, each position to the deepest count within a smaller budget.
TEST_F(Perft, VerifiedListFromDataDirectory) {
    // Each line of the file is a FEN followed by fields such as "D3 8902", all separated by
    // semicolons.
    std::ifstream in(std::string(BRINDLE_DATA_DIR) + "/perft/perft.txt");
    ASSERT_TRUE(in) << "no perft data in " BRINDLE_DATA_DIR;
    int positions = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string fen, item;
        // The first field, up to the first semicolon, is the FEN; the inner loop reads the rest of
        // the line.
        std::getline(fields, fen, ';');
        auto board = board_from_fen(fen);
        int best_depth = 0;
        uint64_t best_count = 0;
        while (std::getline(fields, item, ';')) {
            int depth = 0;
            unsigned long long count = 0;
            // A field counts if both numbers are read and the count is at most a quarter of the
            // budget: 1250000 nodes, or 15000 in a sanitized build. Later fields overwrite earlier
            // ones, so the deepest fitting count wins as long as the file lists depths in rising
            // order.
            if (sscanf(item.c_str(), "D%d %llu", &depth, &count) == 2 && count <= NODE_BUDGET / 4) {
                best_depth = depth;
                best_count = count;
            }
        }
        // No field fitted the smaller budget, or none could be read. Such a line is not added to
        // positions either.
        if (best_depth == 0) continue;
        EXPECT_EQ(perft(board.get(), best_depth, nullptr), best_count) << fen << " depth " << best_depth;
        positions++;
    }
    // Without this, a file that is empty or in another format would pass with nothing compared.
    EXPECT_GT(positions, 100);
}

TEST_F(Perft, CountTableAgreesWithPlainCount) {
    auto board = board_from_fen(PERFT_CASES[1].fen);
    PerftTable table;
    // The table only points into this vector, so the vector has to live as long as the table is
    // used. Its entries start out value-initialized.
    std::vector<PerftEntry> slots(PERFT_HASH_SIZE);
    table.slot = slots.data();
    // Depth 4 expects 4085603 nodes and depth 3 expects 97862; the index is depth - 1 because
    // counts start at depth 1.
    const int depth = NODE_BUDGET >= 5000000 ? 4 : 3;
    EXPECT_EQ(perft(board.get(), depth, &table), PERFT_CASES[1].counts[depth - 1]);
    // A second run reads its counts back from the table.
    EXPECT_EQ(perft(board.get(), depth, &table), PERFT_CASES[1].counts[depth - 1]);
}

// Kings walking back and forth reach one position at several remaining depths: a slot must
// only answer for its own depth.
TEST_F(Perft, CountTableKeepsDepthsApart) {
    // When both kings step out and back, four plies later the start position stands again with 3
    // plies left instead of 7. A slot that matched on the position alone would then give the count
    // of the wrong depth.
    auto board = board_from_fen("8/8/8/3k4/8/8/8/3K4 w - - 0 1");
    PerftTable table;
    std::vector<PerftEntry> slots(PERFT_HASH_SIZE);
    table.slot = slots.data();
    const int depth = 7;
    // The same board is counted with and without the table, so the expected value needs no
    // published number.
    EXPECT_EQ(perft(board.get(), depth, &table), perft(board.get(), depth, nullptr));
}

TEST_F(Perft, MateAndStalemateGiveZero) {
    for (const char* fen : {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
                            "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        auto chess = std::make_unique<Chess>();
        ASSERT_EQ(fen_to_board(&chess->board, fen), 0);
        for (int depth = 1; depth <= 3; depth++)
            EXPECT_EQ(perft_root(&chess->board, depth, false, settings.perft_threads), 0u) << fen;
    }
}

class PerftRoot : public Perft {
protected:
    void SetUp() override {
        Perft::SetUp();
        saved_threads_ = settings.perft_threads;
        chess_ = std::make_unique<Chess>();
    }
    void TearDown() override { settings.perft_threads = saved_threads_; }
    std::unique_ptr<Chess> chess_;
    int saved_threads_ = 0;
};

TEST_F(PerftRoot, SameCountWithOneAndManyThreads) {
    const PerftCase& c = PERFT_CASES[1];
    ASSERT_EQ(fen_to_board(&chess_->board, c.fen), 0);
    const int depth = NODE_BUDGET >= 5000000 ? 4 : 3;
    for (int threads : {1, 3, 8, 64}) {
        settings.perft_threads = threads;
        EXPECT_EQ(perft_root(&chess_->board, depth, false, settings.perft_threads), c.counts[depth - 1]) << threads << " threads";
    }
}

// Every position's counts with the shared table on one, two and four threads.
TEST_F(PerftRoot, PublishedCountsOnOneTwoAndFourThreads) {
    for (const PerftCase& c : PERFT_CASES) {
        ASSERT_EQ(fen_to_board(&chess_->board, c.fen), 0) << c.name;
        size_t depth = 1;
        while (depth < c.counts.size() && c.counts[depth] <= NODE_BUDGET) depth++;
        for (int threads : {1, 2, 4}) {
            settings.perft_threads = threads;
            EXPECT_EQ(perft_root(&chess_->board, int(depth), false, settings.perft_threads), c.counts[depth - 1])
                << c.name << " depth " << depth << ", " << threads << " threads";
        }
    }
}

TEST_F(PerftRoot, DivideWithOneThreadFollowsGenerationOrder) {
    settings.perft_threads = 1;
    ASSERT_EQ(fen_to_board(&chess_->board, PERFT_CASES[1].fen), 0);
    MoveList list;
    gen_moves(&chess_->board, &list);
    std::ostringstream expected;
    for (int i = 0; i < list.count; i++) {
        Board copy;
        board_copy(&copy, &chess_->board);
        make_move(&copy, list.move[i]);
        expected << move_text(list.move[i]) << " " << perft(&copy, 1, nullptr) << "\n";
    }
    testing::internal::CaptureStdout();
    const uint64_t total = perft_root(&chess_->board, 2, true, settings.perft_threads);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected.str());
    EXPECT_EQ(total, 2039u);
}

TEST_F(PerftRoot, GameBoardIsNotChanged) {
    settings.perft_threads = 4;
    ASSERT_EQ(fen_to_board(&chess_->board, PERFT_CASES[3].fen), 0);
    Board before;
    board_copy(&before, &chess_->board);
    perft_root(&chess_->board, 3, false, settings.perft_threads);
    EXPECT_EQ(memcmp(&before, &chess_->board, offsetof(Board, posp)), 0);
    EXPECT_EQ(chess_->board.posp, &chess_->board.posinfo[chess_->board.nmoves]);
    EXPECT_EQ(memcmp(before.posinfo, chess_->board.posinfo, sizeof(PosInfo) * size_t(before.nmoves + 1)), 0);
}

// The caller's stop check ends a count under way: the sum is partial and said to be; one that
// never asks to stop changes nothing.
TEST_F(PerftRoot, StopCheckOfTheCaller) {
    ASSERT_EQ(fen_to_board(&chess_->board, INITIAL_FEN), 0);
    bool stopped = true;
    EXPECT_EQ(perft_root(&chess_->board, 3, false, 2, [] { return false; }, &stopped), 8902u);
    EXPECT_FALSE(stopped);
    // Depth 8 would take minutes: only a stop ends it soon.
    const uint64_t partial = perft_root(&chess_->board, 8, false, 2, [] { return true; }, &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_LT(partial, 84998978956u);
}

TEST_F(PerftRoot, CommandOutput) {
    settings.perft_threads = 2;
    ASSERT_EQ(fen_to_board(&chess_->board, INITIAL_FEN), 0);
    struct Case {
        const char* param;
        const char* expected;  // exact text, or the start of it for a count
    };
    const std::vector<Case> cases = {
        {"", "A parameter for perft is needed\n"},
        {"0", "Depth is too small: 0 (minimum 1)\n"},
        {"-3", "Depth is too small: -3 (minimum 1)\n"},
        {"x", "Depth is too small: 0 (minimum 1)\n"},
        // Deeper than a search line: the board's record stack would overflow.
        {"129", "Depth is too large: 129 (maximum 128)\n"},
        {"99999999999", "Depth is too large: 2147483647 (maximum 128)\n"},
        {"3", "Perft(3): 8902 nodes.\nTime: "},
        {"2 extra", "Perft(2): 400 nodes.\nTime: "},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        cmd_perft(chess_.get(), c.param, false);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string expected = c.expected;
        if (expected.rfind("Perft", 0) == 0) {
            EXPECT_EQ(out.substr(0, expected.size()), expected) << c.param;
            EXPECT_NE(out.find(" seconds.\nProcessing speed: "), std::string::npos) << out;
            EXPECT_EQ(out.find("inf"), std::string::npos) << out;
            EXPECT_EQ(out.find("nan"), std::string::npos) << out;
            EXPECT_EQ(out.substr(out.size() - 19), " nodes per second.\n") << out;
        } else {
            EXPECT_EQ(out, expected) << c.param;
        }
    }
}

#ifndef BRINDLE_SANITIZED
// Leaves the (death-test child) process `extra` bytes of address space beyond what it uses.
void cap_address_space(size_t extra) {
    unsigned long pages = 0;
    FILE* fp = fopen("/proc/self/statm", "r");
    if (!fp || fscanf(fp, "%lu", &pages) != 1) _exit(3);
    fclose(fp);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extra;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
}

// A thread that cannot be started (here: no address space left for its stack) leaves its share
// to the others, and with none at all the calling thread counts alone. The child keeps room for
// the count table, the root items and `stacks` thread stacks.
TEST_F(PerftRoot, ThreadsThatCannotStartLeaveTheCountRight) {
    // A fresh child: a forked one could reuse heap that earlier tests freed, under the cap.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    pthread_attr_t attr;
    size_t stack = 0, guard = 0;
    ASSERT_EQ(pthread_getattr_default_np(&attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    // The table is aligned to a huge page (2 MB), which the allocation may need on top.
    const size_t table = PERFT_HASH_SIZE * sizeof(PerftEntry) + (2 << 20) + 20 * (sizeof(Board) + 64) + (1 << 20);
    const struct { size_t stacks; const char* report; } cases[] = {
        {0, "^Perft: only 0 of 8 threads could be started\n$"},
        {2, "^Perft: only 2 of 8 threads could be started\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stacks);
        EXPECT_EXIT(
            {
                settings.perft_threads = 8;
                if (fen_to_board(&chess_->board, INITIAL_FEN) != 0) _exit(3);
                cap_address_space(table + c.stacks * (stack + guard + 65536));
                _exit(perft_root(&chess_->board, 3, false, settings.perft_threads) == 8902 ? 0 : 4);
            },
            testing::ExitedWithCode(0), c.report);
    }
}
#endif

// Returns one entry per root move. The map sorts by move text, so the order in which the two
// engines list their moves plays no part in the comparison.
std::map<std::string, uint64_t> peer_divide(EngineProcess* peer, const std::string& fen, int depth) {
    peer->send("position fen " + fen + "\ngo perft " + std::to_string(depth) + "\n");
    const std::string out = peer->read_until("Nodes searched: ");
    // Reads the total behind the marker as well; left in the pipe, it would turn up at the start
    // of the next answer.
    peer->read_until("\n");
    // Lines "e2e4: 123"; everything else is skipped.
    std::map<std::string, uint64_t> result;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        // The colon stands at index 4 in "e2e4: 20" and at 5 in a promotion such as "a7a8q: 20",
        // and the first blank must follow it. "Nodes searched: " fails on both tests, and a line
        // without a colon gives npos, which is above 5.
        if (colon < 4 || colon > 5 || line.find(' ') != colon + 1) continue;
        result[line.substr(0, colon)] = std::stoull(line.substr(colon + 2));
    }
    return result;
}

// Divide counts of positions from random play, move by move against Stockfish.
TEST_F(Perft, DivideMatchesStockfish) {
    const char* const peer_binary = "/usr/games/stockfish";
    if (access(peer_binary, X_OK) != 0) GTEST_SKIP() << "stockfish is not installed at " << peer_binary;
#ifdef BRINDLE_SANITIZED
    const int depth = 2, games = 10;
#else
    const int depth = 3, games = 40;
#endif
    ScratchDir dir;
    EngineProcess peer(dir.path(), peer_binary);
    int compared = 0;
    for (const std::string& fen : random_positions(games, 60, 12345)) {
        auto board = board_from_fen(fen);
        const auto ours = divide(board.get(), depth);
        const auto theirs = peer_divide(&peer, fen, depth);
        // Two empty maps are fine, as a mated or stalemated position has no moves. An empty answer
        // to a position with moves means that the peer failed, so the test stops here.
        ASSERT_FALSE(theirs.empty() && !ours.empty()) << "no answer from stockfish for " << fen;
        EXPECT_EQ(ours, theirs) << fen;
        compared++;
    }
    // Asks for at least 8 positions per game, 320 for 40 games, so that a short list of positions
    // cannot pass as a full comparison.
    EXPECT_GE(compared, 8 * games);
    peer.send("quit\n");
    peer.wait();
}

// Lines in which a rook is taken on its corner and another rook can come there, against Stockfish.
TEST_F(Perft, CornerCaptureLinesMatchStockfish) {
    const char* const peer_binary = "/usr/games/stockfish";
    if (access(peer_binary, X_OK) != 0) GTEST_SKIP() << "stockfish is not installed at " << peer_binary;
#ifdef BRINDLE_SANITIZED
    const int depth = 3;
#else
    // In the first position Bxh1, Rxh1, any Black move and then castling make four plies, so a
    // castling right wrongly kept after the capture changes the count at this depth.
    const int depth = 4;
#endif
    ScratchDir dir;
    EngineProcess peer(dir.path(), peer_binary);
    for (const char* fen : {"1k6/1b6/8/8/7R/8/8/4K2R b K - 0 1", "r3k2r/1P6/8/8/8/8/r7/4K3 w kq - 0 1",
                            "r3k2r/8/8/8/8/8/6B1/R3K2R w KQkq - 0 1"}) {
        auto board = board_from_fen(fen);
        EXPECT_EQ(divide(board.get(), depth), peer_divide(&peer, fen, depth)) << fen;
    }
    peer.send("quit\n");
    peer.wait();
}

// Rights read without their king or rook at home count as no rights at all.
TEST_F(Perft, RightsWithoutTheirPiecesAtHomeCountAsNone) {
    struct Case {
        const char* fen;
        const char* plain;
        int depth;
    };
    // In the first pair a kept right would show soon: Rh1, a Black move, and castling would be
    // counted at the third ply. In the second, White's king on d1 voids both white rights and the
    // rook on g8 voids Black's short one, which leaves q.
    const Case cases[] = {
        {"4k3/8/8/8/8/7R/8/4K3 w K - 0 1", "4k3/8/8/8/8/7R/8/4K3 w - - 0 1", 4},
        {"r3k1r1/8/8/8/8/8/8/R2K3R b KQkq - 0 1", "r3k1r1/8/8/8/8/8/8/R2K3R b q - 0 1", 4},
        {"4k3/8/8/8/8/8/8/R3K1R1 w KQ - 0 1", "4k3/8/8/8/8/8/8/R3K1R1 w Q - 0 1", 4},
    };
    for (const Case& c : cases) {
        auto board = board_from_fen(c.fen);
        auto plain = board_from_fen(c.plain);
        EXPECT_EQ(perft(board.get(), c.depth, nullptr), perft(plain.get(), c.depth, nullptr)) << c.fen;
    }
}

}  // namespace

namespace {

// Over pipes, as a user at the console sees it: one thread gives divide lines in generation order.
TEST(PerftConsole, PerftAndDivideLines) {
    ScratchDir dir;
    dir.write("brindle.conf", "threads = 1\n");
    // The end of input ends the run once both have run (a quit behind them would stop them).
    const EngineResult r = run_engine_in(dir.path(), "perft 3\ndivide 2\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected_divide;
    // The order is single pawn steps, double steps, then knight moves. Each has 20 replies, which
    // adds up to the 400 nodes of the total.
    for (const char* move : {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3", "a2a4", "b2b4",
                             "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"})
        expected_divide += std::string(move) + " 20\n";
    const std::string timing = "Time: [0-9]+\\.[0-9]{2} seconds\\.\nProcessing speed: [0-9]+ nodes per second\\.\n";
    // The prompt has no newline, so the first line of each answer follows it on the same line; the
    // last prompt is the one waiting when the input ends.
    EXPECT_TRUE(full_match(after_startup(r.out), "White\\(1\\): Perft\\(3\\): 8902 nodes\\.\n" + timing +
                                                     "White\\(1\\): " + expected_divide + "Perft\\(2\\): 400 nodes\\.\n" +
                                                     timing + "White\\(1\\): "));
}

// A quit typed behind a count stops it at once and ends the run; other lines typed behind it
// wait for it and are handled in order.
TEST(PerftConsole, QuitStopsACountAndOtherLinesWait) {
    const std::string board =
        "\nr n b q k b n r\np p p p p p p p\n. . . . . . . .\n. . . . . . . .\n. . . . . . . .\n"
        ". . . . . . . .\nP P P P P P P P\nR N B Q K B N R\n\n"
        "Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n";
    std::string board_pattern;
    // Turns the board text into a pattern. The dots of empty squares would otherwise match any
    // character.
    for (char ch : board) {
        if (ch == '.' || ch == '/') board_pattern += '\\';
        board_pattern += ch;
    }
    const std::string timing = "Time: [0-9]+\\.[0-9]{2} seconds\\.\nProcessing speed: [0-9]+ nodes per second\\.\n";
    struct Case {
        const char* input;
        std::string output;  // pattern
    };
    const Case cases[] = {
        {"perft 9\nquit\n", "White\\(1\\): Perft cancelled by user\nWhite\\(1\\): "},
        {"divide 9\nprintboard\nquit\n", "White\\(1\\): Perft cancelled by user\nWhite\\(1\\): " + board_pattern + "White\\(1\\): "},
        // the end of input lets the count finish
        {"perft 5\nprintboard\n", "White\\(1\\): Perft\\(5\\): 4865609 nodes\\.\n" + timing + "White\\(1\\): " +
                                       board_pattern + "White\\(1\\): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ScratchDir dir;
        EngineProcess engine(dir.path());
        // Waits for the first prompt so that the start-up is not part of the measured time.
        ASSERT_NE(engine.read_until("White(1): "), "");
        const auto t0 = std::chrono::steady_clock::now();
        // Sends all lines in one go, so the ones behind the count are already waiting while it
        // runs.
        engine.send(c.input);
        const EngineResult r = engine.wait(60000);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        ASSERT_EQ(r.status, 0) << r.err;
        // r.out still holds what read_until took above, which is why the patterns begin with the
        // first prompt.
        EXPECT_TRUE(full_match(after_startup(r.out), c.output));
        if (strstr(c.input, "quit")) {
            // A count to depth 9 from the initial position takes far longer than two seconds, so
            // ending within them shows that the quit cut it short.
            EXPECT_LT(ms.count(), 2000);
        }
    }
}

// divide shares its checks and messages with perft, down to the word perft in the first one. Each
// error leads back to the prompt, and the move number in it stays at 1.
TEST(PerftConsole, ArgumentErrors) {
    const EngineResult r = run_engine("perft\ndivide\nperft 0\ndivide -3\nperft abc\nquit\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(after_startup(r.out),
              "White(1): A parameter for perft is needed\n"
              "White(1): A parameter for perft is needed\n"
              "White(1): Depth is too small: 0 (minimum 1)\n"
              "White(1): Depth is too small: -3 (minimum 1)\n"
              "White(1): Depth is too small: 0 (minimum 1)\n"
              "White(1): ");
}

}  // namespace
