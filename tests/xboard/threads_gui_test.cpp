#include "xboard/gui_support.h"

#include <cstdlib>

namespace {

// An engine in xboard mode that searches on four threads, set in brindle.conf or by the option.
struct ThreadedEngine {
    ScratchDir dir;
    std::unique_ptr<EngineProcess> engine;

    explicit ThreadedEngine(bool from_config) {
        if (from_config) dir.write("brindle.conf", "search_threads = 4\n");
        engine = std::make_unique<EngineProcess>(dir.path());
        engine->send("xboard\nprotover 2\n");
        EXPECT_NE(engine->read_until("\"Search Threads -spin " + std::string(from_config ? "4" : "1") + " 1 256\""), "");
        EXPECT_NE(engine->read_until("done=1\n"), "");
        if (!from_config) engine->send("option Search Threads=4\n");
    }
};

// While four threads think, the engine answers at once, moves at once on ?, and quit ends it at
// once.
TEST(SearchThreadsGui, CommandsDuringASearch) {
    struct Case {
        bool from_config;
        const char* stop;
    };
    const Case cases[] = {{true, "?\n"}, {false, "?\n"}, {true, "quit\n"}, {false, "quit\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from_config ? "brindle.conf, " : "option, ") + c.stop);
        ThreadedEngine t(c.from_config);
        EngineProcess& engine = *t.engine;
        engine.send("st 60\npost\ngo\n");
        ASSERT_NE(engine.read_until("\n"), "") << "no thinking line";
        int64_t t0 = wall_ms();
        engine.send("ping 7\n");
        const std::string before = engine.read_until("pong 7\n", 5000);
        EXPECT_NE(before, "");
        EXPECT_EQ(before.find("move "), std::string::npos) << before;
        EXPECT_LT(wall_ms() - t0, 2000);

        t0 = wall_ms();
        engine.send(c.stop);
        if (c.stop[0] == '?') {
            const std::string head = engine.read_until("move ", 5000);
            const std::string move = engine.read_until("\n", 2000);
            ASSERT_FALSE(head.empty() || move.empty());
            EXPECT_TRUE(legal_in(INITIAL_FEN, move.substr(0, move.size() - 1))) << move;
            EXPECT_LT(wall_ms() - t0, 2000);
            engine.send("quit\n");
        }
        const EngineResult r = engine.wait(10000);
        EXPECT_EQ(r.status, 0);
        if (c.stop[0] == 'q') {
            EXPECT_LT(wall_ms() - t0, 3000);
        }
    }
}

// A mate found on four threads is sent as a mate for the side that gives it, whatever its
// length.
TEST(SearchThreadsGui, MateScores) {
    const char* const fens[] = {"r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1", "7r/8/8/8/8/1k6/8/K7 b - - 0 1"};
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        ThreadedEngine t(true);
        EngineProcess& engine = *t.engine;
        engine.send(std::string("setboard ") + fen + "\nsd 6\npost\ngo\n");
        const std::string thinking = engine.read_until("move ", 30000);
        const std::string move = engine.read_until("\n", 2000);
        ASSERT_FALSE(move.empty());
        EXPECT_TRUE(legal_in(fen, move.substr(0, move.size() - 1))) << move;
        // The last thinking line: depth, score, time, nodes, variation.
        ASSERT_GE(thinking.size(), 7u);
        const size_t start = thinking.rfind('\n', thinking.size() - 7);
        const std::string last = thinking.substr(start == std::string::npos ? 0 : start + 1);
        int depth = 0, score = 0;
        ASSERT_EQ(sscanf(last.c_str(), "%d %d", &depth, &score), 2) << thinking;
        EXPECT_EQ(depth, 6);
        EXPECT_GT(score, 100000) << last;
        engine.send("quit\n");
        EXPECT_EQ(engine.wait(10000).status, 0);
    }
}

// Analyze mode on four threads: the status, a move that restarts the analysis and exit work as
// on one.
TEST(SearchThreadsGui, AnalyzeMode) {
    ThreadedEngine t(false);
    EngineProcess& engine = *t.engine;
    engine.send("post\nanalyze\n");
    ASSERT_NE(engine.read_until("\n"), "") << "no thinking line";
    engine.send(".\n");
    EXPECT_NE(engine.read_until("stat01: ", 5000), "");
    engine.send("e2e4\n.\n");
    EXPECT_NE(engine.read_until("stat01: ", 5000), "");
    engine.send("exit\nping 3\n");
    EXPECT_NE(engine.read_until("pong 3\n", 5000), "");
    engine.send("quit\n");
    const EngineResult r = engine.wait(10000);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("move "), std::string::npos);
}

}  // namespace
