/*
 * Checks how a game's clock settings become search limits and how the search's progress is
 * printed. One group of tests calls game_search_limits on prepared games and compares the result
 * with worked figures. The other runs think on real positions with standard output captured and
 * examines the thinking lines in console and xboard form. The helper game_for_search clears the
 * shared hash table and builds a new game each time, so no search starts from the results of an
 * earlier one.
 */
#include <sstream>
#include <utility>

#include "core/settings.h"
#include "search/search_support.h"
#include "shell/chess.h"
#include "shell/text_match.h"
#include "xboard/thinking.h"

namespace {

// The game's context on `fen`, searching a minute unless a test says otherwise; it reports its
// iterations as the console and xboard modes do, and hears no input.
std::unique_ptr<Chess> game_for_search(const char* fen) {
    hash_clear();
    auto chess = std::make_unique<Chess>();
    chess_init(chess.get());
    chess->search.hooks = {chess.get(), nullptr, console_xboard_iteration};
    EXPECT_EQ(fen_to_board(&chess->board, fen), 0) << fen;
    // With no clock deadline the increment is the whole time for the move, as the SecondsPerMove
    // case below shows: 4800 gives 4800 for both limits.
    chess->time_increment = 60000;
    return chess;
}

struct LimitCase {
    const char* name;
    const char* fen;
    int64_t deadline_in;  // ms from now, or 0 for no deadline
    int time_increment, moves_per_tc, in_book, analyze;
    int64_t soft, hard;  // ms from now
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LimitCase. Failures then show the case's name instead of its raw bytes.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class GameTimeLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(GameTimeLimits, FromClockFields) {
    const LimitCase& c = GetParam();
    auto chess = game_for_search(c.fen);
    // A fixed time instead of the real clock keeps the expected differences exact. The deadline is
    // an absolute time in which 0 means none, so now is added only to a nonzero one.
    const int64_t now = 5000000;
    chess->clock_deadline = c.deadline_in ? now + c.deadline_in : 0;
    chess->time_increment = c.time_increment;
    chess->moves_per_tc = c.moves_per_tc;
    chess->in_book = c.in_book;
    chess->analyze = c.analyze;
    const SearchLimits sd = game_search_limits(chess.get(), now, NULLMOVE);
    EXPECT_EQ(sd.infinite, c.analyze != 0);
    if (c.analyze) {
        EXPECT_EQ(sd.soft_limit, INT64_MAX);
        EXPECT_EQ(sd.hard_limit, INT64_MAX);
    } else {
        EXPECT_EQ(sd.soft_limit - now, c.soft);
        EXPECT_EQ(sd.hard_limit - now, c.hard);
    }
}

const char* const PLY0 = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const PLY1 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
// White has made 39 moves here, so one is left of a period of 40; at move 41 a new period begins.
// The same holds further on: 599 moves made leave one to go, and 600 leave a full 40.
const char* const PLY78 = "4k3/8/8/8/8/8/8/4K3 w - - 0 40";
const char* const PLY80 = "4k3/8/8/8/8/8/8/4K3 w - - 0 41";
// Past the move numbers the record stack indexes the FEN's number still counts.
const char* const MOVE600 = "4k3/8/8/8/8/8/8/4K3 w - - 0 600";
const char* const MOVE601 = "4k3/8/8/8/8/8/8/4K3 b - - 0 601";

// The clock rows fit one sum. Soft is the deadline less 800, divided by the moves left (45 if
// moves_per_tc is 0), plus the increment: 299200 / 40 = 7480. Hard takes six times the share,
// 44880, but no more than the deadline less 800, hence 59200 twice for the last move. After the
// book the share doubles: 2000 + 2 * 1315 = 4630. With 500 left, -300 / 45 truncates to -6 and
// hard is -300. The limits in the Analyze row are not compared.
const LimitCase limit_cases[] = {
    {"SecondsPerMove", PLY0, 0, 4800, 0, 0, 0, 4800, 4800},
    {"ConsoleDefault", PLY0, 0, 2000, 0, 0, 0, 2000, 2000},
    {"FortyMovesInFiveMinutes", PLY0, 300000, 0, 40, 0, 0, 7480, 44880},
    {"FortyMovesInFiveMinutesBlack", PLY1, 300000, 0, 40, 0, 0, 7480, 44880},
    {"Incremental", PLY0, 60000, 2000, 0, 0, 0, 3315, 9890},
    {"FirstSearchAfterBook", PLY0, 60000, 2000, 0, 1, 0, 4630, 17780},
    {"LastMoveOfPeriod", PLY78, 60000, 0, 40, 0, 0, 59200, 59200},
    {"NewPeriod", PLY80, 60000, 0, 40, 0, 0, 1480, 8880},
    {"LastMoveOfPeriodAtMove600", MOVE600, 60000, 0, 40, 0, 0, 59200, 59200},
    {"NewPeriodAtMove601", MOVE601, 60000, 0, 40, 0, 0, 1480, 8880},
    {"DeadlineAlmostReached", PLY0, 500, 0, 0, 0, 0, -6, -300},
    {"Analyze", PLY0, 60000, 2000, 0, 0, 1, 0, 0},
};

// GoogleTest requires these names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, GameTimeLimits, ::testing::ValuesIn(limit_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(GameSearch, LimitsCarryTheDepthTheStopMoveAndTheThreads) {
    auto chess = game_for_search(PLY0);
    chess->max_depth = 7;
    const SearchLimits limits = game_search_limits(chess.get(), 0, 1234);
    EXPECT_EQ(limits.depth, 7);
    EXPECT_EQ(limits.stop_move, 1234u);
    EXPECT_EQ(limits.nodes, 0u);
    EXPECT_EQ(limits.mate, 0);
    EXPECT_EQ(limits.root_count, 0);
    EXPECT_EQ(limits.threads, 1);
    // The settings are global to the process; without the restore below, later tests would search
    // with six threads.
    const Settings saved = settings;
    set_search_threads(6);
    EXPECT_EQ(game_search_limits(chess.get(), 0, NULLMOVE).threads, 6);
    settings = saved;
}

TEST(GameSearch, ThinkingLines) {
    auto chess = game_for_search("r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1");
    chess->max_depth = 4;
    chess->post = 1;
    testing::internal::CaptureStdout();
    think(chess.get(), NULLMOVE);
    std::string out = testing::internal::GetCapturedStdout();
    // Depth 1 is never printed; the mate shows from depth 3 with its line of SAN moves.
    bool found = false;
    find_group(out, "^( 2  [+-][0-9]+\\.[0-9]{2}  00:0[0-9]  [ 0-9]{9}[0-9] ( [^ \n]+)+\n)", &found);
    EXPECT_TRUE(found) << out;
    // The mate comes after three half-moves, so the score is 30000 - 3 = 29997, shown here in
    // pawns. The xboard line further down shows the same score as 100002, mate in two.
    EXPECT_NE(out.find(" 3  +299.97  00:0"), std::string::npos) << out;
    EXPECT_NE(out.find(" Qb8+ Rxb8 Rxb8#\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(" 1  "), std::string::npos) << out;

    chess = game_for_search("r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1");
    chess->max_depth = 3;
    chess->post = 1;
    chess->protocol = PROTO_XBOARD;
    testing::internal::CaptureStdout();
    think(chess.get(), NULLMOVE);
    out = testing::internal::GetCapturedStdout();
    // The whole output has to match, so this also proves that depth 1 prints no line.
    EXPECT_TRUE(full_match(out, "2 -?[0-9]+ [0-9]+ [0-9]+( [^ \n]+)+\n3 100002 [0-9]+ [0-9]+ Qb8\\+ Rxb8 Rxb8#\n"));

    // Without post nothing is printed.
    chess = game_for_search("r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1");
    chess->max_depth = 3;
    testing::internal::CaptureStdout();
    think(chess.get(), NULLMOVE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Mates in moves, the way the interface shows them; bitbase and plain scores pass unchanged.
TEST(GameSearch, XboardScoreOfMates) {
    // A mate is 30000 less its distance in half-moves. For the winner the moves round up: 29997 is
    // 3 half-moves, so 2 moves. For the loser they round down: -29997 gives 1. The conversion ends
    // at 255 half-moves, so 29745 becomes 100128 while 29744 passes unchanged.
    const std::pair<int, int> cases[] = {
        {29999, 100001}, {29998, 100001}, {29997, 100002}, {29996, 100002}, {29745, 100128},
        {-29998, -100001}, {-29997, -100001}, {-29996, -100002}, {-30000, -100000}, {-29745, -100127},
        {29744, 29744}, {-29744, -29744}, {5001, 5001}, {-9000, -9000}, {0, 0}, {35, 35}, {-120, -120},
    };
    for (const auto& [score, shown] : cases) EXPECT_EQ(xboard_score(score), shown) << score;
}

// The xboard time field is in centiseconds: no line can show more than the whole search took.
TEST(GameSearch, XboardThinkingTimeInCentiseconds) {
    auto chess = game_for_search("r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1");
    chess->time_increment = 500;
    chess->post = 1;
    chess->protocol = PROTO_XBOARD;
    testing::internal::CaptureStdout();
    const int64_t start = get_ms();
    think(chess.get(), NULLMOVE);
    const int64_t took = get_ms() - start;
    std::istringstream out(testing::internal::GetCapturedStdout());
    std::string line;
    int lines = 0;
    while (std::getline(out, line)) {
        int depth = 0, score = 0;
        long long centiseconds = -1;
        ASSERT_EQ(sscanf(line.c_str(), "%d %d %lld", &depth, &score, &centiseconds), 3) << line;
        // The search gets 500 ms, so about 50 is the most a line may show; a field in milliseconds
        // would soon exceed that.
        EXPECT_LE(centiseconds, took / 10) << line;
        lines++;
    }
    // Without a minimum number of lines, the loop would also pass on no output at all.
    EXPECT_GT(lines, 2);
}

}  // namespace
