// How a session ends while the engine is busy: quit from every mode, and a reader of standard
// output that goes away (a GUI that crashed, `brindle | head`). Either way the engine stops at
// once and shuts down as at quit: the book learned meanwhile is saved, the log closed, status 0.
// The engine's input stays open throughout, so only the engine can end these runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include "book/book_support.h"
#include "support/engine_process.h"

namespace {

// Black to move in a middlegame: nothing in the book, a search that takes its whole time.
const char* const MIDDLEGAME = "r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b kq - 0 1";

// A game White won, learned at its result (all but its last move) and saved only when the run ends.
const char* const LEARNED_GAME = "force\ne2e4\ne7e5\ng1f3\nb8c6\nresult 1-0\n";

std::string learned_book() {
    std::vector<BookEntry> entries = line_book("e4 e5 Nf3", WHITE);
    std::sort(entries.begin(), entries.end(), [](const BookEntry& a, const BookEntry& b) { return a.key < b.key; });
    return book_bytes(entries);
}

enum Protocol { CONSOLE, XBOARD, UCI };

struct Session {
    const char* what;
    Protocol protocol;
    std::string start;  // after the protocol's first line (and, outside UCI, the learned game)
    const char* busy;   // printed once the engine is in the state the case is about
    // Sent once the output is closed: at rest the engine prints nothing until a command.
    std::string then = "";
};

std::string with(const char* head, const std::string& tail) { return head + tail; }

// Brings the engine into the state of `s`; false when it never shows that it got there.
bool start_session(EngineProcess* engine, const Session& s) {
    const char* first = s.protocol == XBOARD ? "xboard\nprotover 2\n" : s.protocol == UCI ? "uci\n" : "";
    engine->send(std::string(first) + (s.protocol == UCI ? "" : LEARNED_GAME) + s.start);
    return engine->read_until(s.busy, 60000) != "";
}

// What quit saves: the learned game in the book (outside UCI), the log's last line.
void expect_saved(const ScratchDir& dir, const Session& s, const EngineResult& r) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (s.protocol != UCI) {
        EXPECT_EQ(dir.read("book.bin"), learned_book());
    }
    const std::string log = dir.read("errlog.txt");
    EXPECT_NE(log.find("Brindle exited at "), std::string::npos) << log;
}

std::vector<Session> busy_sessions() {
    const std::string setboard = with("setboard ", MIDDLEGAME) + "\n";
    const std::string position = with("position fen ", MIDDLEGAME) + "\n";
    return {
        {"xboard, thinking", XBOARD, setboard + "post\nst 600\ngo\nping 1\n", "pong 1\n"},
        {"xboard, thinking without post", XBOARD, setboard + "st 600\ngo\nping 1\n", "pong 1\n"},
        {"xboard, pondering", XBOARD, setboard + "hard\npost\nst 1\ngo\n", "Hint: "},
        {"xboard, analyzing", XBOARD, setboard + "post\nanalyze\nping 1\n", "pong 1\n"},
        {"xboard, analysis done", XBOARD, setboard + "sd 2\nanalyze\nping 1\n", "pong 1\n", "ping 2\n"},
        {"console, thinking", CONSOLE, setboard + "st 600\ngo\nping 1\n", "pong 1\n"},
        {"console, analyzing", CONSOLE, setboard + "post\nanalyze\nping 1\n", "pong 1\n"},
        {"UCI, go infinite", UCI, position + "go infinite\nisready\n", "readyok\n"},
        {"UCI, go ponder", UCI, position + "go ponder wtime 600000 btime 600000\nisready\n", "readyok\n"},
        {"UCI, go movetime", UCI, position + "go movetime 600000\nisready\n", "readyok\n"},
        {"UCI, go infinite done", UCI, position + "go infinite depth 2\n", "info depth 2 ", "isready\n"},
    };
}

TEST(SessionEnd, QuitEndsTheRunFromEveryMode) {
    for (const Session& s : busy_sessions()) {
        SCOPED_TRACE(s.what);
        ScratchDir dir;
        dir.write("brindle.conf", "logfile = on\n");
        EngineProcess engine(dir.path());
        ASSERT_TRUE(start_session(&engine, s)) << "never " << s.busy;
        engine.send("quit\n");
        const EngineResult r = engine.wait(30000, false);
        EXPECT_EQ(r.out.find("Error (unknown command): quit"), std::string::npos);
        expect_saved(dir, s, r);
    }
}

// The output closed while the engine is busy (a search shows it at its next line or its next
// look at the input, whichever comes first), or at rest with a command then sent that answers.
TEST(SessionEnd, ClosedOutputEndsTheRunAsTheEndOfInputDoes) {
    std::vector<Session> sessions = busy_sessions();
    const std::vector<Session> more = {
        {"console, at rest, help typed", CONSOLE, "ping 1\n", "pong 1\nWhite(3): ", "help\n"},
        {"console, perft typed", CONSOLE, "ping 1\n", "pong 1\nWhite(3): ", "perft 9\n"},
        {"console, testpos typed", CONSOLE, "ping 1\n", "pong 1\nWhite(3): ",
         with("testpos 600 ", MIDDLEGAME) + " bm Rg8;\n"},
        {"UCI, at rest, isready sent", UCI, "isready\n", "readyok\n", "isready\n"},
    };
    sessions.insert(sessions.end(), more.begin(), more.end());
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.what);
        ScratchDir dir;
        dir.write("brindle.conf", "logfile = on\n");
        EngineProcess engine(dir.path());
        ASSERT_TRUE(start_session(&engine, s)) << "never " << s.busy;
        engine.close_output();
        engine.send(s.then);
        expect_saved(dir, s, engine.wait(30000, false));
    }
}

// Started with standard output and error closed (`brindle >&- 2>&-`): the files the engine
// opens must not take their place, so the session runs with its output dropped and what it
// writes into its files is only what belongs there.
TEST(SessionEnd, StartedWithoutOutputKeepsItsFilesClean) {
    ScratchDir dir;
    dir.write("brindle.conf", "logfile = on\n");
    EngineProcess engine(dir.path(), "/bin/sh", {"-c", "exec \"$0\" >&- 2>&-", BRINDLE_BINARY});
    engine.send(std::string("xboard\n") + LEARNED_GAME + "ping 1\nquit\n");
    const EngineResult r = engine.wait(30000, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("book.bin"), learned_book());
    const std::string log = dir.read("errlog.txt");
    EXPECT_EQ(log.find("pong"), std::string::npos) << log;
    EXPECT_NE(log.find("Brindle exited at "), std::string::npos) << log;
}

}  // namespace
