/*
 * Feeds PGN text and collections to pgn_read and to the console commands, and compares the
 * resulting book tree, statistics, console output and error log with what is expected. A test
 * writes its text into a scratch folder, imports it into the fixture's tree and reads the tree
 * back in key order. The expected entries come from replaying a plain SAN line on a board, so they
 * don't depend on how the PGN reader splits its text into words. Tables of cases share one tree,
 * which has to be emptied before the next case or counts from the earlier one would remain.
 */
#include <regex.h>
#include "book/book_support.h"
#include "book/pgn.h"
#include "shell/console_jobs.h"

namespace {

// Has no Result tag and no blank line at its end, so a case can append its own Result and further
// tags before it closes the tag section.
const char* const TAGS = "[Event \"t\"]\n[Site \"?\"]\n[White \"a\"]\n[Black \"b\"]\n";

// The members depend on their order: the scratch folder and the settings are in place before a
// test body runs, and on the way out the tree is freed first, then the settings are restored, then
// the scratch folder goes. Files are written through scratch.dir() but opened by bare name, so the
// folder has to be the current one during the test.
class PgnImport : public testing::Test {
protected:
    std::unique_ptr<Chess> tables = game_from_fen(INITIAL_FEN);  // builds the tables once
    InScratchDir scratch{1};
    BookSettings book{BOOK_MEM, 1};
    BookTree tree;
    PgnStats stats{};
    std::string out, err;

    // Neither the tree nor errlog.txt is emptied here, so two calls in a row add to the same book.
    // Returns what pgn_read returns: the number of positions new to the tree, or -1 when the file
    // can't be opened.
    int import(const std::string& text, const char* name = "games.pgn") {
        scratch.dir().write(name, text);
        return import_file(name);
    }
    // Both streams are captured around the call and kept in out and err. GoogleTest allows one
    // capture per stream at a time, so a test must not call this, or import, while a capture of
    // its own is open.
    int import_file(const char* name) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int n = pgn_read(name, &tree.root, &stats);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return n;
    }
    // A missing log reads as an empty string, so a test can compare with "" whether or not
    // something was ever logged.
    std::string log() const { return scratch.dir().exists("errlog.txt") ? scratch.dir().read("errlog.txt") : ""; }
};

// The caller's stop check, asked between games, ends the import; what was read stays.
TEST_F(PgnImport, StopCheckOfTheCaller) {
    // One game gives two positions, after e4 and after e5. Three copies therefore tell a stop
    // after the first game (2 new positions, 1 game) from a full read (3 games).
    const std::string game = std::string(TAGS) + "[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n";
    scratch.dir().write("three.pgn", game + game + game);
    testing::internal::CaptureStdout();
    // The check says stop from the start, yet one game is read: it is first asked after a game,
    // not before it.
    EXPECT_EQ(pgn_read("three.pgn", &tree.root, &stats, [] { return true; }), 2);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(stats.stopped);
    EXPECT_EQ(stats.games, 1);
    EXPECT_NE(out.find("\nPGN import stopped by user\n"), std::string::npos) << out;
    testing::internal::CaptureStdout();
    // Runs with the same stats object as the stopped import. A count of 3 rather than 1 + 3 = 4,
    // and stopped back at false, show that pgn_read starts its statistics afresh.
    pgn_read("three.pgn", &tree.root, &stats, [] { return false; });
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(stats.stopped);
    EXPECT_EQ(stats.games, 3);
}

// One decisive game each: the positions stored are those of `stored`, from `fen`.
struct GameCase {
    const char* what;
    std::string pgn;
    // SAN moves separated by blanks, in the spelling san_to_move reads: the PGN may say 0-0 where
    // this says O-O. Moves the reader must leave out, such as those in variations or after an
    // illegal move, are absent here.
    const char* stored;
    int winner;
    // Has to be the same start as the FEN tag in pgn, if there is one, because the expected keys
    // are computed by replaying from here.
    const char* fen = INITIAL_FEN;
};

TEST_F(PgnImport, OneGameStoresItsPositions) {
    // Forty half-moves, more than the reader stores. The line breaks fall between a move number
    // and its move ("8." and "Bg5"), so the number and the move have to be joined across lines.
    const std::string opening_40 =
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 Nf6 4. d3 Bc5 5. Bxc6 dxc6 6. Nc3 O-O 7. Be3 Bd6 8.\n"
        "Bg5 Qe7 9. h3 Re8 10. g4 Qe6 11. Nh4 Nd7 12. Nf5 Nc5 13. h4 Bf8 14. h5 f6 15.\n"
        "Be3 Qf7 16. f4 exf4 17. Bxf4 b5 18. Qf3 Ne6 19. Be3 Bb7 20. O-O-O b4 1-0\n";
    // The position after 1. Nf3 Nf6, which is why the game that uses it starts with move number 2.
    const char* set_up = "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2";
    const char* black_to_move = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    // In the repetition case seven half-moves give five entries: the positions after Nf3 and after
    // Nf6 come up twice and get games = 2. Black wins, so the position after Nf6 also gets wins =
    // 2, while the one after Nf3 keeps wins = 0. In the 26 half-move case the last stored move is
    // 13... Bf8.
    const std::vector<GameCase> cases = {
        {"tags, move numbers, result", std::string(TAGS) + "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n",
         "e4 e5 Nf3 Nc6", WHITE},
        {"line ends CR LF", "[Event \"t\"]\r\n[Result \"1-0\"]\r\n\r\n1. e4 e5\r\n2. Nf3 Nc6 1-0\r\n",
         "e4 e5 Nf3 Nc6", WHITE},
        {"Result after other tags, tags after it",
         std::string(TAGS) + "[Result \"0-1\"]\n[ECO \"D00\"]\n[WhiteElo \"2000\"]\n\n1. d4 d5 0-1\n", "d4 d5", BLACK},
        {"comments and nested variations",
         "[Result \"1-0\"]\n\n1. e4 {best (by test} e5 (1... c5 2. Nf3 (2. c3 d5) d6) 2. Nf3 {a\nlong} Nc6 1-0\n",
         "e4 e5 Nf3 Nc6", WHITE},
        {"a parenthesis in a comment inside a variation",
         "[Result \"1-0\"]\n\n1. e4 (1. d4 {a smiley :) here} d5 (1... Nf6 {see (below}) 2. c4) e5 2. Nf3 1-0\n",
         "e4 e5 Nf3", WHITE},
        {"numbers glued to moves, black move numbers, annotations apart",
         "[Result \"1-0\"]\n\n1.e4 e5 2.Nf3 $1 2...Nc6 ! 3.Bb5 !? 1-0\n", "e4 e5 Nf3 Nc6 Bb5", WHITE},
        {"check and mate marks", "[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n", "f3 e5 g4 Qh4", BLACK},
        {"castling written with zeros",
         "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 5. d3 0-0 6. Bg5 1-0\n",
         "e4 e5 Nf3 Nc6 Bc4 Bc5 O-O Nf6 d3 O-O Bg5", WHITE},
        {"long castling written with zeros, with a check mark",
         "[Result \"0-1\"]\n\n1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. 0-0-0 0-0-0 6. e3 0-1\n",
         "d4 d5 Nc3 Nc6 Bf4 Bf5 Qd2 Qd7 O-O-O O-O-O e3", BLACK},
        {"an annotation glued to a move", "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3! Nc6 1-0\n", "e4 e5 Nf3 Nc6", WHITE},
        {"an illegal move ends the game", "[Result \"1-0\"]\n\n1. e4 e5 2. Ke3 Nc6 1-0\n", "e4 e5", WHITE},
        {"only the first 26 half-moves", "[Result \"1-0\"]\n\n" + opening_40,
         "e4 e5 Nf3 Nc6 Bb5 Nf6 d3 Bc5 Bxc6 dxc6 Nc3 O-O Be3 Bd6 Bg5 Qe7 h3 Re8 g4 Qe6 Nh4 Nd7 Nf5 Nc5 h4 Bf8", WHITE},
        {"repeated positions count twice", "[Result \"0-1\"]\n\n1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. e4 0-1\n",
         "Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 e4", BLACK},
        {"a game from a FEN tag", std::string("[Result \"1-0\"]\n[SetUp \"1\"]\n[FEN \"") + set_up + "\"]\n\n2. e4 d5 3. exd5 1-0\n",
         "e4 d5 exd5", WHITE, set_up},
        {"a FEN tag before the Result tag, Black to move",
         std::string("[SetUp \"1\"]\n[FEN \"") + black_to_move + "\"]\n[Result \"0-1\"]\n\n1... c5 2. Nf3 d6 0-1\n",
         "c5 Nf3 d6", BLACK, black_to_move},
    };
    for (const GameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts the case with an empty book. Without this the positions of earlier cases would
        // count as known, and the return value would no longer equal the number of expected
        // entries.
        book_free(tree.root);
        tree.root = nullptr;
        // line_book collects its entries in a map ordered by key and book_entries walks the tree
        // in key order, so the two vectors can be compared directly.
        const std::vector<BookEntry> expected = line_book(c.stored, c.winner, c.fen);
        // Counts distinct positions, not half-moves: the repetition case replays seven half-moves
        // and returns 5.
        EXPECT_EQ(import(c.pgn), int(expected.size()));
        EXPECT_EQ(book_entries(tree.root), expected);
        EXPECT_EQ(stats.games, 1);
        EXPECT_EQ(stats.used, 1);
    }
}

TEST_F(PgnImport, CommandReportsProgressAndNewPositions) {
    scratch.dir().write("one.pgn", "[Event \"t\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n");
    auto chess = game_from_fen(INITIAL_FEN);
    testing::internal::CaptureStdout();
    cmd_readpgn(chess.get(), "one.pgn");
    const std::string text = testing::internal::GetCapturedStdout();
    // The bar is 50 characters wide: at 0% one '>' and 49 blanks, at 100% fifty '='. The carriage
    // return in front draws the next bar over the last one.
    const std::string bar0 = "\r  0% [>" + std::string(49, ' ') + "]";
    const std::string bar50 = "\r100% [" + std::string(50, '=') + "]";
    // Compares the text only up to the elapsed time, which differs from run to run; the regular
    // expression below covers the rest. With a single game the bar goes from 0% straight to 100%,
    // and the full bar is drawn twice.
    EXPECT_EQ(text.substr(0, text.find("PGN file read in")),
              "Creating a new opening book...\nReading PGN file one.pgn...\n" + bar0 + bar50 + bar50 + "\n");
    regex_t re;
    // REG_EXTENDED makes + a repeat sign. Without REG_NEWLINE, $ matches only at the end of the
    // whole text, so nothing may follow the last line. This is an ASSERT because regexec must not
    // run on an expression that failed to compile.
    ASSERT_EQ(regcomp(&re, "PGN file read in [0-9]+\\.[0-9][0-9] seconds\\.\n4 new positions were stored in the book\\.\n$",
                      REG_EXTENDED), 0);
    EXPECT_EQ(regexec(&re, text.c_str(), 0, nullptr, 0), 0) << text;
    regfree(&re);
    EXPECT_EQ(book_entries(chess->book), line_book("e4 e5 Nf3 Nc6", WHITE));
    // The command builds its book in chess->book, not in the fixture's tree, so the fixture's
    // clean-up does not reach it.
    book_free(chess->book);
}

TEST_F(PgnImport, SecondImportAddsNothingNewAndDoublesTheCounts) {
    const std::string game = "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n";
    EXPECT_EQ(import(game), 4);
    EXPECT_EQ(import(game), 0);
    std::vector<BookEntry> expected = line_book("e4 e5 Nf3 Nc6 ", WHITE);
    // For White's win the position after e4 goes from 1 game and 1 win to 2 and 2, and the one
    // after e5 from 1 and 0 to 2 and 0.
    for (BookEntry& e : expected) e.games *= 2, e.wins *= 2;
    EXPECT_EQ(book_entries(tree.root), expected);
    // BookSettings cleared this flag when the fixture was built, so it was the imports that set
    // it.
    EXPECT_TRUE(book_modified);
}

// The third game has Result "?" and no result word after its moves; it still counts as a game.
// With nothing to store, the tree stays a null pointer rather than an empty node.
TEST_F(PgnImport, DrawsAndUnfinishedGamesAddNothing) {
    EXPECT_EQ(import("[Result \"1/2-1/2\"]\n\n1. e4 e5 1/2-1/2\n\n"
                     "[Result \"*\"]\n\n1. d4 d5 *\n\n"
                     "[Result \"?\"]\n\n1. c4 c5\n"),
              0);
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_EQ(stats.games, 3);
    EXPECT_EQ(stats.decisive, 0);
}

TEST_F(PgnImport, GamesAreKeptApart) {
    struct Case {
        const char* what;
        std::string pgn;
        std::vector<std::pair<const char*, int>> games;  // stored line and winner of each game used
        // Compared with stats.games, which also counts games that store nothing, so it can be
        // larger than the size of games.
        int results;
    };
    // The comment pushes the line past 256 characters, the limit of the line reader. This one sits
    // in a drawn game that is skipped; long_won does the same inside a game whose moves must be
    // stored, with a move after the comment.
    const std::string long_line = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 {" + std::string(300, 'x') + "} 1/2-1/2";
    const std::string long_won = "1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 {" + std::string(300, 'y') + "} 4. e3 1-0";
    // In the second case two Result tags follow each other directly, so the first belongs to a
    // game without moves, and d4 d5 has to be credited to Black by the second tag. The cases end
    // with or contain a playable game, so a reader that loses its place shows up in the entries.
    const std::vector<Case> cases = {
        {"a game without moves does not take the next game's moves",
         "[Event \"A\"]\n[Result \"1-0\"]\n\n[Event \"B\"]\n[Result \"0-1\"]\n\n1. e4 e5 0-1\n", {{"e4 e5", BLACK}}, 2},
        {"a game without moves before a game that opens with its Result tag",
         "[Event \"A\"]\n[Result \"1-0\"]\n[Result \"0-1\"]\n[Event \"B\"]\n\n1. d4 d5 0-1\n", {{"d4 d5", BLACK}}, 2},
        {"a game without a result word ends at the next game's tags",
         "[Event \"A\"]\n[Result \"1-0\"]\n\n1. e4 e5\n[Event \"B\"]\n[Result \"0-1\"]\n\n1. d4 d5 0-1\n",
         {{"e4 e5", WHITE}, {"d4 d5", BLACK}}, 2},
        {"a long line in a skipped game is passed over",
         "[Result \"1/2-1/2\"]\n\n" + long_line + "\n\n[Result \"0-1\"]\n\n1. c4 e5 0-1\n", {{"c4 e5", BLACK}}, 2},
        {"a long line of moves is read",
         "[Result \"1-0\"]\n\n" + long_won + "\n\n[Result \"0-1\"]\n\n1. c4 e5 0-1\n",
         {{"d4 Nf6 c4 e6 Nc3 Bb4 e3", WHITE}, {"c4 e5", BLACK}}, 2},
        {"an unreadable FEN skips its game only",
         "[Result \"1-0\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8 w - - 0 1\"]\n\n1. e4 e5 1-0\n\n"
         "[Result \"0-1\"]\n\n1. d4 d5 0-1\n",
         {{"d4 d5", BLACK}}, 2},
        {"a FEN belongs to its own game only",
         "[Result \"1-0\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K3 w - - 0 1\"]\n\n1. Ra2 1-0\n\n[Result \"1-0\"]\n\n1. e4 1-0\n",
         {{"e4", WHITE}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        book_free(tree.root);
        tree.root = nullptr;
        // A later game's entry replaces an earlier one with the same key instead of adding to it.
        // That is right only while the games of one case reach no position in common, as here,
        // where they part at the first move.
        std::map<uint64_t, BookEntry> merged;
        for (auto& [line, winner] : c.games)
            for (const BookEntry& e : line_book(line, winner)) merged[e.key] = e;
        import(c.pgn);
        std::vector<BookEntry> entries = book_entries(tree.root);
        // Picked out by a piece of its description, so changing that text would send the case down
        // the other branch. It needs its own check because games holds lines played from the
        // initial position, and Ra2 starts from a set-up board.
        if (std::string(c.what).find("FEN belongs") != std::string::npos) {
            // The set-up game adds its one position too.
            ASSERT_EQ(entries.size(), 2u);
            // There is no pawn on the set-up board, so e4 could not be played if the first game's
            // FEN were carried over to the second.
            EXPECT_NE(book_find(tree.root, key_after("e4")), nullptr);
            EXPECT_NE(book_find(tree.root, key_after("Ra2", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1")), nullptr);
        } else {
            std::vector<BookEntry> expected;
            for (auto& [key, e] : merged) expected.push_back(e);
            EXPECT_EQ(entries, expected);
        }
        EXPECT_EQ(stats.games, c.results);
    }
}

// Two ways a game can end early: a null move ends it quietly, with cut at 0 and no log line, while
// an illegal move or a word that is no move adds 1 to stats.cut and is logged. The moves before
// that point stay in the book either way.
TEST_F(PgnImport, NullMovesAndUnreadableWordsEndTheirGame) {
    struct Case { const char* what; std::string pgn; std::vector<std::pair<const char*, int>> games; int cut; };
    // Appended to the single-game cases to show that reading picks up again at the next Result tag
    // after a game has been broken off.
    const std::string next = "\n[Result \"0-1\"]\n\n1. d4 d5 0-1\n";
    // The cases with cut 0 have to come first. This loop does not empty errlog.txt, so a line
    // logged by an earlier case could still be found by the check for "Illegal move".
    const std::vector<Case> cases = {
        {"a null move written --", "[Result \"1-0\"]\n\n1. e4 e5 2. -- Nc6 3. Nf3 1-0\n" + next, {{"e4 e5", WHITE}, {"d4 d5", BLACK}}, 0},
        {"a null move written Z0", "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Z0 3. Bc4 1-0\n" + next,
         {{"e4 e5 Nf3", WHITE}, {"d4 d5", BLACK}}, 0},
        {"a null move first", "[Result \"1-0\"]\n\n1. -- e5 2. Nf3 1-0\n" + next, {{"d4 d5", BLACK}}, 0},
        {"an illegal move", "[Result \"1-0\"]\n\n1. e4 e5 2. Ke3 Nc6 1-0\n" + next, {{"e4 e5", WHITE}, {"d4 d5", BLACK}}, 1},
        {"a word that is no move, in two games", "[Result \"1-0\"]\n\n1. e4 resigns 1-0\n\n[Result \"0-1\"]\n\n1. d4 d5 2. Qz9 0-1\n",
         {{"e4", WHITE}, {"d4 d5", BLACK}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        book_free(tree.root);
        tree.root = nullptr;
        std::map<uint64_t, BookEntry> merged;
        for (auto& [line, winner] : c.games)
            for (const BookEntry& e : line_book(line, winner)) merged[e.key] = e;
        std::vector<BookEntry> expected;
        for (auto& [key, e] : merged) expected.push_back(e);
        import(c.pgn);
        EXPECT_EQ(book_entries(tree.root), expected);
        EXPECT_EQ(stats.cut, c.cut);
        EXPECT_EQ(log().find("Illegal move") != std::string::npos, c.cut > 0) << log();
    }
}

// Words a looser reader took for other moves: without its piece letter a German or figurine
// move is a pawn move (Sf3 as f3), and a file that fits no move was passed over (exd5 as cxd5).
TEST_F(PgnImport, WordsThatNameNoMoveOfTheirShapeCutTheGame) {
    // A null word means the game is read to its end. Otherwise it is the word that stops the game,
    // and both the expected cut count and the exact log line are derived from it.
    struct Case { const char* what; std::string moves; const char* stored; const char* word; };
    // In the castling case White's king stands on f1 with g1 empty, so Kg1 is legal; O-O must not
    // be taken for that step. In the Nbd4 case only the f3 knight reaches d4, so ignoring the b
    // would play the wrong knight. The glued figurine case expects the word in the log without its
    // "2." prefix.
    const std::vector<Case> cases = {
        {"plain", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5", "e4 e5 Nf3 Nc6 Bc4 Bc5", nullptr},
        {"German letters", "1. e4 e5 2. Sf3 Sc6 3. Lc4 Lc5", "e4 e5", "Sf3"},
        {"figurines", "1. e4 e5 2. \u2658f3 \u265ec6 3. \u2657c4 \u265dc5", "e4 e5", "\u2658f3"},
        {"figurines glued to the move number", "1.e4 e5 2.\u2658f3 \u265ec6", "e4 e5", "\u2658f3"},
        {"Cyrillic letters", "1. e4 e5 2. \u041af3 \u041ac6 3. \u0421c4", "e4 e5", "\u041af3"},
        {"an e-pawn capture that only the c-pawn can make", "1. c4 d5 2. exd5 Qxd5", "c4 d5", "exd5"},
        {"a knight named by a file it is not on", "1. Nf3 e5 2. Nbd4 exd4", "Nf3 e5", "Nbd4"},
        {"a capture mark on a quiet move", "1. Nf3 e5 2. Nxd4 exd4", "Nf3 e5", "Nxd4"},
        {"a king step as castling", "1. e4 e5 2. Nf3 Nf6 3. Be2 Be7 4. Kf1 Kf8 5. O-O",
         "e4 e5 Nf3 Nf6 Be2 Be7 Kf1 Kf8", "O-O"},
        // Other signs are passed over as before.
        {"an ellipsis and evaluation signs", "1. e4 e5 2. Nf3 \u00b1 2\u2026Nc6 \u221e 3. Bc4", "e4 e5 Nf3 Nc6 Bc4",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        book_free(tree.root);
        tree.root = nullptr;
        // The log is compared as a whole below, so a line from an earlier case would make this one
        // fail. Without a log file there is nothing to clear.
        if (scratch.dir().exists("errlog.txt")) scratch.dir().write("errlog.txt", "");
        import("[Result \"1-0\"]\n\n" + c.moves + " 1-0\n");
        EXPECT_EQ(book_entries(tree.root), line_book(c.stored, WHITE));
        EXPECT_EQ(stats.cut, c.word ? 1 : 0);
        EXPECT_EQ(log(), c.word ? "Illegal move in games.pgn: " + std::string(c.word) + ", line: 3\n" : "");
    }
}

// "[Name \"value" padded with x to a line of `length` characters.
std::string tag_line(const std::string& name, const std::string& value, size_t length) {
    // For Result and 1-0 this is 12 characters long: the bracket, six letters, a blank, the quote
    // and three characters of value.
    std::string line = "[" + name + " \"" + value;
    // The 2 stands for the closing quote and bracket: a length of 300 gives 300 - 12 - 2 = 286
    // x's. The length must be at least line.size() + 2, or the unsigned subtraction wraps round to
    // a huge count.
    return line + std::string(length - line.size() - 2, 'x') + "\"]";
}

// The limit lies between 254 and 255 characters: 254 plus a newline and a closing NUL make 256. A
// tag line over it is dropped whole with a message on stderr, whereas a long line of moves is read
// without one.
TEST_F(PgnImport, LongTagLinesAreDroppedAndLongMoveLinesRead) {
    struct Case { const char* what; std::string pgn; std::vector<std::pair<const char*, int>> games; int dropped; };
    const char* set_up = "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2";
    // Its moves are legal from the initial position too: replayed from there they would mislead.
    const std::string fen = "[FEN \"" + std::string(set_up) + std::string(300, ' ') + "\"]\n";
    const std::string next = "\n[Event \"B\"]\n[Result \"0-1\"]\n\n1. d4 d5 0-1\n";
    const std::string won_game = "[Event \"A\"]\n" + tag_line("Result", "1-0", 300) + "\n\n1. e4 e5 1-0\n" + next;
    // Without its Result tag a game has no winner and stores nothing; without its FEN tag it is
    // skipped, whichever of the two tags comes first. A dropped Result tag after moves still
    // closes their game, so e4 e5 keeps White's win and c4 c5, whose result was lost, stays out.
    // At 254 characters the value is "1-0" followed by x's and still counts as a White win.
    const std::vector<Case> cases = {
        {"a Result tag line of 300 characters", won_game, {{"d4 d5", BLACK}}, 1},
        {"a Result tag line of 255 characters", "[Event \"A\"]\n" + tag_line("Result", "1-0", 255) + "\n\n1. e4 e5 1-0\n" + next,
         {{"d4 d5", BLACK}}, 1},
        {"a Result tag line of 254 characters", "[Event \"A\"]\n" + tag_line("Result", "1-0", 254) + "\n\n1. e4 e5 1-0\n" + next,
         {{"e4 e5", WHITE}, {"d4 d5", BLACK}}, 0},
        {"a long Result tag line after moves ends their game",
         "[Result \"1-0\"]\n\n1. e4 e5\n" + tag_line("Result", "0-1", 300) + "\n\n1. c4 c5 0-1\n" + next,
         {{"e4 e5", WHITE}, {"d4 d5", BLACK}}, 1},
        {"a long FEN tag line before the Result tag", "[Event \"A\"]\n" + fen + "[Result \"1-0\"]\n\n2. e4 d5 1-0\n" + next,
         {{"d4 d5", BLACK}}, 1},
        {"a long FEN tag line after the Result tag", "[Event \"A\"]\n[Result \"1-0\"]\n" + fen + "\n2. e4 d5 1-0\n" + next,
         {{"d4 d5", BLACK}}, 1},
        {"a long line of moves", "[Result \"1-0\"]\n\n1. e4 {" + std::string(300, 'x') + "} e5!? 2. Nf3 Nc6 3. Bb5 a6 1-0\n" + next,
         {{"e4 e5 Nf3 Nc6 Bb5 a6", WHITE}, {"d4 d5", BLACK}}, 0},
    };
    std::string message;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        book_free(tree.root);
        tree.root = nullptr;
        std::map<uint64_t, BookEntry> merged;
        for (auto& [line, winner] : c.games)
            for (const BookEntry& e : line_book(line, winner)) merged[e.key] = e;
        std::vector<BookEntry> expected;
        for (auto& [key, e] : merged) expected.push_back(e);
        import(c.pgn);
        EXPECT_EQ(book_entries(tree.root), expected);
        // One message per dropped line, compared exactly, so the long move line must leave stderr
        // empty.
        std::string messages;
        for (int i = 0; i < c.dropped; i++) messages += "fgetline: Input too long (max 256 characters)\n";
        EXPECT_EQ(err, messages);
        // A dropped tag line is neither a cut game nor an entry in errlog.txt; the message on
        // stderr is its only trace.
        EXPECT_EQ(stats.cut, 0);
        EXPECT_EQ(log(), "");
    }
}

TEST_F(PgnImport, TruncatedAndBrokenTextEndsCleanly) {
    struct Case { const char* what; std::string pgn; const char* stored; };
    // The NUL case passes a length because construction from a plain literal would stop at the
    // NUL. Its 27 characters end after "e5 ", so the closing 0-1 is left out and the winner comes
    // from the tag alone. Cases with an empty stored line expect no entries and a return value of
    // 0.
    const std::vector<Case> cases = {
        {"an unclosed comment runs to the end", "[Result \"1-0\"]\n\n1. e4 { no end\n2. Nf3 Nc6 1-0\n", "e4"},
        {"an unclosed variation runs to the end", "[Result \"1-0\"]\n\n1. e4 e5 (1... c5 ((\n", "e4 e5"},
        {"a bare bracket at the end", "[Result \"1-0\"]\n\n1. e4 [", "e4"},
        {"zeros cut at the end", "[Result \"1-0\"]\n\n1. e4 e5 0-", "e4 e5"},
        {"castling zeros cut at the end", "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0-",
         "e4 e5 Nf3 Nc6 Bc4 Bc5 O-O"},
        {"a Result tag without a value", "[Result]\n\n1. e4 1-0\n", ""},
        {"a tag line without an end", "[Result \"1-0\"", ""},
        {"a FEN tag without quotes", "[Result \"1-0\"]\n[FEN]\n\n1. e4 1-0\n", ""},
        {"bytes that are no text", std::string("[Result \"0-1\"]\n\n1. e4 \xff\xfe\x01\x80 e5 0-1\n"), "e4 e5"},
        {"a NUL inside the move text", std::string("[Result \"0-1\"]\n\n1. e4 \0 e5 0-1\n", 27), "e4 e5"},
        {"a word longer than a buffer", "[Result \"1-0\"]\n\n1. e4 " + std::string(1000, 'Q') + " e5 1-0\n", "e4"},
        {"an empty file", "", ""},
        {"a tag line longer than a buffer after the moves",
         "[Result \"1-0\"]\n\n1. e4 e5\n[Annotator \"" + std::string(300, 'x') + "\"]\n", "e4 e5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        book_free(tree.root);
        tree.root = nullptr;
        // The winner is read off the text: "0-1" anywhere in it means Black. A case won by White
        // must therefore not contain these three characters, not even in a comment.
        const std::vector<BookEntry> expected = line_book(c.stored, c.pgn.find("0-1") != std::string::npos ? BLACK : WHITE);
        EXPECT_EQ(import(c.pgn), int(expected.size()));
        EXPECT_EQ(book_entries(tree.root), expected);
    }
}

TEST_F(PgnImport, IllegalMovesAndBadFensAreLoggedWithTheirLine) {
    import("[Result \"1-0\"]\n\n1. e4 e5\n2. Ke3 Nc6 1-0\n\n[Result \"1-0\"]\n[FEN \"8/8 w - - 0 1\"]\n\n1. e4 1-0\n");
    EXPECT_EQ(log(),
              "Illegal move in games.pgn: Ke3, line: 4\n"
              "Invalid FEN string in games.pgn: 8/8 w - - 0 1, line: 9\n");
    EXPECT_EQ(book_entries(tree.root), line_book("e4 e5", WHITE));
}

// The book file already holds the position after e4, so only the one after e5 is new and the
// import returns 1; had the file not been loaded, it would be 2. The loaded counts of 7 games and
// 3 wins become 8 and 4.
TEST_F(PgnImport, ModeSwitchesToMemoryAndTheBookFileIsLoadedFirst) {
    settings.book_mode = BOOK_DISK;
    scratch.dir().write("book.bin", book_bytes({{key_after("e4"), 7, 3}}));
    EXPECT_EQ(import("[Result \"1-0\"]\n\n1. e4 e5 1-0\n"), 1);
    EXPECT_EQ(settings.book_mode, BOOK_MEM);
    // The first carriage return belongs to the progress bar, so this takes the messages printed
    // before it and fixes their order: mode change, loading, reading.
    EXPECT_EQ(out.substr(0, out.find('\r')),
              "Changed book mode to \"book in memory\"\nLoading opening book to memory...\nReading PGN file games.pgn...\n");
    EXPECT_EQ(book_find(tree.root, key_after("e4"))->games, 8);
    EXPECT_EQ(book_find(tree.root, key_after("e4"))->wins, 4);
}

// pgn_read returns -1 and prints nothing on stdout, not even the line about reading the file. The
// command must not pass that -1 on: it reports 0 new positions.
TEST_F(PgnImport, MissingFileIsReported) {
    EXPECT_EQ(import_file("missing.pgn"), -1);
    EXPECT_EQ(err, "Can't open PGN file missing.pgn: does not exist\n");
    EXPECT_EQ(out, "");
    auto chess = game_from_fen(INITIAL_FEN);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    cmd_readpgn(chess.get(), "missing.pgn");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("\n0 new positions were stored in the book.\n"), std::string::npos);
    testing::internal::GetCapturedStderr();
}

// a.pgn gives two positions and bb.pgn three, which makes the 5 in the report. The blank line and
// the two-character name xy are passed over although a file xy exists; its c4 would be a sixth
// position. The missing file comes before bb.pgn to show that the list goes on after an error.
TEST_F(PgnImport, ListImportsEveryNamedFile) {
    scratch.dir().write("a.pgn", "[Result \"1-0\"]\n\n1. e4 e5 1-0\n");
    scratch.dir().write("bb.pgn", "[Result \"0-1\"]\n\n1. d4 d5 2. c4 0-1\n");
    scratch.dir().write("xy", "[Result \"0-1\"]\n\n1. c4 0-1\n");
    scratch.dir().write("list.txt", "a.pgn\n\nxy\nmissing.pgn\nbb.pgn\n");
    auto chess = game_from_fen(INITIAL_FEN);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    cmd_readpgnlist(chess.get(), "list.txt");
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open PGN file missing.pgn: does not exist\n");
    EXPECT_NE(text.find("Reading PGN file a.pgn...\n"), std::string::npos);
    EXPECT_NE(text.find("Reading PGN file bb.pgn...\n"), std::string::npos);
    EXPECT_EQ(text.find("Reading PGN file xy...\n"), std::string::npos);
    EXPECT_NE(text.find("PGN file(s) read in "), std::string::npos);
    EXPECT_NE(text.find(" seconds.\n5 new positions were stored in the book.\n"), std::string::npos);
    EXPECT_EQ(book_entries(chess->book).size(), 5u);
    book_free(chess->book);
    // chess is handed to a command again below, so it must not keep a pointer to the freed tree.
    chess->book = nullptr;

    testing::internal::CaptureStderr();
    cmd_readpgnlist(chess.get(), "nolist.txt");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open file nolist.txt: does not exist\n");
}

// Sum of games over the tree: one per half-move replayed, as no counter is near its limit.
int total_games(const BookNode* tree) {
    int sum = 0;
    for (const BookEntry& e : book_entries(tree)) sum += e.games;
    return sum;
}

// FNV-1a of a book file's bytes.
uint64_t book_hash(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325;
    // The bytes are taken as unsigned char so that values from 0x80 up are not sign-extended
    // before the XOR. The product wraps modulo 2^64, which is well defined for uint64_t.
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3;
    return h;
}

TEST_F(PgnImport, RealCollectionsImport) {
    const std::string dir = std::string(BRINDLE_DATA_DIR) + "/pgn/";
    // Half-moves replayed agree with a plain count of the move words of each decisive game. The
    // hash is that of the book file an import with a looser SAN reader made: reading the words
    // more strictly changed no move of these collections.
    struct Case { const char* file; int games, decisive, used, plies, positions; uint64_t hash; };
    // The hash of no bytes at all, the start value of book_hash; it is expected where a collection
    // has no decisive game.
    const uint64_t EMPTY = 0xcbf29ce484222325;
    // At most 26 half-moves are replayed per game, so plies is at most 26 times used: 272 × 26 =
    // 7072 for the engine games, while the 166 games of the first file give 4310 instead of 4316
    // because some are shorter. Positions falls below plies where a position recurs, as with 77
    // against 78. The two annotated files share a hash, so their annotations must not affect the
    // book.
    const std::vector<Case> cases = {
        {"twic-2020-232-games.pgn", 232, 166, 166, 4310, 3306, 0x7cca545e80bd5c2f},
        {"lichess-2012-32-games.pgn", 32, 31, 31, 790, 710, 0x4a916b2ed5b0871a},
        {"engine-games.pgn", 280, 272, 272, 7072, 6940, 0xbd9852479857f9e8},
        {"annotated-lichess-studies.pgn", 209, 0, 0, 0, 0, EMPTY},
        {"annotated.pgn", 3, 3, 3, 38, 38, 0x7bc875af9c8ef77f},
        {"annotated_plain.pgn", 3, 3, 3, 38, 38, 0x7bc875af9c8ef77f},
        {"edge-cases/utf8-bom.pgn", 2, 0, 0, 0, 0, EMPTY},
        {"edge-cases/kasparov-deep-blue-1997.pgn", 6, 3, 3, 78, 77, 0xf0883022438b806},
        {"edge-cases/xboard-gui-4-games.pgn", 4, 4, 4, 104, 104, 0x7333b0a6c4698e36},
        {"edge-cases/anastasian-lewis.pgn", 1, 1, 1, 26, 26, 0xd53a599885795e84},
        {"edge-cases/chessbase-empty-line.pgn", 1, 1, 1, 26, 26, 0x76fe36b222f47523},
        {"edge-cases/molinari-bordais-1979.pgn", 1, 1, 1, 10, 10, 0x389b315de544c44c},
        {"edge-cases/stockfish-learning.pgn", 1, 1, 1, 26, 24, 0xc7902115f8fde01e},
        {"edge-cases/nepomniachtchi-liren-game1.pgn", 1, 0, 0, 0, 0, EMPTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        book_free(tree.root);
        tree.root = nullptr;
        const std::string path = dir + c.file;
        int n = import_file(path.c_str());
        EXPECT_EQ(stats.games, c.games);
        EXPECT_EQ(stats.decisive, c.decisive);
        EXPECT_EQ(stats.used, c.used);
        EXPECT_EQ(stats.plies, c.plies);
        EXPECT_EQ(n, c.positions);
        // The tree was empty before the import, so the new positions are also the whole book.
        EXPECT_EQ(int(book_entries(tree.root).size()), n);
        EXPECT_EQ(total_games(tree.root), stats.plies);
        EXPECT_TRUE(avl_is_ok(tree.root));
        EXPECT_EQ(stats.cut, 0);
        // Written in key order, so the hash depends on the entries and not on the shape the tree
        // took while they were inserted.
        const std::string bytes = book_bytes(book_entries(tree.root));
        EXPECT_EQ(book_hash(bytes), c.hash) << std::hex << book_hash(bytes);
    }
    // The clean collections replay without a single illegal move.
    EXPECT_EQ(log().find("Illegal move in " + dir + "twic"), std::string::npos) << log();
    EXPECT_EQ(log().find("Illegal move in " + dir + "lichess"), std::string::npos) << log();
    EXPECT_EQ(log().find("Illegal move in " + dir + "engine"), std::string::npos) << log();
}

}  // namespace
