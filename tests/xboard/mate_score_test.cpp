#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>
#include "support/engine_process.h"

namespace {

// The scores of the xboard thinking lines ("depth score time nodes pv") in a session's output.
std::vector<int> thinking_scores(const std::string& out) {
    std::vector<int> scores;
    std::istringstream in(out);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream words(text);
        int depth = 0, score = 0;
        long long time = 0, nodes = 0;
        std::string first_move;
        if (words >> depth >> score >> time >> nodes >> first_move) scores.push_back(score);
    }
    return scores;
}

// The interface sees a forced mate as 100000 + N moves, from the side to move's view; once the
// search has found it, every deeper line says the same.
TEST(XboardThinking, MatesAreSentInMoves) {
    struct Case {
        const char* fen;
        int score;
    };
    const std::vector<Case> cases = {
        {"4k3/8/8/8/8/8/R7/1R4K1 w - - 0 1", 100002},  // Rb7, then Ra8#
        {"7k/8/5K2/8/8/8/8/R7 b - - 0 1", -100002},    // Kg8 Kg6, then Ra8#
        {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 100001},     // Rh8#
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        EngineProcess engine(dir.path());
        engine.send(std::string("xboard\nprotover 2\npost\nsd 6\nsetboard ") + c.fen + "\ngo\n");
        // The mated side resigns instead of moving.
        const std::string out = engine.read_until(c.score > 0 ? "move " : "{Black resigns}\n");
        ASSERT_NE(out, "");
        engine.send("quit\n");
        EXPECT_EQ(engine.wait().status, 0);
        const std::vector<int> scores = thinking_scores(out);
        ASSERT_EQ(scores.size(), 5u) << out;
        EXPECT_EQ(scores.back(), c.score) << out;
    }
}

}  // namespace
