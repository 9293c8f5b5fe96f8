// The game records and the event log through the built engine: records of set-up games that
// the importer reads back, and logs that cannot be written, which never stop the engine.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include "shell/text_match.h"
#include "support/engine_process.h"

namespace {

const char* const SET_UP = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 12";

// Black moves first: the record gives the position and numbers that first move, so the
// importer replays it (Bc5 is not a legal move in the initial position).
TEST(RecordsEngine, SetUpGameIsRecordedSoThatReadpgnReplaysIt) {
    ScratchDir dir;
    dir.write("brindle.conf", "logfile = on\n");
    EngineResult r = run_engine_in(dir.path(), std::string("xboard\nprotover 2\nsetboard ") + SET_UP +
                                                   "\ng8f6\nb1c3\nf8c5\nresult 0-1 {White resigns}\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(dir.exists("book.bin"));
    EXPECT_TRUE(full_match(dir.read("games.pgn"),
                           "\\[Event \"\\?\"\\]\n\\[Site \"\\?\"\\]\n\\[Date \"[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}\"\\]\n"
                           "\\[Round \"\\?\"\\]\n\\[White \"\\?\"\\]\n\\[Black \"Brindle\"\\]\n\\[Result \"0-1\"\\]\n"
                           "\\[SetUp \"1\"\\]\n\\[FEN \"" + std::string(SET_UP) + "\"\\]\n"
                           "\n12\\.\\.\\. Nf6\n13\\. Nc3 Bc5 0-1\n\n\n"));
    // The end of input lets the import finish; a quit right behind it would stop it.
    EngineResult next = run_engine_in(dir.path(), "readpgn games.pgn\n");
    EXPECT_EQ(next.err, "");
    EXPECT_NE(next.out.find("3 new positions were stored in the book.\n"), std::string::npos) << next.out;
    EXPECT_EQ(dir.read("book.bin").size(), 3u * 12u);
}

// Far into a game the record keeps the FEN's clock and move number and numbers the moves from it.
TEST(RecordsEngine, AGameSetUpPastMove511KeepsItsNumbers) {
    ScratchDir dir;
    dir.write("brindle.conf", "logfile = on\n");
    const std::string fen = "4k3/8/8/8/8/8/8/R3K3 b - - 7 600";
    EngineResult r = run_engine_in(dir.path(), "xboard\nprotover 2\nsetboard " + fen +
                                                   "\ne8d7\na1a7\nd7c6\nresult 1-0\nquit\n");
    EXPECT_EQ(r.status, 0);
    const std::string record = dir.read("games.pgn");
    EXPECT_NE(record.find("[FEN \"" + fen + "\"]\n\n600... Kd7\n601. Ra7+ Kc6 1-0\n"), std::string::npos) << record;
    EXPECT_EQ(dir.read("gamelog.txt"), " Kd7\n601. Ra7+ Kc6");
}

TEST(RecordsEngine, ResultBeforeAnyMoveWritesNothing) {
    ScratchDir dir;
    dir.write("brindle.conf", "logfile = on\nlearn = off\n");
    EngineResult r = run_engine_in(dir.path(), std::string("xboard\nprotover 2\nnew\nresult 1-0\nsetboard ") + SET_UP +
                                                   "\nresult 0-1\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(dir.exists("games.pgn"));
}

// A full disk under the event log or the game file is said once; file logging is then off, the
// engine plays on, and the book learnt from the lost game is still saved at quit.
TEST(RecordsEngine, FullDiskIsReportedOnceAndTheEnginePlaysOn) {
    struct Case {
        const char* what;
        std::vector<const char*> full;  // names linked to /dev/full
        std::string err;
        std::string log;  // errlog.txt afterwards, a pattern ("" when it is /dev/full)
    };
    const std::vector<Case> cases = {
        {"event log and game file", {"errlog.txt", "games.pgn"},
         "Can't write to file errlog.txt: No space left on device; file logging is off\n", ""},
        {"game file", {"games.pgn"}, "Can't write to file games.pgn: No space left on device; file logging is off\n",
         std::string("Brindle started at ") + STAMP + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "logfile = on\n");
        for (const char* name : c.full) ASSERT_EQ(symlink("/dev/full", (dir.path() + "/" + name).c_str()), 0);
        EngineProcess engine(dir.path());
        engine.send("xboard\nprotover 2\nnew\nforce\ne2e4\ne7e5\nresult 1-0\nnew\nforce\nd2d4\nresult 1-0\nnew\nsd 1\ngo\n");
        ASSERT_NE(engine.read_until("move "), "");
        engine.send("quit\n");
        EngineResult r = engine.wait();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        if (!c.log.empty()) {
            EXPECT_TRUE(full_match(dir.read("errlog.txt"), c.log));
        }
        // Learning takes the position after 1. e4 (the last half-move of a game is left out).
        EXPECT_EQ(dir.read("book.bin").size(), 12u);
    }
}

}  // namespace
