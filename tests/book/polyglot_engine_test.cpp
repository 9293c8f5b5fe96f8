// Polyglot books through the built engine: bk lists them before our own book, the engine plays
// their moves in the console, xboard and UCI modes, files that are no book are reported and
// never used, and the book file is never written.
#include <set>
#include <sys/stat.h>
#include "book/book_support.h"
#include "support/engine_process.h"
#include "support/gui_fatal.h"

namespace {

// Each share is the weight over the position's total, rounded to the nearest percent: 33 + 10 + 2
// is 45, so 33 gives 73.3, shown as 73%.
const std::string START_LIST =
    "Polyglot book moves:\n  e4: 33 (73%)\n  d4: 10 (22%)\n  c4: 2 (4%)\n3 book moves were found\n";
// The total here is 15, so a weight of 4 is 26.7%, shown as 27%, and the rounded shares add up to
// 101. Three moves tie at the top with e6 listed first, which the UCI test below relies on.
const std::string AFTER_E4_LIST =
    "Polyglot book moves:\n  e6: 4 (27%)\n  e5: 4 (27%)\n  g6: 4 (27%)\n  c6: 2 (13%)\n  c5: 1 (7%)\n"
    "5 book moves were found\n";
const std::string NO_OWN_BOOK = "The opening book is empty or it doesn't exist\n";

// What follows the xboard feature line.
std::string after_features(const std::string& out) {
    // The 7 added below is the length of the marker with its newline. Without the marker a
    // placeholder comes back, so a comparison fails with readable text instead of substr throwing.
    const size_t at = out.find("done=1\n");
    return at == std::string::npos ? "<no feature line>" : out.substr(at + 7);
}

// The first "move " line's move.
std::string played(const std::string& out) {
    // With no newline after the move, find gives npos and substr cuts the huge length to the rest
    // of the text.
    const size_t at = out.find("move ");
    return at == std::string::npos ? "<none>" : out.substr(at + 5, out.find('\n', at) - at - 5);
}

// The move ends at a space or a newline, so a ponder move on the same line is left out.
std::string bestmove(const std::string& out) {
    const size_t at = out.find("bestmove ");
    return at == std::string::npos ? "<none>" : out.substr(at + 9, out.find_first_of(" \n", at + 9) - at - 9);
}

}  // namespace

// The weights and shares are the book's own: PolyGlot's dump-book shows the same percentages.
TEST(PolyglotEngine, BkListsTheBookBeforeOurOwnAndLeavesTheFileAlone) {
    const std::string book = data_file("book/polyglot-8-plies.bin");
    struct Case { const char* what; const char* conf; bool own_book; std::string replies; };
    // The replies hold the output of two bk commands, at the start and after e2e4. When book.bin
    // is the Polyglot file, our own book's answer changes from "doesn't exist" to "no book moves",
    // because the file is there but gives it nothing.
    const std::vector<Case> cases = {
        {"no book of our own", "polyglot_book = pg.bin\n", false,
         START_LIST + NO_OWN_BOOK + AFTER_E4_LIST + NO_OWN_BOOK},
        {"and our own book", "polyglot_book = pg.bin\n", true,
         START_LIST + "Available book moves:\n  e4: 2\n1 book moves were found\n" + AFTER_E4_LIST +
             "There are no book moves for the current position\n"},
        {"the same file as book.bin", "polyglot_book = book.bin\nlearn = off\n", false,
         START_LIST + "There are no book moves for the current position\n" + AFTER_E4_LIST +
             "There are no book moves for the current position\n"},
        {"the book off", "polyglot_book = pg.bin\nbookmode = off\nlearn = off\n", false,
         "Opening book is disabled\nOpening book is disabled\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", c.conf);
        dir.write("pg.bin", book);
        // The one entry is keyed by the position after e4, yet the expected list shows it at the
        // start: our own book is looked up by the position a move leads to, while a Polyglot book
        // is keyed by the position it is played from.
        if (c.own_book) dir.write("book.bin", book_bytes({{key_after("e4"), 2, 2}}));
        // The configuration text decides this, and no case with own_book names book.bin there, so
        // the two writes don't meet.
        if (std::string(c.conf).find("book.bin") != std::string::npos) dir.write("book.bin", book);
        // In force mode the engine doesn't answer e2e4, so the second bk is asked with Black to
        // move and no move line gets into the output.
        EngineResult r = run_engine_in(dir.path(), "xboard\nprotover 2\nforce\nbk\ne2e4\nbk\nquit\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(after_features(r.out), c.replies);
        EXPECT_EQ(gui_fatal_line(r.out + r.err), "");
        EXPECT_EQ(dir.read("pg.bin"), book);
        if (std::string(c.conf).find("book.bin") != std::string::npos) {
            EXPECT_EQ(dir.read("book.bin"), book);
        }
    }
}

// Its moves are played before our own book's, the heaviest with BookBestMove; the choice line
// shows them with their shares.
TEST(PolyglotEngine, PlaysItsMovesInXboardMode) {
    // The moves are drawn by weight, so a game can only be checked for membership in the listed
    // moves, here in coordinate form.
    const std::set<std::string> white = {"e2e4", "d2d4", "c2c4"};
    const std::set<std::string> black = {"e7e6", "e7e5", "g7g6", "c7c6", "c7c5"};
    ScratchDir dir;
    dir.write("pg.bin", data_file("book/polyglot-8-plies.bin"));
    // Our own book would answer d4 alone.
    dir.write("book.bin", book_bytes({{key_after("d4"), 9, 9}}));
    dir.write("brindle.conf", "polyglot_book = pg.bin\n");
    for (int game = 0; game < 4; game++) {
        // The first go plays White's move. Then new and force let e2e4 be entered by hand, and the
        // second go plays Black's reply. With post on, the choice line comes before the first
        // move.
        EngineResult r = run_engine_in(dir.path(), "xboard\nprotover 2\nnew\npost\ngo\nforce\nnew\nforce\ne2e4\ngo\nquit\n");
        const std::string out = after_features(r.out);
        EXPECT_EQ(out.find("0 0 0 0 (e4 73%, d4 22%, c4 4%)\n"), 0u) << out;
        // If there is no first move line, npos + 5 wraps round to 4 and the outer search finds
        // nothing either, so the ASSERT below still catches it.
        const size_t second = out.find("move ", out.find("move ") + 5);
        ASSERT_NE(second, std::string::npos) << out;
        EXPECT_TRUE(white.count(played(out))) << out;
        EXPECT_TRUE(black.count(played(out.substr(second)))) << out;
    }
    // With the best move asked for, nothing is left to chance: e4 has 33 of the 45.
    dir.write("brindle.conf", "polyglot_book = pg.bin\npolyglot_best_move = on\n");
    for (int game = 0; game < 2; game++) {
        EngineResult r = run_engine_in(dir.path(), "xboard\nprotover 2\nnew\ngo\nquit\n");
        EXPECT_EQ(played(after_features(r.out)), "e2e4");
    }
    // Set as xboard options; an empty name closes the book and our own book answers again.
    dir.write("brindle.conf", "");
    EngineResult r = run_engine_in(dir.path(),
                                   "xboard\nprotover 2\noption BookFile=pg.bin\noption BookBestMove=1\nnew\ngo\n"
                                   "option BookFile=\nnew\ngo\nquit\n");
    const std::string out = after_features(r.out);
    // Without post there is no choice line, so the report of the opened book is all that stands
    // before the first move.
    EXPECT_EQ(out.substr(0, out.find("move ")), "Using Polyglot book pg.bin (93 entries)\n");
    EXPECT_EQ(played(out), "e2e4");
    // This is the answer of the book.bin written at the top, which is still in the folder.
    EXPECT_EQ(played(out.substr(out.find("move ") + 5)), "d2d4");
}

TEST(PolyglotEngine, PlaysItsMovesInUciModeWithOwnBookOn) {
    ScratchDir dir;
    dir.write("pg.bin", data_file("book/polyglot-8-plies.bin"));
    dir.write("brindle.conf", "threads = 1\n");
    EngineProcess engine(dir.path());
    engine.send("uci\nsetoption name BookFile value pg.bin\nsetoption name BookBestMove value true\nisready\n");
    const std::string ready = engine.read_until("readyok\n");
    // The report must stand between uciok and readyok, so the book is open before the engine says
    // it is ready.
    EXPECT_NE(ready.find("uciok\ninfo string Using Polyglot book pg.bin (93 entries)\nreadyok\n"), std::string::npos)
        << ready;
    engine.send("position startpos moves e2e4\ngo wtime 60000 btime 60000\n");
    // Reading stops right after the word, in the middle of its line; the rest is read below and
    // joined on before the move is taken out.
    const std::string book = engine.read_until("bestmove");
    EXPECT_NE(book.find("info string Book move e7e6, the book's choice of e6 27%, e5 27%, g6 27%, c6 13%, c5 7%\n"),
              std::string::npos)
        << book;
    // e6, e5 and g6 all weigh 4, and the first of them is played.
    EXPECT_EQ(bestmove(book + engine.read_until("\n")), "e7e6");
    // OwnBook off: no book at all, the engine searches.
    engine.send("setoption name OwnBook value false\nposition startpos moves e2e4\ngo depth 1\n");
    const std::string searched = engine.read_until("bestmove");
    EXPECT_EQ(searched.find("Book move"), std::string::npos) << searched;
    // The value <empty> stands for an empty name and closes the book. A second uci lists the
    // options with their present values as defaults, so BookBestMove shows the true set earlier.
    engine.send("setoption name BookFile value <empty>\nuci\n");
    const std::string options = engine.read_until("uciok\n");
    EXPECT_NE(options.find("option name BookFile type string default <empty>\n"), std::string::npos) << options;
    EXPECT_NE(options.find("option name BookBestMove type check default true\n"), std::string::npos) << options;
    EngineResult r = engine.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(gui_fatal_line(r.out + r.err), "");
}

// A file that is no Polyglot book is said in one line and never used; nothing waits on a FIFO.
TEST(PolyglotEngine, ReportsFilesThatAreNoBookAndPlaysWithoutThem) {
    const std::string book = data_file("book/polyglot-8-plies.bin");
    // At 16 bytes a record, offset 160 is record 11 and 320 is record 21. After the swap record 11
    // holds the larger key, so the first one out of order is record 12.
    std::string unsorted = book;
    std::swap_ranges(unsorted.begin() + 160, unsorted.begin() + 176, unsorted.begin() + 320);
    enum Kind { BYTES, MISSING, FOLDER, FIFO };
    struct Case { const char* what; Kind kind; std::string bytes, err; };
    // The whole book is 93 records, 1488 bytes. 1480 is 92 records and a half, 1489 is one byte
    // over.
    const std::vector<Case> cases = {
        {"a cut record", BYTES, book.substr(0, 1480), "Polyglot book bad.bin is not whole 16-byte records (1480 bytes): not used\n"},
        {"a byte too many", BYTES, book + "x", "Polyglot book bad.bin is not whole 16-byte records (1489 bytes): not used\n"},
        {"unsorted", BYTES, unsorted, "Polyglot book bad.bin is not sorted by key (record 12): not used\n"},
        {"empty", BYTES, "", "Polyglot book bad.bin is empty: not used\n"},
        {"missing", MISSING, "", "Can't open Polyglot book bad.bin: does not exist\n"},
        {"a folder", FOLDER, "", "Can't use bad.bin: not a regular file\n"},
        {"a FIFO", FIFO, "", "Can't use bad.bin: not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "polyglot_book = bad.bin\n");
        const std::string path = dir.path() + "/bad.bin";
        if (c.kind == BYTES) dir.write("bad.bin", c.bytes);
        if (c.kind == FOLDER) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        }
        // A plain open for reading blocks until a writer comes, and none does here.
        if (c.kind == FIFO) {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        }
        // There is no book.bin either, so go has to find its move by searching, with sd 1 setting
        // the depth.
        EngineResult r = run_engine_in(dir.path(), "xboard\nprotover 2\nbk\nsd 1\nnew\ngo\nquit\n", 60000);
        EXPECT_EQ(r.status, 0);
        // The exact comparison also shows that the file is reported once, though both bk and go
        // come after it was refused.
        EXPECT_EQ(r.err, c.err);
        // This text begins the move list and is part of the opening report, so neither may appear.
        EXPECT_EQ(r.out.find("Polyglot book"), std::string::npos);
        EXPECT_EQ(gui_fatal_line(r.out + r.err), "");
        EXPECT_NE(played(after_features(r.out)), "<none>");
        if (c.kind == BYTES) {
            EXPECT_EQ(dir.read("bad.bin"), c.bytes);
        }
    }
}

// The option opens the book when its name changes, and again when the last try found no book.
TEST(PolyglotEngine, TheOptionOpensTheBookWhenNeeded) {
    ScratchDir dir;
    dir.write("brindle.conf", "");
    EngineProcess engine(dir.path());
    // The failure goes to standard error, so pong 1 is all that follows the features. The pong
    // also shows that the option was handled before the file is created.
    engine.send("xboard\nprotover 2\noption BookFile=late.bin\nping 1\n");
    EXPECT_EQ(after_features(engine.read_until("pong 1\n")), "pong 1\n");
    dir.write("late.bin", data_file("book/polyglot-8-plies.bin"));
    // The name is the same as before, but the last try failed, so the first option opens the book.
    // The second finds it open and prints nothing between the two pongs.
    engine.send("option BookFile=late.bin\nping 2\noption BookFile=late.bin\nping 3\n");
    EXPECT_EQ(engine.read_until("pong 3\n"), "Using Polyglot book late.bin (93 entries)\npong 2\npong 3\n");
    EngineResult r = engine.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Can't open Polyglot book late.bin: does not exist\n");
}
