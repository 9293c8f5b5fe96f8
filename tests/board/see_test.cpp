/*
 * Checks the value of an exchange of captures on one square, first by calling see() directly and
 * then through the engine's testsee command. The direct test loads each FEN into the fixture's
 * board, builds a move word from coordinate text and compares the value with a fixed sum. The
 * command test sends its lines to a single engine process and compares the whole transcript, which
 * also covers rejected FENs and illegal moves. A position must be loaded before its move word is
 * built, because the word takes its pieces from the board.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../support/engine_process.h"

#include "board/attacks.h"
#include "board/see.h"
#include "notation/notation.h"

namespace {

class See : public ::testing::Test {
protected:
    std::unique_ptr<Board> board = std::make_unique<Board>();
};

// A move word for coordinate text, filled from the board the way the generator would; the
// exchange needs no legality, so the word is built directly.
Move word(const Board* b, const char* text) {
    int from = sq_from_str(text), to = sq_from_str(text + 2);
    // Four-character text has its terminator at index 4, which leaves the promotion field 0.
    int prom = text[4] ? char_to_promotion(text[4]) : 0;
    int pc = b->mailbox[from], capt = b->mailbox[to], epsq = 0;
    // A pawn that changes file onto an empty square can only be capturing en passant, so the
    // captured piece has to be filled in by hand.
    if (pc == PAWN && file_of(from) != file_of(to) && !capt) {
        capt = PAWN;
        // Squares count from a8 = 0, so a rank towards White adds 8. For White's e5d6, to is 19
        // and epsq is 27, which is d5, where the captured pawn stands.
        epsq = to + (b->color == WHITE ? 8 : -8);
    }
    // Six bits for each square, then three each for the moving, captured and promotion pieces,
    // with the en-passant square on top from bit 21.
    return Move(from | to << 6 | pc << 12 | capt << 15 | prom << 18 | epsq << 21);
}

struct SeeCase {
    const char* what;
    const char* fen;
    const char* move;
    // Net gain for the side that moves, negative when the exchange loses material.
    int value;
};

TEST_F(See, ExchangeValues) {
    // The sums use pawn 70, knight 325, bishop 326, rook 500, queen 975 and king 10000; a
    // promotion adds 975 - 70 = 905. Either side may stop when going on would lose. Rxd8 with
    // doubled rooks gives 500 - 500 + 326 = 326. A rook taking a knight and then taken by a
    // promoting pawn gives 325 - (500 + 905), and retaking that queen brings it to -105.
    const SeeCase cases[] = {
        {"pawn takes an undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 325},
        {"queen takes a pawn defended by a pawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -905},
        {"second rook found through the first", "3r2k1/8/8/b7/3R4/3R4/8/6K1 w - - 0 1", "d4d8", 326},
        {"rook for rook without a second attacker", "3r2k1/8/8/b7/3R4/8/8/6K1 w - - 0 1", "d4d8", 0},
        {"king takes a defended pawn", "4k3/8/8/8/8/2p5/3p4/4K3 w - - 0 1", "e1d2", 70 - 10000},
        {"king takes an undefended pawn", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 70},
        {"the exchange ends when a king is taken", "4k3/8/8/8/8/2p5/3p4/3RK3 w - - 0 1", "e1d2", 70 - 10000},
        {"enemy slider behind the capturing piece", "4k3/8/8/3n4/2B5/1b6/8/4K3 w - - 0 1", "c4d5", -1},
        {"enemy king declines a defended recapture", "4k3/3p4/8/8/8/8/3Q4/3RK3 w - - 0 1", "d2d7", 70},
        {"enemy king recaptures an undefended queen", "4k3/3p4/8/8/8/8/3Q4/4K3 w - - 0 1", "d2d7", -905},
        {"capture-promotion of an undefended rook", "4k2r/6P1/8/8/8/8/8/4K3 w - - 0 1", "g7h8q", 500 + 905},
        {"capture-promotion recaptured by the king", "4kr2/6P1/8/8/8/8/8/4K3 w - - 0 1", "g7f8q", 430},
        {"recapturing pawn on its seventh counts as a queen", "k5N1/5P2/8/6r1/8/8/8/K7 b - - 0 1", "g5g8", 325 - 1405},
        {"the promoted recapturer is taken as a queen", "6Nk/5P2/8/6r1/8/8/8/K7 b - - 0 1", "g5g8", -105},
        {"black pawn recaptures onto the first rank", "k7/8/8/3R4/8/8/2p5/3n2K1 w - - 0 1", "d5d1", 325 - 1405},
        {"en passant with the file opened behind the pawn", "3rk3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 70},
        {"en passant without the rook behind", "3rk3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
        {"quiet move to an unattacked square", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", 0},
        {"black captures with a knight", "4k3/8/2n5/8/3P4/8/8/4K3 b - - 0 1", "c6d4", 70},
        // The pushed pawn does not defend its new square.
        {"push onto a file a rook attacks", "4r1k1/8/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", -70},
        {"push defended by a pawn beside it", "4r1k1/8/8/8/3PP3/8/8/4K3 w - - 0 1", "e4e5", 0},
        {"promotion push next to a rook", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", -70},
        {"promotion push nobody attacks", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 905},
    };
    for (const SeeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fatal on failure, since the move word and the exchange would otherwise be computed from
        // a position that was not loaded.
        ASSERT_EQ(fen_to_board(board.get(), c.fen), 0);
        EXPECT_EQ(see(board.get(), word(board.get(), c.move), board->color), c.value);
    }
}

struct TestSeeCase {
    std::string line;
    std::string output;
};

// The console command over a pipe: the move word first, the FEN after it, a board of its own.
TEST(TestSeeCommand, PrintsBoardMoveAndValue) {
    using namespace std::string_literals;
    const std::string empty_row = "\n. . . . . . . .";
    // The s suffix keeps the zero byte printed where there is no captured or promotion piece; a
    // plain literal would be cut off there.
    const TestSeeCase cases[] = {
        {"testsee Rxd8 3r2k1/8/8/b7/3R4/3R4/8/6K1 w - - 0 1",
         "\n. . . r . . k ." + empty_row + empty_row + "\nb . . . . . . .\n. . . R . . . ."
         "\n. . . R . . . ." + empty_row + "\n. . . . . . K .\n\n"
         "Fen: 3r2k1/8/8/b7/3R4/3R4/8/6K1 w - - 0 1\n"
         "Move: d4d8\nMoving piece: R\nCaptured piece: R\nFrom square: 35\nTo square: 3\n"
         "Promotion: \0\n"s
         "\nSEE: 326\n"},
        {"testsee Kd2 4k3/8/8/8/8/8/8/4K3 w - - 0 1",
         "\n. . . . k . . ." + empty_row + empty_row + empty_row + empty_row + empty_row + empty_row +
         "\n. . . . K . . .\n\nFen: 4k3/8/8/8/8/8/8/4K3 w - - 0 1\n"
         "Move: e1d2\nMoving piece: K\nCaptured piece: \0\nFrom square: 60\nTo square: 51\n"
         "Promotion: \0\n"s
         "\nSEE: 0\n"},
        {"testsee gxh8=Q+ 4k2r/6P1/8/8/8/8/8/4K3 w - - 0 1",
         "\n. . . . k . . r\n. . . . . . P ." + empty_row + empty_row + empty_row + empty_row +
         empty_row + "\n. . . . K . . .\n\nFen: 4k2r/6P1/8/8/8/8/8/4K3 w - - 0 1\n"
         "Move: g7h8q\nMoving piece: P\nCaptured piece: R\nFrom square: 14\nTo square: 7\n"
         "Promotion: Q\n\nSEE: 1405\n"},
        {"testsee", "Invalid FEN string: \n"},
        {"testsee Rxd8", "Invalid FEN string: \n"},
        {"testsee e4 8/8/8/8/8/8/8/8 w - - 0 1", "Invalid FEN string: 8/8/8/8/8/8/8/8 w - - 0 1\n"},
        {"testsee e4 not a fen", "Invalid FEN string: not a fen\n"},
        {"testsee Nf6 3r2k1/8/8/b7/3R4/3R4/8/6K1 w - - 0 1", "Illegal move: Nf6\n"},
        {"testsee Rd8 3r2k1/8/8/b7/3R4/3R4/8/6K1 b - - 0 1", "Illegal move: Rd8\n"},
    };
    std::string input, want;
    for (const TestSeeCase& c : cases) {
        input += c.line + "\n";
        // The prompt stays White(1) after every command, even the one whose FEN has Black to move.
        want += "White(1): " + c.output;
    }
    // The game position is untouched.
    EngineResult r = run_engine(input + "printkey\nquit\n");
    want += "White(1): Hash key: 10354470247196783110\nWhite(1): ";
    EXPECT_EQ(after_startup(r.out), want);
    EXPECT_EQ(r.status, 0);
}

}  // namespace
