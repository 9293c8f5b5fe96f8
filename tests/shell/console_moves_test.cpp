/*
 * Types moves at the console of a running engine and checks what is played, refused or logged.
 * Accepted words are followed through the board that is printed and on to the engine's own answer,
 * which need only be legal. Refused words are compared with the exact output, so a board printed
 * after one of them fails the test. The last two tests play whole sequences, one up to a mate and
 * one into the game log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "support/engine_process.h"
#include "xboard/gui_support.h"

namespace {

// The positions are chosen for the words typed in them. In TWO_KNIGHTS both b1 and f3 reach d2,
// but just f3 reaches d4. In PROMOTION the e7 pawn can advance or take on f8. In PROMOTION_CHECK
// the king stands on a4, on the diagonal of a new queen on e8.
const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const SCANDINAVIAN = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
const char* const CASTLES = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
const char* const TWO_KNIGHTS = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";
const char* const PROMOTION = "5r2/4P3/8/k7/p7/8/8/4K3 w - - 0 1";
const char* const PROMOTION_CHECK = "8/4P3/8/8/k7/p7/8/4K3 w - - 0 1";

// The position after the move is a full FEN, so castling rights, the en passant square and both
// move counters are checked along with the pieces. After e4 it names e3.
struct PlayedCase {
    const char* fen;
    const char* word;
    const char* fen_after;
};

// The engine plays the other side: the typed move is played, the board shown, and it answers.
TEST(ConsoleMoves, SanAndCoordinatesArePlayedAndAnswered) {
    const std::vector<PlayedCase> cases = {
        {START, "Nf3", "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"},
        {START, "e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {START, "g1f3", "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"},
        {SCANDINAVIAN, "exd5", "rnbqkbnr/ppp1pppp/8/3P4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2"},
        {SCANDINAVIAN, "Bb5+", "rnbqkbnr/ppp1pppp/8/1B1p4/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 2"},
        {CASTLES, "O-O", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 b kq - 0 1"},
        {CASTLES, "O-O-O", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/2KR3R b kq - 0 1"},
        // Two knights reach d2: the text must name the one.
        {TWO_KNIGHTS, "Nbd2", "4k3/8/8/8/8/5N2/3N4/4K3 b - - 1 1"},
        {PROMOTION, "e8=Q", "4Qr2/8/8/k7/p7/8/8/4K3 b - - 0 1"},
        {PROMOTION, "e8N", "4Nr2/8/8/k7/p7/8/8/4K3 b - - 0 1"},
        {PROMOTION, "exf8=R", "5R2/8/8/k7/p7/8/8/4K3 b - - 0 1"},
        {PROMOTION, "exf8Q", "5Q2/8/8/k7/p7/8/8/4K3 b - - 0 1"},
        {PROMOTION_CHECK, "e8Q+", "4Q3/8/8/8/k7/p7/8/4K3 b - - 0 1"},
    };
    for (const PlayedCase& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.word);
        ScratchDir dir;
        EngineProcess engine(dir.path());
        // "playother" gives the engine the side not to move, so it waits for the typed move and
        // answers it. "sd 2" keeps that answer's search short.
        engine.send(std::string("sd 2\nsetboard ") + c.fen + "\nplayother\n" + c.word + "\n");
        const std::string played = engine.read_until(std::string("Fen: ") + c.fen_after + "\n");
        ASSERT_NE(played, "") << engine.all_out();
        EXPECT_EQ(played.find("Illegal"), std::string::npos) << played;
        // What follows "move " up to the line end is the engine's reply; the check below drops the
        // line end.
        const std::string head = engine.read_until("move ");
        ASSERT_NE(head, "") << engine.all_out();
        const std::string reply = engine.read_until("\n");
        EXPECT_TRUE(legal_in(c.fen_after, reply.substr(0, reply.size() - 1))) << reply;
        engine.send("quit\n");
        EXPECT_EQ(engine.wait().status, 0);
    }
}

// The reply depends on the word's shape: one shaped like a move is "Illegal move", another is an
// unknown command. So "O-O" with letters is illegal at the start, and "0-0" with zeros is unknown.
struct RefusedCase {
    const char* fen;
    const char* word;
    std::string reply;
};

// Nothing is played: no board follows the reply.
TEST(ConsoleMoves, WordsThatPlayNothing) {
    const std::vector<RefusedCase> cases = {
        {START, "Nf6", "Illegal move: Nf6\n"},
        {START, "O-O", "Illegal move: O-O\n"},
        {START, "e5", "Illegal move: e5\n"},
        {TWO_KNIGHTS, "Nd2", "Illegal move: Nd2\n"},    // two knights can go there
        {PROMOTION, "e8", "Illegal move: e8\n"},        // the pawn must promote
        {PROMOTION, "e7e8Q", "Illegal move: e7e8Q\n"},  // SAN shape, but no SAN move
        {START, "e2e5", "Illegal move: e2e5\n"},
        {START, "E2E4", "Error (unknown command): E2E4\n"},
        {START, "e2e4x", "Error (unknown command): e2e4x\n"},
        {START, "nf3", "Error (unknown command): nf3\n"},
        {START, "0-0", "Error (unknown command): 0-0\n"},
        {START, "Nf3x", "Error (unknown command): Nf3x\n"},
        // Everything the word gives must fit the one move of its piece to its square.
        {START, "Nxf3", "Illegal move: Nxf3\n"},
        {TWO_KNIGHTS, "Nbd4", "Illegal move: Nbd4\n"},
        {"4k3/8/8/3p4/2P5/8/4P3/4K3 w - - 0 1", "exd5", "Illegal move: exd5\n"},
        {"4k3/8/8/8/8/8/8/5K1R w - - 0 1", "O-O", "Illegal move: O-O\n"},
        {START, "Lc4", "Error (unknown command): Lc4\n"},
        {PROMOTION, "e7e8qq", "Error (unknown command): e7e8qq\n"},
        {PROMOTION, "e7e8qxyz", "Error (unknown command): e7e8qxyz\n"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.word);
        EngineResult r = run_engine(std::string("setboard ") + c.fen + "\n" + c.word + "\nquit\n");
        EXPECT_EQ(r.status, 0);
        // One prompt each for setboard, the word and quit; setboard itself prints nothing.
        EXPECT_EQ(after_startup(r.out), "White(1): White(1): " + c.reply + "White(1): ");
    }
}

// A mate typed in SAN ends the game; go then repeats the result, and moves of both kinds are
// refused.
TEST(ConsoleMoves, SanMateEndsTheGame) {
    EngineResult r = run_engine("force\nf3\ne5\ng4\nQh4#\ngo\na3\na2a3\nquit\n");
    EXPECT_EQ(r.status, 0);
    const std::string tail =
        "\n\nFen: rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3\n0-1 {Black mates}\n"
        "White(3): 0-1 {Black mates}\n"
        "White(3): Error (the game is over, move rejected)\n"
        "White(3): Error (the game is over, move rejected)\n"
        "White(3): ";
    // Keeps the subtraction below from wrapping around when the output is shorter than the
    // expected tail.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.out.find("Illegal"), std::string::npos);
}

TEST(ConsoleMoves, SanMovesGoToTheGameLog) {
    ScratchDir dir;
    dir.write("brindle.conf", "logfile = on\n");
    // The second Nf6 falls to White, whose knights can't reach f6, so it must leave no trace in
    // the log. The coordinate move e7e5 is logged in SAN, as e5.
    EngineResult r = run_engine_in(dir.path(), "force\nNf3\ne7e5\nNxe5\nNf6\nNf6\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("gamelog.txt"), "\n1. Nf3 e5\n2. Nxe5 Nf6");
}

}  // namespace
