#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include "search/strength.h"
#include "uci/uci_support.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// White wins a piece with Rxb5 axb5 and a queen check that only a deep search sees (depth 8
// at full strength); shallow searches keep Qxc5.
const std::string DEEP_TACTIC = "2k1r3/1p2Bq2/p2Qp3/Pb1p1p1P/2pP1P2/2P5/2P2KP1/1R6 w - - 0 1";

// An engine at a level with a fixed seed; no book, so that every move is searched.
std::string level_config(int elo, int seed = 1) {
    return "threads = 1\nbookmode = off\nlimit_strength = on\nelo = " + std::to_string(elo) +
           "\nstrength_seed = " + std::to_string(seed) + "\n";
}

// The move of the bestmove line in `out`.
std::string bestmove_of(const std::string& out) {
    const std::vector<std::string> words = last_line_words(out, "bestmove ");
    return words.size() >= 2 ? words[1] : "";
}

TEST(UciStrength, LowestLevelMissesTheTacticFullStrengthFinds) {
    UciEngine full("threads = 1\nbookmode = off\n");
    full.send("position fen " + DEEP_TACTIC + "\ngo depth 8\n");
    EXPECT_EQ(bestmove_of(full.until_bestmove(120000)), "b1b5");
    EXPECT_EQ(full.quit().status, 0);

    UciEngine weak(level_config(STRENGTH_ELO_MIN));
    weak.send("position fen " + DEEP_TACTIC + "\ngo wtime 60000 btime 60000\n");
    const std::string move = bestmove_of(weak.until_bestmove(60000));
    EXPECT_NE(move, "b1b5");
    EXPECT_TRUE(legal_line(DEEP_TACTIC, {move})) << move;
    EXPECT_EQ(weak.quit().status, 0);
}

// Both ends of the scale answer a clock with a legal move, a long one and one a GUI has cut to
// almost nothing alike.
TEST(UciStrength, EndsOfTheScaleAnswerTheClock) {
    for (const int elo : {STRENGTH_ELO_MIN, STRENGTH_ELO_MAX}) {
        SCOPED_TRACE(elo);
        UciEngine uci(level_config(elo));
        for (const char* go : {"go wtime 300000 btime 300000 winc 2000 binc 2000", "go wtime 30 btime 30"}) {
            SCOPED_TRACE(go);
            uci.send("position startpos moves e2e4 c7c5\n" + std::string(go) + "\n");
            const std::string move = bestmove_of(uci.until_bestmove(60000));
            EXPECT_TRUE(legal_line(START, {"e2e4", "c7c5", move})) << move;
        }
        EXPECT_EQ(uci.quit().status, 0);
    }
}

// One seed gives one game: the same moves and the same thinking, move after move. A lesser move
// is shown on a line of its own.
TEST(UciStrength, SeedGivesTheSameMoves) {
    auto play = [](int seed) {
        UciEngine uci(level_config(1600, seed));
        std::string moves, out;
        int lesser = 0;
        for (int ply = 0; ply < 12; ply++) {
            uci.send("position startpos moves" + moves + "\ngo wtime 60000 btime 60000\n");
            const std::string text = uci.until_bestmove(60000);
            const std::string move = bestmove_of(text);
            if (move.empty() || move == "0000") break;
            moves += " " + move;
            // Time and speed vary; what was searched does not.
            const std::vector<InfoLine> lines = info_lines(text);
            for (const InfoLine& line : lines)
                out += std::to_string(line.depth) + " " + line.score + " " + std::to_string(line.nodes) + "\n";
            // A lesser move gets a line of its own after the best move's, at the same depth.
            const size_t n = lines.size();
            if (n >= 2 && lines[n - 1].depth == lines[n - 2].depth) {
                lesser++;
                EXPECT_EQ(lines[n - 1].pv.at(0), move) << text;
                EXPECT_NE(lines[n - 2].pv.at(0), move) << text;
            }
        }
        EXPECT_EQ(uci.quit().status, 0);
        EXPECT_GT(lesser, 0) << "no lesser move to show";
        return std::make_pair(moves, out);
    };
    const auto first = play(5), again = play(5);
    EXPECT_EQ(first.first, again.first);
    EXPECT_EQ(first.second, again.second);
    EXPECT_EQ(std::count(first.first.begin(), first.first.end(), ' '), 12);
}

// The level keeps to its node budget, and its lines report no more than it searched; an
// analysis (go infinite) searches past it.
TEST(UciStrength, BudgetHoldsForGameMovesNotForAnalysis) {
    const StrengthLevel level = strength_level(STRENGTH_ELO_MIN);
    UciEngine uci(level_config(STRENGTH_ELO_MIN));
    uci.send("position fen " + DEEP_TACTIC + "\ngo wtime 600000 btime 600000\n");
    const std::vector<InfoLine> lines = info_lines(uci.until_bestmove(60000));
    ASSERT_FALSE(lines.empty());
    // The budget is checked every 1024 main-search nodes, so the last line may pass it a little.
    EXPECT_LT(lines.back().nodes, level.nodes + level.nodes / 2 + 20000);

    uci.send("go infinite\n");
    std::string seen;
    for (int k = 0; k < 200; k++) {
        seen += uci.engine->read_until("\n", 60000);
        const std::vector<InfoLine> now = info_lines(seen);
        if (!now.empty() && now.back().nodes > 2 * level.nodes) break;
    }
    const std::vector<InfoLine> deep = info_lines(seen);
    ASSERT_FALSE(deep.empty());
    EXPECT_GT(deep.back().nodes, 2 * level.nodes);
    uci.send("stop\n");
    EXPECT_NE(bestmove_of(uci.until_bestmove(60000)), "");
    EXPECT_EQ(uci.quit().status, 0);
}

}  // namespace
