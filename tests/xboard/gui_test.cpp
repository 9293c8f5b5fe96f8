#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "xboard/gui_support.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

// The time from go to the move shows the limits the clock commands set. The lower bounds are
// the soft limits (an iteration never ends a search before them); the upper ones only catch a
// budget read in the wrong unit.
TEST(GuiClock, CommandsSetTheThinkingTime) {
    struct Case {
        const char* lines;
        int64_t at_least, at_most;
    };
    const std::vector<Case> cases = {
        {"st 0.5\n", 300, 3000},
        {"st 0\n", 0, 3000},
        // 2 s on a sudden-death clock: 1.2 s after the reserve, 26 ms of it, and the 0.5 s increment
        {"level 0 0:02 0.5\ntime 200\n", 526, 3000},
        // one second left for 40 moves: the reserve keeps the move far inside it
        {"level 40 5 0\ntime 100\n", 0, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        GuiEngine gui;
        gui.engine.send(std::string("new\n") + c.lines);
        gui.sync(1);
        const int64_t t0 = wall_ms();
        gui.engine.send("go\n");
        const std::string move = gui.next_move();
        const int64_t took = wall_ms() - t0;
        EXPECT_TRUE(legal_in(START, move)) << move;
        EXPECT_GE(took, c.at_least);
        EXPECT_LE(took, c.at_most);
    }
}

// Lines that arrive while the engine thinks and must be answered before it moves. All lines go
// in one write: the search reads those already in the buffer one by one.
TEST(GuiSession, LinesAnsweredWhileThinking) {
    struct Case {
        const char* what;
        const char* setup;
        const char* lines;
        const char* before_move;  // all the engine prints before its move
    };
    const std::vector<Case> cases = {
        {"ping", "st 1\n", "go\nping 7\n", "pong 7\n"},
        {"a GUI's burst with the opponent's move", "new\nst 1\n",
         "time 1000\notim 1000\ne2e4\nping 1\nping 2\n", "pong 1\npong 2\n"},
        {"silently accepted words", "st 1\n",
         "go\nrandom\neasy\nhard\nrating 2100 1900\nics -\ncomputer\n"
         "name Some Opponent\naccepted done\notim 500\ntime 9000\nping 8\n",
         "pong 8\n"},
        {"errors do not stop the search", "st 1\n", "go\n.\nexit\nE2E4\nping 9\n",
         "Error (unknown command): .\nError (unknown command): exit\n"
         "Error (unknown command): E2E4\npong 9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiEngine gui;
        gui.engine.send(c.setup);
        gui.sync(100);
        gui.engine.send(c.lines);
        std::string before;
        const std::string move = gui.next_move(&before);
        EXPECT_NE(move, "");
        EXPECT_EQ(before, c.before_move);
        gui.engine.send("quit\n");
        EXPECT_EQ(gui.engine.wait(10000).status, 0);
    }
}

// A line longer than the input buffer whose end has not come yet: the search drops it without
// waiting for its end and moves on time; the rest of it is skipped when it comes.
TEST(GuiSession, LongUnfinishedLineDuringASearch) {
    GuiEngine gui;
    gui.engine.send("st 1\n");
    gui.sync(1);
    const int64_t t0 = wall_ms();
    gui.engine.send("go\n" + std::string(5000, 'x'));
    std::string before;
    const std::string move = gui.next_move(&before, 5000);
    const int64_t took = wall_ms() - t0;
    EXPECT_TRUE(legal_in(START, move)) << move;
    EXPECT_EQ(before, "");
    EXPECT_GE(took, 500);
    EXPECT_LE(took, 2500);
    gui.engine.send(std::string(300, 'x') + "\nforce\n");
    EXPECT_EQ(gui.sync(2), "pong 2\n");
    gui.engine.send("quit\n");
    const EngineResult r = gui.engine.wait(10000);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "No brindle.conf in this directory; the defaults apply\n"
                     "fgetline: Input too long (max 256 characters)\n");
}

TEST(GuiSession, MoveNowPlaysAtOnce) {
    GuiEngine gui;
    gui.engine.send("st 60\npost\ngo\n");
    ASSERT_NE(gui.engine.read_until("\n"), "") << "no thinking line";
    const int64_t t0 = wall_ms();
    gui.engine.send("?\n");
    const std::string move = gui.next_move();
    EXPECT_TRUE(legal_in(START, move)) << move;
    EXPECT_LT(wall_ms() - t0, 10000);
    // Still the engine's side: it answers the next move.
    gui.engine.send("nopost\n");
    gui.sync(1);
}

// A command that changes the game stops the search without a move and is then carried out;
// the engine then plays neither side, so a later ? finds nothing to stop.
TEST(GuiSession, CancellingCommandsDuringASearch) {
    struct Case {
        const char* line;
        const char* fen_after;  // the engine is then told to go here; null: it is not
    };
    const std::vector<Case> cases = {
        {"force\n", nullptr},
        {"new\n", nullptr},
        {"result 1-0 {White resigns}\n", nullptr},
        {"e2e4\n", AFTER_E4},
        {"setboard 4k3/8/8/8/8/8/8/R3K3 b - - 0 1\n", "4k3/8/8/8/8/8/8/R3K3 b - - 0 1"},
        {"st 0.2\n", START},
        {"undo\n", START},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GuiEngine gui;
        gui.engine.send("st 60\npost\ngo\n");
        ASSERT_NE(gui.engine.read_until("\n"), "") << "no thinking line";
        gui.engine.send(std::string("nopost\n") + c.line + "?\n");
        const std::string out = gui.sync(1);
        EXPECT_EQ(out.find("move "), std::string::npos) << out;
        if (c.fen_after) {
            gui.engine.send("st 0.2\ngo\n");
            const std::string move = gui.next_move();
            EXPECT_TRUE(legal_in(c.fen_after, move)) << move;
        }
        gui.engine.send("quit\n");
        EXPECT_EQ(gui.engine.wait(10000).status, 0);
    }
}

// A GUI that sends go after the game has ended, waiting for a move, hears how it ended.
TEST(GuiSession, GoAfterTheEndRepeatsHowTheGameEnded) {
    struct Case {
        const char* what;
        const char* lines;
        const char* before;  // printed before the ending line
        const char* ending;
    };
    const std::vector<Case> cases = {
        {"the opponent mates", "force\nf2f3\ne7e5\ng2g4\nd8h4\n", "", "0-1 {Black mates}\n"},
        {"the engine mates", "sd 2\nsetboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo\n", "move a1a8\n",
         "1-0 {White mates}\n"},
        {"a draw by the rules", "force\nsetboard 4k3/8/8/8/8/8/4q3/4K3 w - - 0 1\ne1e2\n", "",
         "1/2-1/2 {Insufficient mating material}\n"},
        {"the engine resigns", "sd 3\nsetboard k7/p1K4p/P7/8/8/8/8/4R3 b - - 0 1\ngo\n", "",
         "1-0 {Black resigns}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiEngine gui;
        gui.engine.send(c.lines);
        EXPECT_EQ(gui.engine.read_until(c.ending), std::string(c.before) + c.ending);
        EXPECT_EQ(gui.sync(1), "pong 1\n");
        for (int ping = 2; ping <= 3; ping++) {
            gui.engine.send("go\n");
            EXPECT_EQ(gui.sync(ping), c.ending + ("pong " + std::to_string(ping) + "\n"));
        }
    }
}

// Result lines that arrive from the GUI are repeated as they came; a new game or a take-back
// leaves nothing to repeat.
TEST(GuiSession, GoAfterResultAndAfterAFreshStart) {
    struct Case {
        const char* lines;
        const char* go_reply;
    };
    const std::vector<Case> cases = {
        {"force\nresult 1-0 {Black resigns}\n", "1-0 {Black resigns}\n"},
        {"force\nresult 1/2-1/2\n", "1/2-1/2\n"},
        {"force\nresult   0-1   {White forfeits on time}\n", "0-1   {White forfeits on time}\n"},
        // The GUI's word replaces the engine's claim.
        {"force\nf2f3\ne7e5\ng2g4\nd8h4\nresult 0-1 {Black mates}\n", "0-1 {Black mates}\n"},
        {"force\nf2f3\ne7e5\ng2g4\nd8h4\nresult * {adjourned}\n", "* {adjourned}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        GuiEngine gui;
        gui.engine.send(c.lines);
        gui.sync(1);
        gui.engine.send("go\n");
        EXPECT_EQ(gui.sync(2), std::string(c.go_reply) + "pong 2\n");
    }
    const char* const fresh_starts[] = {"new\n", "undo\n", "setboard 4k3/8/8/8/8/8/8/R3K3 b - - 0 1\n"};
    for (const char* start : fresh_starts) {
        SCOPED_TRACE(start);
        GuiEngine gui;
        gui.engine.send("force\nf2f3\ne7e5\ng2g4\nd8h4\n");
        gui.sync(1);
        gui.engine.send(std::string(start) + "sd 1\ngo\n");
        std::string before;
        EXPECT_NE(gui.next_move(&before), "");
        EXPECT_EQ(before, "");
    }
}

// A refused setboard is told to the user; until a new game or a position that is taken, moves are
// illegal and the engine neither moves nor analyses. At the console nothing of this applies.
TEST(GuiSession, RefusedSetboardPlaysNothing) {
    for (const char* refused : {"setboard 8/8/8 w - - 0 1\n", "setboard\n", "setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 0\n"}) {
        SCOPED_TRACE(refused);
        GuiEngine gui;
        // The old position has Black to move: a move of its would be no move of the GUI's board.
        gui.engine.send("sd 2\nforce\ne2e4\n" + std::string(refused));
        const std::string told = gui.sync(1);
        EXPECT_NE(told.find("\ntellusererror Illegal position\npong 1\n"), std::string::npos) << told;
        gui.engine.send("go\ne7e5\nplayother\nundo\ngo\nhint\nbk\nanalyze\n");
        EXPECT_EQ(gui.sync(2), "Illegal move: e7e5\npong 2\n");
        gui.engine.send("exit\nsetboard 4k3/8/8/8/8/8/8/R3K3 b - - 0 1\ngo\n");
        EXPECT_TRUE(legal_in("4k3/8/8/8/8/8/8/R3K3 b - - 0 1", gui.next_move()));
        gui.engine.send(refused + std::string("new\nforce\ne2e4\ngo\n"));
        EXPECT_TRUE(legal_in("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", gui.next_move()));
    }
    {
        // The result the interface sends then is of its own game, not of the board we kept.
        GuiEngine gui;
        gui.engine.send("sd 2\nnew\ne2e4\n");
        ASSERT_FALSE(gui.next_move().empty());
        gui.engine.send("force\nsetboard 8/8/8 w - - 0 1\nresult 1-0 {White wins}\nquit\n");
        EXPECT_EQ(gui.engine.wait(30000).status, 0);
        EXPECT_FALSE(gui.dir.exists("book.bin"));
    }
    const EngineResult console = run_engine("force\nsetboard 8/8/8 w - - 0 1\ne2e4\nquit\n");
    EXPECT_EQ(console.out.find("tellusererror"), std::string::npos);
    EXPECT_NE(console.out.find("Invalid FEN string: 8/8/8 w - - 0 1\nWhite(1): \n"), std::string::npos) << console.out;
}

// A GUI that quits or dies while the engine thinks or analyzes: the engine ends at once.
TEST(GuiSession, QuitAndEndOfInputEndTheRun) {
    struct Case {
        const char* what;
        const char* start;
        const char* ending;  // null: standard input is closed
    };
    const std::vector<Case> cases = {
        {"quit during a search", "st 60\npost\ngo\n", "quit\n"},
        {"end of input during a search", "st 60\npost\ngo\n", nullptr},
        {"end of input in analyze mode", "post\nanalyze\n", nullptr},
        {"end of input at rest", "force\nping 1\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiEngine gui;
        gui.engine.send(c.start);
        ASSERT_NE(gui.engine.read_until("\n"), "");
        const int64_t t0 = wall_ms();
        if (c.ending) gui.engine.send(c.ending);
        const EngineResult r = gui.engine.wait(10000);
        EXPECT_EQ(r.status, 0);
        EXPECT_LT(wall_ms() - t0, 10000);
        EXPECT_EQ(r.out.find("move "), std::string::npos);
    }
}

// At the console the print commands answer during the search, ? plays at once, and the
// commands that change the game or run long cancel it.
TEST(ConsoleWhileThinking, TypedCommands) {
    struct Case {
        const char* typed;
        const char* until;     // read up to here afterwards
        const char* expected;  // must appear in what was read
        bool moves;            // whether the engine's move comes
    };
    const std::vector<Case> cases = {
        {"printmat\ndebug\n?\n", "White(2): ",
         "eval: White 3277, Black 3277\nMax phase: 24\nPhase: 0\nDebugging mode ON\nmove ", true},
        {"perft 2\n", "Black(1): ", "Perft(2): 600 nodes.\n", false},
        {"e7e5\n", "White(2): ", "Fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2\n",
         false},
        {"e5\n", "White(2): ", "Fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScratchDir dir;
        EngineProcess engine(dir.path());
        engine.send("st 60\ne2e4\n");
        ASSERT_NE(engine.read_until(std::string("Fen: ") + AFTER_E4 + "\n"), "");
        engine.send(c.typed);
        const std::string out = engine.read_until(c.until);
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
        EXPECT_EQ(out.find("move ") != std::string::npos, c.moves) << out;
        // Nothing is thinking any more: ? has nothing to stop.
        engine.send("?\nquit\n");
        const EngineResult r = engine.wait(10000);
        EXPECT_EQ(r.status, 0);
        size_t moves = 0;
        for (size_t at = r.out.find("move "); at != std::string::npos; at = r.out.find("move ", at + 1)) moves++;
        EXPECT_EQ(moves, c.moves ? 1u : 0u);
    }
}

}  // namespace
