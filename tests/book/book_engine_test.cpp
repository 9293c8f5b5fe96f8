// The book through the built engine: start-up lines, book moves, hint and bk, learning from a
// result with the book saved at quit and read back at the next start, readpgn, game records.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include "book/book_support.h"
#include "shell/text_match.h"
#include "support/engine_process.h"

namespace {

// The book's start-up lines: from the book mode line to the learning line.
std::string book_lines(const std::string& out) {
    // The mode line has two forms, one for the memory and disk modes and one for a disabled book,
    // so the second is tried when the first is absent.
    size_t from = out.find("Using \"book");
    if (from == std::string::npos) from = out.find("Opening book is disabled");
    // The search text stops at the O that ON and OFF share, so it finds the learning line in
    // either state.
    size_t to = out.find("Book learning O", from);
    // With either end missing the whole output is returned, so the failed comparison shows what
    // the engine really printed.
    if (from == std::string::npos || to == std::string::npos) return out;
    return out.substr(from, out.find('\n', to) + 1 - from);
}

// What stands under the name book.bin before the engine starts. A_FOLDER makes a directory of that
// name, which exists but cannot be read as a book.
enum BookFile { NO_BOOK, A_BOOK, A_FOLDER };

TEST(BookEngine, StartUpLinesByMode) {
    struct Case { const char* what; const char* conf; BookFile file; const char* lines; const char* err; };
    const char* const folder = "Can't use book.bin: not a regular file\n";
    // An empty configuration means the book in memory with learning on. The disk and off modes
    // always end with learning off, but the complaint on stderr comes only when the configuration
    // has not turned learning off itself.
    const std::vector<Case> cases = {
        {"memory, no file", "", NO_BOOK, "Using \"book in memory\" book mode\nNo opening book was found\nBook learning ON\n", ""},
        {"memory, a file", "", A_BOOK, "Using \"book in memory\" book mode\nLoading opening book to memory...\nBook learning ON\n", ""},
        {"memory, learning off", "learn = off\n", A_BOOK,
         "Using \"book in memory\" book mode\nLoading opening book to memory...\nBook learning OFF\n", ""},
        {"memory, a folder", "", A_FOLDER,
         "Using \"book in memory\" book mode\nNo opening book was found\nBook learning ON\n", folder},
        {"disk, a file", "bookmode = disk\nlearn = off\n", A_BOOK, "Using \"book on disk\" book mode\nBook learning OFF\n", ""},
        {"disk, learning asked for", "bookmode = disk\n", A_BOOK, "Using \"book on disk\" book mode\nBook learning OFF\n",
         "Can't use learning in this book mode\n"},
        {"disk, no file", "bookmode = disk\nlearn = off\n", NO_BOOK,
         "Using \"book on disk\" book mode\nNo opening book was found\nBook learning OFF\n", ""},
        {"disk, a folder", "bookmode = disk\nlearn = off\n", A_FOLDER,
         "Using \"book on disk\" book mode\nNo opening book was found\nBook learning OFF\n", folder},
        {"off", "bookmode = off\n", A_BOOK, "Opening book is disabled\nBook learning OFF\n", "Can't use learning in this book mode\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", c.conf);
        if (c.file == A_BOOK) dir.write("book.bin", book_bytes({{key_after("e4"), 2, 2}}));
        if (c.file == A_FOLDER) {
            ASSERT_EQ(mkdir((dir.path() + "/book.bin").c_str(), 0755), 0);
        }
        // The bk command makes the engine consult the book once after start-up. As stderr is
        // compared in full below, a second complaint about a missing or unusable book would fail
        // the case.
        EngineResult r = run_engine_in(dir.path(), "bk\nquit\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(book_lines(r.out), c.lines);
        EXPECT_EQ(r.err, c.err);
        // Quitting without a change never writes the book.
        EXPECT_EQ(dir.exists("book.bin"), c.file != NO_BOOK);
    }
}

std::string book_with(const std::vector<BookEntry>& entries) {
    // Sorts a copy by key, the order in which the engine saves its book, so callers can list
    // entries in the order of play. Keys should be distinct, because std::sort does not fix the
    // order of equal ones.
    std::vector<BookEntry> sorted = entries;
    std::sort(sorted.begin(), sorted.end(), [](const BookEntry& a, const BookEntry& b) { return a.key < b.key; });
    return book_bytes(sorted);
}

TEST(BookEngine, PlaysBookMovesInMemoryAndOnDisk) {
    for (const char* conf : {"logfile = on\n", "logfile = on\nbookmode = disk\nlearn = off\n"}) {
        SCOPED_TRACE(conf);
        ScratchDir dir;
        dir.write("brindle.conf", conf);
        // An entry is the key of the position after a move, then its games and wins. The start
        // position therefore offers only d4: no entry exists for the position after e4 alone, just
        // for those after Black's replies to it.
        dir.write("book.bin", book_with({{key_after("e4 e5"), 5, 5}, {key_after("e4 c5"), 3, 0}, {key_after("d4"), 1, 1}}));
        EngineResult r = run_engine_in(dir.path(),
                                       "xboard\nprotover 2\nnew\npost\nbk\nhint\ne2e4\nforce\nbk\nhint\nquit\n");
        EXPECT_EQ(r.status, 0);
        const std::string out = after_startup(r.out);
        // done=1 ends the reply to protover 2. The comparison starts 7 characters on, the length
        // of that text with its newline, and so covers just the replies to the later commands.
        const size_t at = out.find("done=1\n");
        // This must stop the test: adding 7 to npos would wrap round to a small offset and compare
        // unrelated text.
        ASSERT_NE(at, std::string::npos) << out;
        // After e4 the book holds e5 with 5 wins in 5 games and c5 with none in 3. A move without
        // wins gets no share, so e5 stands at 100% and the engine's choice is certain.
        EXPECT_EQ(out.substr(at + 7),
                  "Available book moves:\n  d4: 1\n1 book moves were found\n"
                  "Hint: d4\n"
                  "0 0 0 0 (e5 100%)\nmove e7e5\n"
                  "There are no book moves for the current position\n");
        // Only the engine's reply carries the book mark; e4 was entered by the user. The log
        // exists because both configurations turn it on.
        EXPECT_EQ(dir.read("gamelog.txt"), "\n1. e4 e5 {book}");
    }
}

// A game of 29 half-moves in coordinates and SAN; Black is to move at the end.
const char* const GAME_COORD =
    "e2e4 e7e5 g1f3 b8c6 f1b5 g8f6 d2d3 f8c5 b5c6 d7c6 b1c3 e8g8 c1e3 c5d6 e3g5 d8e7 h2h3 f8e8 g2g4 e7e6 "
    "f3h4 f6d7 h4f5 d7c5 h3h4 d6f8 h4h5 f7f6 g5e3";
// The first 26 of the 29 half-moves above, which is the part the engine is expected to learn. The
// last three, h4h5 f7f6 g5e3, must not reach the book, so the two texts differ in length on
// purpose.
const char* const GAME_SAN =
    "e4 e5 Nf3 Nc6 Bb5 Nf6 d3 Bc5 Bxc6 dxc6 Nc3 O-O Be3 Bd6 Bg5 Qe7 h3 Re8 g4 Qe6 Nh4 Nd7 Nf5 Nc5 h4 Bf8";

std::string game_input() {
    std::string text;
    std::istringstream words(GAME_COORD);
    std::string w;
    while (words >> w) text += w + "\n";
    return text;
}

// Learning happens only when the side recorded as the engine's has lost. Without playother the
// engine is recorded as Black, so 1-0 teaches the line and 0-1 does not. With playother it takes
// White, as Black is to move after 29 half-moves, and the outcome is reversed.
TEST(BookEngine, LearnsFromALostResultAndKeepsTheBookForTheNextRun) {
    struct Case { const char* what; const char* side; const char* result; int winner; };
    // The winner is the side whose moves get the wins in the learned line; -1 marks the cases that
    // must teach nothing and leave no book file.
    const std::vector<Case> cases = {
        {"engine played White and lost", "playother\n", "0-1", BLACK},
        {"engine played neither side, White won", "", "1-0", WHITE},
        {"engine played White and won", "playother\n", "1-0", -1},
        {"engine played neither side, Black won", "", "0-1", -1},
        {"a draw", "", "1/2-1/2", -1},
        {"an invalid result", "", "*", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "logfile = on\n");
        const std::string input = "xboard\nprotover 2\nforce\n" + game_input() + c.side + "result " + c.result +
                                  " {game over}\nquit\n";
        EngineResult r = run_engine_in(dir.path(), input);
        EXPECT_EQ(r.status, 0);
        const std::string out = after_startup(r.out);
        // The book is created in memory at the moment of learning, so this message must appear in
        // exactly the cases that learn something.
        EXPECT_EQ(out.find("Creating a new opening book...\n") != std::string::npos, c.winner >= 0) << out;
        EXPECT_EQ(out.find("Invalid result string: *\n") != std::string::npos, std::string(c.result) == "*");
        // The record names the engine as White only when it played White; the unnamed opponent is "?".
        const std::string record = dir.read("games.pgn");
        const bool engine_white = c.side[0] != '\0';
        EXPECT_NE(record.find(engine_white ? "[White \"Brindle\"]\n[Black \"?\"]\n" : "[White \"?\"]\n[Black \"Brindle\"]\n"),
                  std::string::npos) << record;
        EXPECT_NE(record.find(std::string("[Result \"") + c.result + "\"]\n\n1. e4 e5\n2. Nf3 Nc6\n"), std::string::npos);
        // The 29th half-move is White's 15th move, so the record ends with that move, the result
        // and the blank lines that separate games.
        EXPECT_NE(record.find(std::string("\n15. Be3 ") + c.result + "\n\n\n"), std::string::npos) << record;
        if (c.winner < 0) {
            EXPECT_FALSE(dir.exists("book.bin"));
            // Nothing was learned, so there is no saved book for a second run to load.
            continue;
        }
        // The first 26 half-moves, each once, wins for the winner's moves, sorted by key.
        EXPECT_EQ(dir.read("book.bin"), book_with(line_book(GAME_SAN, c.winner)));
        EXPECT_NE(dir.read("errlog.txt").find("Book file saved: book.bin"), std::string::npos);

        EngineResult next = run_engine_in(dir.path(), "xboard\nbk\nforce\ne2e4\nbk\nhint\nquit\n");
        EXPECT_NE(next.out.find("Loading opening book to memory...\n"), std::string::npos);
        // Only moves with wins are offered. When White won, e4 shows one win and Black's e5,
        // stored with none, is left out; when Black won it is the other way round. The second bk
        // is asked after e4, so both sides of the line are looked up.
        const std::string expected = c.winner == WHITE
                                         ? "Available book moves:\n  e4: 1\n1 book moves were found\n"
                                           "There are no book moves for the current position\n"
                                         : "There are no book moves for the current position\n"
                                           "Available book moves:\n  e5: 1\n1 book moves were found\nHint: e5\n";
        const std::string replies = after_startup(next.out);  // the prompt, then the reply to xboard
        EXPECT_EQ(replies.substr(replies.find('\n') + 1), expected);
    }
}

// A game from a set-up position teaches the set-up position too, credited to the side that
// would have moved into it; the empty records below it teach nothing.
TEST(BookEngine, LearnsAGameFromASetUpPosition) {
    struct Case { const char* what; const char* fen; const char* moves; const char* learned; int setup_wins; };
    // White wins both games. With Black to move at the start, White is the side that would have
    // moved into the set-up position, so it gets a win; with White to move it is credited to Black
    // and gets none. Of the four moves played, the first three are learned.
    const std::vector<Case> cases = {
        {"Black to move at the start", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "e7e5\ng1f3\nb8c6\nf1b5\n", "e5 Nf3 Nc6", 1},
        {"White to move at move 3", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 3",
         "e2e4\ne7e5\ng1f3\nb8c6\n", "e4 e5 Nf3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        EngineResult r = run_engine_in(dir.path(), std::string("xboard\nprotover 2\nforce\nsetboard ") + c.fen + "\n" +
                                                       c.moves + "result 1-0 {White wins}\nquit\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::vector<BookEntry> expected = line_book(c.learned, WHITE, c.fen);
        // An empty move list gives the key of the set-up position itself, which line_book's
        // entries for the moves played do not supply.
        expected.push_back({key_after("", c.fen), 1, c.setup_wins});
        EXPECT_EQ(dir.read("book.bin"), book_with(expected));
    }
}

// The book's counts after `times` learnings of the game, White the winner.
std::vector<BookEntry> game_learned(int times) {
    std::vector<BookEntry> entries = line_book(GAME_SAN, WHITE);
    for (BookEntry& e : entries) {
        e.games *= times;
        e.wins *= times;
    }
    return entries;
}

// A game is learned at its first lost result; more results for it, before a new game starts,
// change nothing.
TEST(BookEngine, LearnsEachGameOnce) {
    struct Case { const char* what; std::string after; int times; };
    const std::string game = "force\n" + game_input();
    const std::vector<Case> cases = {
        {"the same result again", "result 1-0\nresult 1-0 {again}\n", 1},
        {"a draw corrected into a loss", "result 1/2-1/2\nresult 1-0\nresult 1/2-1/2\nresult 1-0\n", 1},
        {"after a take-back and another move", "result 1-0\nundo\ng5h4\nresult 1-0\n", 1},
        {"new starts another game", "result 1-0\nnew\n" + game + "result 1-0\nresult 1-0\n", 2},
        {"setboard starts another game",
         "result 1-0\nsetboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n" + game_input() +
             "result 1-0\n",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        EngineResult r = run_engine_in(dir.path(), "xboard\nprotover 2\n" + game + c.after + "quit\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.read("book.bin"), book_with(game_learned(c.times)));
    }
}

// Learning is the user's choice: a book mode that cannot learn puts it aside, and the book in
// memory again takes it up.
TEST(BookEngine, LearningComesBackWithTheBookInMemory) {
    struct Case { const char* what; const char* conf; bool book; const char* switches; };
    const std::vector<Case> cases = {
        {"mem, disk, mem", "", true, "option Book Mode=disk\noption Book Mode=mem\n"},
        {"mem, off, mem", "", false, "option Book Mode=off\noption Book Mode=mem\n"},
        {"off at start-up, then mem", "bookmode = off\n", false, "option Book Mode=mem\n"},
    };
    const BookEntry other = {key_after("d4"), 3, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", c.conf);
        if (c.book) dir.write("book.bin", book_bytes({other}));
        EngineResult r = run_engine_in(dir.path(), std::string("xboard\nprotover 2\n") + c.switches + "force\n" +
                                                       game_input() + "result 1-0\nquit\n");
        EXPECT_EQ(r.status, 0);
        const std::string out = after_startup(r.out);
        EXPECT_EQ(out.substr(out.rfind("Book learning")), "Book learning ON\n" +
                  std::string(c.book ? "" : "Creating a new opening book...\n"));
        std::vector<BookEntry> expected = line_book(GAME_SAN, WHITE);
        if (c.book) expected.push_back(other);
        EXPECT_EQ(dir.read("book.bin"), book_with(expected));
    }
}

// Other programs' books are called book.bin too. Whatever the engine learns from them stays in
// memory: the file is left byte for byte, and the start-up report and quit say so.
TEST(BookEngine, ForeignBookIsReadButNeverWritten) {
    // 16-byte entries, a multiple of 48 bytes: only the order of the keys read as our records
    // gives it away.
    const std::string polyglot = data_file("book/polyglot-8-plies.bin");
    // Our records take 12 bytes and these entries 16, and 48 is the smallest size that both
    // divide. A file of such a size cannot be told from ours by its length, so the case really
    // tests the key order.
    ASSERT_EQ(polyglot.size() % 48, 0u);
    // Our own records, sorted, but with a partial record behind: 100 bytes.
    const std::vector<BookEntry> records = {
        {key_after("d4"), 4, 4}, {key_after("d4 d5"), 2, 1}, {key_after("d4 Nf6"), 1, 0}, {key_after("c4 e5"), 1, 1},
        {key_after("c4 c5"), 3, 2}, {key_after("Nf3 d5"), 1, 0}, {key_after("Nf3 Nf6"), 2, 2}, {key_after("g3 d5"), 1, 1}};
    const std::string ours = book_with(records);
    // Eight records make 96 bytes, and the 4 added bytes leave a remainder that no whole number of
    // records has. The records in front stay readable, so d4 is still offered from this file.
    const std::string odd = ours + std::string("\x05\x06\x07\x08", 4);
    ASSERT_EQ(odd.size(), 100u);
    std::vector<BookEntry> learned = records;
    // What the file must hold after a run with our own book: the old records plus the 26 positions
    // of the game won by White. The two sets share no position, so no counts need adding up.
    for (const BookEntry& e : line_book(GAME_SAN, WHITE)) learned.push_back(e);

    const std::string mem = "Using \"book in memory\" book mode\nLoading opening book to memory...\n";
    const std::string disk = "Using \"book on disk\" book mode\n";
    const std::string foreign = "book.bin is not a Brindle book; it will not be written\n";
    const std::string kept = "Book learning kept in memory only: book.bin is not a Brindle book\n";
    const std::string bk_e4 = "Available book moves:\n  e4: 1\n1 book moves were found\n";
    const std::string bk_e4_d4 = "Available book moves:\n  d4: 4\n  e4: 1\n2 book moves were found\n";
    const std::string bk_d4 = "Available book moves:\n  d4: 4\n1 book moves were found\n";
    const std::string bk_none = "There are no book moves for the current position\n";

    struct Case { const char* what; const char* conf; std::string file, lines, replies, saved; };
    // The kept message is expected only in memory mode with a foreign file, where there is
    // learning that cannot be saved. On disk learning is off, so nothing is lost and quit says
    // nothing; our own book is the one case in which the file changes.
    const std::vector<Case> cases = {
        {"a polyglot book", "", polyglot, mem + foreign + "Book learning ON\n", bk_e4 + kept, polyglot},
        {"an odd-sized book", "", odd, mem + foreign + "Book learning ON\n", bk_e4_d4 + kept, odd},
        {"a polyglot book on disk", "bookmode = disk\nlearn = off\n", polyglot, disk + foreign + "Book learning OFF\n",
         bk_none, polyglot},
        {"an odd-sized book on disk", "bookmode = disk\nlearn = off\n", odd, disk + foreign + "Book learning OFF\n",
         bk_d4, odd},
        {"our own book", "", ours, mem + "Book learning ON\n", bk_e4_d4, book_with(learned)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", c.conf);
        dir.write("book.bin", c.file);
        // White wins a game the engine watched: learning adds the line, which bk then shows.
        const std::string input = "xboard\nprotover 2\nforce\n" + game_input() + "result 1-0 {White wins}\nnew\nbk\nquit\n";
        // The new command in the input goes back to the start position, so bk lists first moves.
        // With the polyglot file it shows e4 alone, which can only come from the game just
        // learned.
        EngineResult r = run_engine_in(dir.path(), input);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(book_lines(r.out), c.lines);
        const std::string out = after_startup(r.out);
        const size_t at = out.find("done=1\n");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.substr(at + 7), c.replies);
        EXPECT_EQ(dir.read("book.bin"), c.saved);
        // No temporary file may stay beside the book, whether it was saved or left alone.
        EXPECT_FALSE(dir.exists("book.bin.tmp"));
    }
}

// A book on disk that cannot be used is said once, however many moves the engine makes after;
// it then plays without the book.
TEST(BookEngine, UnusableDiskBookIsReportedOnceOverSeveralMoves) {
    // The after_start step changes the file once the engine has started. Lambdas without captures
    // convert to this plain function pointer; an ASSERT inside one leaves only the lambda, not the
    // test.
    struct Case { const char* what; bool empty; void (*after_start)(const std::string& book); const char* err; };
    const std::vector<Case> cases = {
        {"empty from the start", true, [](const std::string&) {}, "The opening book is empty\n"},
        {"removed after start-up", false, [](const std::string& book) { ASSERT_EQ(remove(book.c_str()), 0); },
         "Can't open file book.bin: does not exist\n"},
        {"a folder after start-up", false,
         [](const std::string& book) { ASSERT_EQ(remove(book.c_str()), 0); ASSERT_EQ(mkdir(book.c_str(), 0755), 0); },
         "Can't use book.bin: not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "bookmode = disk\nlearn = off\n");
        // Five bytes are less than one 12-byte record, so the engine finds a file that exists but
        // holds no entry.
        dir.write("book.bin", c.empty ? "short" : book_with({{key_after("e4"), 5, 5}, {key_after("d4"), 5, 5}}));
        // A process that is fed step by step is needed here, because the book has to be changed
        // between start-up and the first move.
        EngineProcess engine(dir.path());
        engine.send("xboard\nprotover 2\n");
        // Waiting for the end of the protover reply makes sure start-up is over. Changing the file
        // earlier could turn the case into one of a book missing from the start.
        ASSERT_NE(engine.read_until("done=1\n"), "");
        c.after_start(dir.path() + "/book.bin");
        // "go" hands the engine the side to move each time, so it makes every move of the game.
        engine.send("new\nsd 1\n");
        for (int i = 0; i < 4; i++) {
            engine.send("go\n");
            // Each move is awaited before the next go, so the engine has made all four by the time
            // it is told to quit.
            ASSERT_NE(engine.read_until("move "), "") << "move " << i;
        }
        engine.send("quit\n");
        EngineResult r = engine.wait();
        EXPECT_EQ(r.status, 0);
        // The whole of stderr must equal one message, so a repeat on any of the four moves fails.
        EXPECT_EQ(r.err, c.err);
    }
}

// Sends `lines`, waits for the import among them to end, then quits: a quit sent with the
// lines would stop the import.
EngineResult import_then_quit(const std::string& dir, const std::string& lines) {
    EngineProcess engine(dir);
    engine.send(lines);
    // Waits for the first import to report, so the lines should start only one. This is an EXPECT
    // because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_NE(engine.read_until("new positions were stored in the book.\n", 60000), "");
    engine.send("quit\n");
    return engine.wait(60000);
}

TEST(BookEngine, ReadPgnBuildsTheBookThatQuitSaves) {
    ScratchDir dir;
    dir.write("brindle.conf", "");
    dir.write("one.pgn", "[Event \"t\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n");
    EngineResult r = import_then_quit(dir.path(), "readpgn one.pgn\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Creating a new opening book...\nReading PGN file one.pgn...\n"), std::string::npos);
    EXPECT_NE(r.out.find("4 new positions were stored in the book.\n"), std::string::npos);
    // Each half-move of the game gives one position, four in all, with the wins going to White's
    // moves.
    EXPECT_EQ(dir.read("book.bin"), book_with(line_book("e4 e5 Nf3 Nc6", WHITE)));

    // Read back at the next start and imported again on top of it.
    EngineResult again = import_then_quit(dir.path(), "xboard\nbk\nxboard\nreadpgnlist list.txt\nreadpgn one.pgn\n");
    EXPECT_NE(again.out.find("Available book moves:\n  e4: 1\n1 book moves were found\n"), std::string::npos);
    // A list that cannot be opened costs one message and does not keep the readpgn behind it from
    // running.
    EXPECT_EQ(again.err, "Can't open file list.txt: does not exist\n");
    EXPECT_NE(again.out.find("0 new positions were stored in the book.\n"), std::string::npos);
    std::vector<BookEntry> doubled = line_book("e4 e5 Nf3 Nc6", WHITE);
    // Importing the same game again finds its four positions already stored: none is new, yet
    // games and wins are both added once more. An entry of 1 game and 1 win becomes 2 and 2, and
    // one without wins stays at 0.
    for (BookEntry& e : doubled) e.games *= 2, e.wins *= 2;
    EXPECT_EQ(dir.read("book.bin"), book_with(doubled));
}

// What an import prints after its timing line, up to the next prompt.
std::string import_report(const std::string& out) {
    // The time differs from run to run, so the report starts behind that line. Without it the
    // whole output is returned for the failure message.
    size_t from = out.find(" seconds.\n");
    if (from == std::string::npos) return out;
    // 10 is the length of the text searched for, newline included.
    from += 10;
    return out.substr(from, out.find("White(1): ", from) - from);
}

TEST(BookEngine, AnnotatedGamesGiveTheBookOfTheirPlainTwin) {
    std::string books[2];
    int i = 0;
    for (const char* name : {"annotated.pgn", "annotated_plain.pgn"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        // The engine runs in the scratch folder, so the PGN file is named by its path in the
        // source tree.
        const std::string path = std::string(BRINDLE_SOURCE_DIR) + "/tests/data/pgn/" + name;
        EngineResult r = import_then_quit(dir.path(), "readpgn " + path + "\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Three games, 38 positions, none cut short.
        EXPECT_EQ(import_report(r.out), "38 new positions were stored in the book.\n");
        books[i++] = dir.read("book.bin");
    }
    // Both books are compared byte for byte, so an annotation that changed a move, a result or a
    // count would show.
    EXPECT_EQ(books[0], books[1]);
}

// Games cut short at a move, and games skipped for a FEN that could not be read (refused, or on a
// tag line too long to read) or for another variant, are counted after the import; a FEN far
// into a game is read.
TEST(BookEngine, ReadPgnCountsTheGamesCutShortOrSkipped) {
    struct Case { const char* what; const char* command; const char* report; };
    const std::vector<Case> cases = {
        {"none", "readpgn clean.pgn", "2 new positions were stored in the book.\n"},
        {"one game", "readpgn one.pgn",
         "4 new positions were stored in the book.\n1 game was cut short at an unreadable move.\n"},
        {"two games", "readpgn two.pgn",
         "4 new positions were stored in the book.\n2 games were cut short at an unreadable move.\n"},
        {"one skipped", "readpgn bad_fen.pgn",
         "2 new positions were stored in the book.\n1 game was skipped: its FEN could not be read, or it is no standard chess game.\n"},
        {"cut and skipped", "readpgn mixed.pgn",
         "4 new positions were stored in the book.\n1 game was cut short at an unreadable move.\n"
         "2 games were skipped: their FEN could not be read, or they are no standard chess games.\n"},
        {"a FEN past move 511", "readpgn late.pgn", "1 new positions were stored in the book.\n"},
        // A game of another variant is skipped whatever its start; standard chess by name (also a
        // server's "From Position") is read.
        {"variants", "readpgn variants.pgn",
         "4 new positions were stored in the book.\n"
         "2 games were skipped: their FEN could not be read, or they are no standard chess games.\n"},
        {"over a list", "readpgnlist list.txt",
         "4 new positions were stored in the book.\n4 games were cut short at an unreadable move.\n"
         "2 games were skipped: their FEN could not be read, or they are no standard chess games.\n"},
    };
    const std::string cut = "[Result \"1-0\"]\n\n1. e4 e5 2. Ke3 1-0\n\n";
    const std::string clean = "[Result \"0-1\"]\n\n1. d4 d5 0-1\n\n";
    const std::string bad_fen = "[Result \"1-0\"]\n[FEN \"8/8 w - - 0 1\"]\n\n1. e4 1-0\n\n";
    const std::string long_fen = "[Result \"0-1\"]\n[FEN \"" + std::string(300, '8') + "\"]\n\n1. e4 e5 0-1\n\n";
    const std::string variants =
        "[Variant \"Chess960\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n"
        "[Result \"0-1\"]\n[Variant \"fischerandom\"]\n[SetUp \"1\"]\n"
        "[FEN \"rk6/8/8/8/8/8/8/RK6 w Qq - 0 1\"]\n\n1. O-O-O O-O-O 0-1\n\n"
        "[Result \"1-0\"]\n[Variant \"Standard\"]\n\n1. d4 d5 1-0\n\n"
        "[Result \"0-1\"]\n[Variant \"From Position\"]\n[SetUp \"1\"]\n"
        "[FEN \"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\"]\n\n1... c5 2. Nf3 0-1\n\n";
    const std::string late = "[Result \"1-0\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 100 600\"]\n\n600. Rh8+ 1-0\n\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        dir.write("clean.pgn", clean);
        dir.write("one.pgn", cut + clean);
        dir.write("two.pgn", cut + clean + cut);
        dir.write("bad_fen.pgn", bad_fen + clean);
        dir.write("mixed.pgn", cut + bad_fen + long_fen + clean);
        dir.write("late.pgn", late);
        dir.write("variants.pgn", variants);
        dir.write("list.txt", "one.pgn\nclean.pgn\ntwo.pgn\nmixed.pgn\n");
        EngineResult r = import_then_quit(dir.path(), std::string(c.command) + "\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(import_report(r.out), c.report) << r.out;
    }
}

// A German-letter, a figurine and a wrong-file game are cut at their first such word and counted;
// the plain game is read whole. A looser reader had taken Sf3 and a figurine knight to f3 as f3,
// exd5 as cxd5 and Nbd4 as Nf3-d4.
TEST(BookEngine, GamesInOtherNotationsAreCutShortNotMisread) {
    struct Case { const char* what; std::string moves; std::vector<const char*> stored; int cut; };
    const std::vector<Case> cases = {
        {"plain", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 1-0", {"e4 e5 Nf3 Nc6 Bc4 Bc5"}, 0},
        {"German letters", "1. e4 e5 2. Sf3 Sc6 3. Lc4 Lc5 1-0", {"e4 e5"}, 1},
        {"figurines", "1. e4 e5 2. \u2658f3 \u265ec6 3. \u2657c4 \u265dc5 1-0", {"e4 e5"}, 1},
        {"wrong files", "1. c4 d5 2. exd5 Qxd5 1-0\n\n[Result \"1-0\"]\n\n1. Nf3 e5 2. Nbd4 1-0", {"c4 d5", "Nf3 e5"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        dir.write("games.pgn", "[Result \"1-0\"]\n\n" + c.moves + "\n");
        EngineResult r = import_then_quit(dir.path(), "readpgn games.pgn\n");
        EXPECT_EQ(r.status, 0);
        std::map<uint64_t, BookEntry> merged;
        for (const char* line : c.stored)
            for (const BookEntry& e : line_book(line, WHITE)) merged[e.key] = e;
        std::vector<BookEntry> book;
        for (const auto& [key, e] : merged) book.push_back(e);
        std::string report = std::to_string(book.size()) + " new positions were stored in the book.\n";
        if (c.cut == 1) report += "1 game was cut short at an unreadable move.\n";
        if (c.cut > 1) report += std::to_string(c.cut) + " games were cut short at an unreadable move.\n";
        EXPECT_EQ(import_report(r.out), report);
        EXPECT_EQ(dir.read("book.bin"), book_with(book));
    }
}

// The largest collection of the test data. A quit right behind its import stops it: the games
// read so far are kept and saved as at quit. The end of input lets the import finish, and the
// run then ends as at quit, with the same book as after waiting for the import and quitting.
TEST(BookEngine, QuitStopsAnImportAndTheEndOfInputLetsItFinish) {
    const std::string pgn = data_file("pgn/engine-games.pgn");
    auto stored = [](const EngineResult& r) {
        return atoi(find_group(r.out, "\n([0-9]+) new positions were stored in the book\\.\n").c_str());
    };
    // Three folders with the same input, one for each way to end: quit after the import, end of
    // input, and quit sent together with the import.
    ScratchDir waited, ended, stopped;
    for (const ScratchDir* dir : {&waited, &ended, &stopped}) {
        dir->write("brindle.conf", "");
        dir->write("big.pgn", pgn);
    }
    const EngineResult full = import_then_quit(waited.path(), "readpgn big.pgn\n");
    const EngineResult at_end = run_engine_in(ended.path(), "readpgn big.pgn\n");
    EngineProcess engine(stopped.path());
    // Waiting for the first prompt keeps start-up out of the measured time.
    ASSERT_NE(engine.read_until("White(1): "), "");
    const auto t0 = std::chrono::steady_clock::now();
    // Both lines go out in one piece, so quit follows the import command without waiting for it to
    // report.
    engine.send("readpgn big.pgn\nquit\n");
    const EngineResult cut = engine.wait(60000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);

    for (const EngineResult* r : {&full, &at_end, &cut}) {
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(r->err, "");
    }
    const std::string book = waited.read("book.bin");
    EXPECT_GT(stored(full), 1000);
    // Each stored position is one 12-byte record, so the size of the file must agree with the
    // reported count.
    EXPECT_EQ(book.size(), size_t(stored(full)) * 12);
    EXPECT_EQ(ended.read("book.bin"), book);
    EXPECT_EQ(full.out.find("stopped"), std::string::npos);

    EXPECT_LT(ms.count(), 1000);
    EXPECT_NE(cut.out.find("]\nPGN import stopped by user\nPGN file read in "), std::string::npos) << cut.out;
    const std::string part = stopped.read("book.bin");
    // A stopped import must still have kept something, and the size check below shows that what it
    // kept was saved in whole records.
    EXPECT_GT(stored(cut), 0);
    EXPECT_EQ(part.size(), size_t(stored(cut)) * 12);
    EXPECT_LT(part.size(), book.size());

    // A list import stops in its first file and reads no other.
    ScratchDir listed;
    listed.write("brindle.conf", "");
    listed.write("big.pgn", pgn);
    // The file is listed twice so that going on to the second entry would print another reading
    // line.
    listed.write("list.txt", "big.pgn\nbig.pgn\n");
    const EngineResult list_cut = run_engine_in(listed.path(), "readpgnlist list.txt\nquit\n");
    EXPECT_EQ(list_cut.status, 0);
    const size_t first = list_cut.out.find("Reading PGN file big.pgn");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(list_cut.out.find("Reading PGN file", first + 1), std::string::npos);
    EXPECT_NE(list_cut.out.find("]\nPGN import stopped by user\nPGN file(s) read in "), std::string::npos);
    // The list import is expected to stop at the same game as the single file did, so the two
    // partial books are identical.
    EXPECT_EQ(listed.read("book.bin"), part);
}

}  // namespace
