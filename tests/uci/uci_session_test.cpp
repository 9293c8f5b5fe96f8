#include <gtest/gtest.h>

#include <string>
#include "shell/lines.h"
#include "support/gui_fatal.h"
#include "uci/uci_support.h"

namespace {

// From uci on only UCI is printed: messages come as info strings, the console's texts never.
TEST(UciSession, PrintsOnlyUci) {
    UciEngine uci;
    uci.send("help\nprintboard\nnew\ne2e4\nxboard\nprotover 2\nposition startpos moves e2e4 e7e6 d2d4 x\n");
    EXPECT_EQ(uci.sync(),
              "info string Unknown command: help\ninfo string Unknown command: printboard\n"
              "info string Unknown command: new\ninfo string Unknown command: e2e4\n"
              "info string Unknown command: xboard\ninfo string Unknown command: protover\n"
              "info string Illegal move: x\n");
    const EngineResult r = uci.quit();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(gui_fatal_line(r.out + r.err), "");
}

// Lines typed behind uci while the console thinks were read ahead; UCI answers them in turn.
TEST(UciSession, LinesReadAheadAtTheConsoleAreAnswered) {
    ScratchDir dir;
    EngineProcess engine(dir.path());
    engine.send("st 30\ngo\n");
    ASSERT_NE(engine.read_until("White(1): "), "");
    engine.send("uci\nisready\nposition startpos\ngo depth 2\n");
    const std::string out = engine.read_until("bestmove ", 30000);
    EXPECT_NE(out.find("uciok\nreadyok\n"), std::string::npos) << out;
    EXPECT_NE(engine.read_until("\n", 5000), "");
    engine.send("quit\n");
    EXPECT_EQ(engine.wait(10000).status, 0);
}

// A promotion with letters after it is refused, not read as the promotion.
TEST(UciSession, RefusesACoordinateMoveWithLettersAfterIt) {
    UciEngine uci;
    uci.send("position fen k7/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8qq\n"
             "position fen k7/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8qxyz\n"
             "position fen k7/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8q\n");
    EXPECT_EQ(uci.sync(), "info string Illegal move: e7e8qq\ninfo string Illegal move: e7e8qxyz\n");
    EXPECT_EQ(uci.quit().status, 0);
}

// A UCI line may be long enough for a whole game; a longer one is dropped (reported on standard
// error) and the next line is read as usual. The console keeps its limit.
TEST(UciSession, ReadsLongLines) {
    UciEngine uci;
    for (const size_t length : {size_t(20000), size_t(40000), size_t(LONG_LINE_SIZE) - 10}) {
        uci.send(std::string(length, ' ') + "isready\n");
        EXPECT_NE(uci.engine->read_until("readyok\n", 60000), "");
    }
    uci.send(std::string(LONG_LINE_SIZE, ' ') + "isready\nregister\n");
    EXPECT_EQ(uci.sync(), "");
    const EngineResult r = uci.quit();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "fgetline: Input too long (max " + std::to_string(LONG_LINE_SIZE) + " characters)\n");

    const EngineResult console = run_engine(std::string(300, ' ') + "uci\nquit\n");
    EXPECT_EQ(after_startup(console.out), "White(1): White(1): ");
    EXPECT_NE(console.err.find("fgetline: Input too long (max 256 characters)\n"), std::string::npos);
}

TEST(UciSession, EndsAtQuitOrTheEndOfInput) {
    for (const char* input : {"uci\nquit\nisready\n", "uci\nisready\n"}) {
        SCOPED_TRACE(input);
        ScratchDir dir;
        dir.write("brindle.conf", "threads = 1\n");
        const EngineResult r = run_engine_in(dir.path(), input);
        EXPECT_EQ(r.status, 0);
        const std::string out = after_startup(r.out);
        EXPECT_EQ(out.substr(out.find("uciok\n")), std::string(input).find("quit") == std::string::npos ? "uciok\nreadyok\n" : "uciok\n");
    }
}

}  // namespace
