// Chess960 through the built engine: xboard's variant fischerandom with XBoard's castling words,
// UCI_Chess960 with the king taking its rook, the game record and the importer.
#include <gtest/gtest.h>

#include <string>
#include "shell/text_match.h"
#include "uci/uci_support.h"
#include "xboard/gui_support.h"

namespace {

// O-O (the king stays on g1, the rook comes to f1) mates; nothing else does.
const char* const CASTLE_MATES = "4rkr1/4p1p1/8/8/2B5/8/8/6KR w HBhb - 0 1";
// Both sides may castle queen side only, king b1 and rook a1.
const char* const QUEEN_SIDE = "rk6/8/8/8/8/8/8/RK6 w Aa - 0 1";

// As XBoard 4.9 starts a Fischer random game: new, random, variant, force, setboard with Shredder
// letters; the engine castles as O-O and reads O-O-O and the king taking its rook.
TEST(Chess960Xboard, XboardsCastlingWordsBothWays) {
    GuiEngine gui;
    gui.engine.send(std::string("new\nrandom\nvariant fischerandom\nforce\nsetboard ") + CASTLE_MATES + "\nsd 3\ngo\n");
    EXPECT_EQ(gui.next_move(), "O-O");

    gui.engine.send(std::string("new\nvariant fischerandom\nforce\nsetboard ") + QUEEN_SIDE +
                    "\nO-O-O\nb8a8\nO-O-O\nO-O\n");
    // Each side castled once: a second castling, or a castling word for a side without a
    // right, names no move (and never a plain king step).
    EXPECT_EQ(gui.sync(1), "1-0 {White mates}\nIllegal move: O-O-O\nIllegal move: O-O\npong 1\n");

    // Without a setboard the game starts from the standard array, castling as in Chess960.
    gui.engine.send("new\nvariant fischerandom\nforce\ne2e4\ne7e5\ng1f3\nb8c6\nf1c4\ng8f6\ne1h1\nf8c5\nO-O\n");
    EXPECT_EQ(gui.sync(2), "Illegal move: O-O\npong 2\n");

    // new and variant normal are standard chess: no file letters, e1g1 castles, O-O is no
    // xboard word.
    gui.engine.send("new\nvariant atomic\nsetboard rk6/8/8/8/8/8/8/RK6 w Aa - 0 1\n");
    EXPECT_EQ(gui.sync(3), "Error (unsupported variant): atomic\nInvalid FEN string: rk6/8/8/8/8/8/8/RK6 w Aa - 0 1\n"
                           "tellusererror Illegal position\npong 3\n");
    gui.engine.send("variant fischerandom\nvariant normal\nforce\ne2e4\ne7e5\ng1f3\nb8c6\nf1c4\ng8f6\ne1h1\ne1g1\nO-O\n");
    EXPECT_EQ(gui.sync(4), "Illegal move: e1h1\nError (unknown command): O-O\npong 4\n");
    gui.engine.send("quit\n");
    EXPECT_EQ(gui.engine.wait(10000).status, 0);
}

// The record names the variant and its start; the importer passes the game by, counted as skipped.
TEST(Chess960Xboard, RecordNamesTheVariantAndReadpgnSkipsIt) {
    ScratchDir dir;
    dir.write("brindle.conf", "logfile = on\n");
    EngineResult r = run_engine_in(dir.path(), std::string("xboard\nprotover 2\nnew\nvariant fischerandom\nforce\n"
                                                           "setboard ") + QUEEN_SIDE +
                                                   "\nO-O-O\nb8a8\nresult 1-0\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string record = dir.read("games.pgn");
    EXPECT_NE(record.find("[Result \"1-0\"]\n[Variant \"Chess960\"]\n[SetUp \"1\"]\n"
                          "[FEN \"rk6/8/8/8/8/8/8/RK6 w Qq - 0 1\"]\n\n1. O-O-O O-O-O 1-0\n"),
              std::string::npos)
        << record;
    EngineResult next = run_engine_in(dir.path(), "readpgn games.pgn\n");
    EXPECT_NE(next.out.find("0 new positions were stored in the book.\n"
                            "1 game was skipped: its FEN could not be read, or it is no standard chess game.\n"),
              std::string::npos)
        << next.out;
    EXPECT_FALSE(dir.exists("book.bin"));
}

// At the console: a Chess960 game from setboard after variant fischerandom, castling by SAN.
TEST(Chess960Console, SetboardAfterVariantStartsAGame) {
    ScratchDir dir;
    EngineResult r = run_engine_in(dir.path(), std::string("variant fischerandom\nforce\nsetboard ") + QUEEN_SIDE +
                                                   "\nO-O-O\nprintboard\nperft 3\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Fen: rk6/8/8/8/8/8/8/2KR4 b q - 0 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Perft(3): "), std::string::npos) << r.out;
}

// UCI_Chess960: rook files in the FEN, the king taking its rook in and out, in bestmove and pv.
TEST(Chess960Uci, KingTakesRookInAndOut) {
    UciEngine uci;
    uci.send(std::string("position fen ") + CASTLE_MATES + "\n");
    EXPECT_EQ(uci.sync(), std::string("info string Invalid FEN string: ") + CASTLE_MATES + "\n");
    uci.send("setoption name UCI_Chess960 value true\nposition startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1\n");
    EXPECT_EQ(uci.sync(), "info string Illegal move: e1g1\n");
    uci.send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1\n");
    EXPECT_EQ(uci.sync(), "");
    uci.send(std::string("position fen ") + CASTLE_MATES + "\ngo depth 3\n");
    const std::string out = uci.until_bestmove();
    EXPECT_NE(out.find(" pv g1h1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("bestmove g1h1"), std::string::npos) << out;
    // Shredder letters in, X-FEN out from d: KQkq for the outermost rooks, a file for the inner
    // b1 rook; go perft names its castling (O-O-O) as the king taking that rook, and O-O through
    // the attacked g1 is no move.
    uci.send("position fen 1r2k1r1/8/8/8/8/8/8/RR2K2R w BHbg - 0 1\nd\ngo perft 1\n");
    const std::string shown = uci.engine->read_until("Nodes searched: 31\n\n");
    EXPECT_NE(shown.find("Fen: 1r2k1r1/8/8/8/8/8/8/RR2K2R w KBkq - 0 1\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("e1b1: 1\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("e1h1"), std::string::npos) << shown;
    // Off again: the standard forms, and a standard FEN reads as always.
    uci.send("setoption name UCI_Chess960 value false\nposition startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1\n");
    EXPECT_EQ(uci.sync(), "");
    EXPECT_EQ(uci.quit().status, 0);
}

}  // namespace
