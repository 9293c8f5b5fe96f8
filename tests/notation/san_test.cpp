/*
 * Checks the writing and reading of Standard Algebraic Notation (SAN), the shape test for SAN
 * words and the aborts on null arguments. The table tests load a position from FEN into the
 * fixture's board and name moves by coordinate text such as e2e4; the fixture looks that text up
 * among the generated moves, so results are compared as Move values. Another test plays random
 * games and demands that each generated move survives the way to text and back. A position must be
 * loaded before a lookup, because the lookup reads the current board.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "notation/notation.h"

namespace {

// Googletest builds a new fixture for each TEST_F, so no position carries over between tests. The
// cases inside one test share the board, and each loads its own FEN first.
class San : public ::testing::Test {
protected:
    // The generated move whose coordinate text is `text`, or NULLMOVE.
    Move find(const char* text) {
        // Comparing through move_to_str keeps the move encoding out of the tables. Promotions
        // carry their piece letter in the text, so e7f8q and e7f8n find different moves.
        MoveList list;
        gen_moves(board.get(), &list);
        for (int i = 0; i < list.count; i++) {
            char out[256];
            move_to_str(list.move[i], out);
            if (!strcmp(out, text)) return list.move[i];
        }
        // A mistyped table entry also ends here. Callers therefore check for NULLMOVE separately,
        // or the typo would pass for a refused word.
        return NULLMOVE;
    }

    std::unique_ptr<Board> board = std::make_unique<Board>();
};

// The tests that read SAN swap the two texts: coord then holds the word to read and san the
// coordinate text of the expected move, with nullptr for a word that must be refused.
struct SanCase {
    const char* fen;
    const char* coord;
    const char* san;
};

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Both knights reach d7, but only the one on f6 reaches g4, so Ng4 needs no origin.
const char* const TWO_KNIGHTS = "1n2k3/8/5n2/8/8/8/8/4K3 b - - 0 1";
// All three queens reach e1. The one on h4 shares its file with h1 and its rank with e4, so it
// needs both: Qh4e1. For e4 the file is enough, for h1 the rank.
const char* const THREE_QUEENS = "8/2k5/8/8/4Q2Q/8/K7/7Q w - - 0 1";
// The rook on e8 pins the e2 knight to its king. Only b1c3 is legal, so the text is Nc3 and not
// Nbc3.
const char* const PINNED_KNIGHT = "k3r3/8/8/8/8/8/4N3/1N2K3 w - - 0 1";
const char* const EN_PASSANT = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
// The rook on f8 is both target and shield: capturing it with a queen or rook mates the boxed-in
// king on h8, while e8=Q leaves it in between and gives no check.
const char* const MATE_BY_PROMOTION = "5r1k/4P1pp/8/8/8/8/8/4K3 w - - 0 1";
// No promotion on e8 checks the king on a5, so the right words carry no mark and e8=Q+ must be
// refused.
const char* const QUIET_PROMOTION = "8/4P3/8/k7/8/8/8/4K3 w - - 0 1";
const char* const CASTLES = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";

// Compares the written text exactly, so a superfluous origin letter or a missing check mark fails
// as well. Two rooks on one file show the choice of origin: from a1 and a3 to a2 the file would
// not tell them apart, hence R1a2.
TEST_F(San, MoveToSan) {
    const SanCase cases[] = {
        {START, "e2e4", "e4"},
        {START, "g1f3", "Nf3"},
        {TWO_KNIGHTS, "b8d7", "Nbd7"},
        {TWO_KNIGHTS, "f6d7", "Nfd7"},
        {TWO_KNIGHTS, "f6g4", "Ng4"},
        {"4k3/8/8/8/8/R7/8/R3K3 w - - 0 1", "a1a2", "R1a2"},
        {"4k3/8/8/8/8/R7/n7/R3K3 w - - 0 1", "a3a2", "R3xa2"},
        {THREE_QUEENS, "h4e1", "Qh4e1"},
        {THREE_QUEENS, "e4e1", "Qee1"},
        {THREE_QUEENS, "h1e1", "Q1e1"},
        {PINNED_KNIGHT, "b1c3", "Nc3"},
        {"k7/8/8/8/8/8/4N3/1N2K3 w - - 0 1", "b1c3", "Nbc3"},
        {EN_PASSANT, "e5d6", "exd6"},
        {MATE_BY_PROMOTION, "e7f8q", "exf8=Q#"},
        {MATE_BY_PROMOTION, "e7f8r", "exf8=R#"},
        {MATE_BY_PROMOTION, "e7f8n", "exf8=N"},
        {MATE_BY_PROMOTION, "e7e8q", "e8=Q"},
        {"4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1", "b2a1n", "bxa1=N"},
        {"4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1", "b2b1q", "b1=Q+"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", "O-O-O"},
        {CASTLES, "e1e2", "Ke2"},
        {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1d2", "Kxd2"},
        {"4k3/8/8/8/8/2B5/8/4K3 w - - 0 1", "c3f6", "Bf6"},
        {"7k/6pp/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", "Ra8#"},
        {"7k/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", "Ra8+"},
    };
    for (const SanCase& c : cases) {
        // One loop runs the whole table, so a failure message needs the position and the word to
        // show which case it belongs to.
        SCOPED_TRACE(std::string(c.fen) + " " + c.coord);
        ASSERT_EQ(fen_to_board(board.get(), c.fen), 0);
        Move move = find(c.coord);
        // Stops before NULLMOVE can reach move_to_san, which aborts the process on it.
        ASSERT_NE(move, NULLMOVE);
        char text[256];
        move_to_san(text, board.get(), move);
        EXPECT_STREQ(text, c.san);
    }
}

// Reads words with varying strictness. A lone candidate is taken with a wrong check mark, as in
// Nf3+, and castling ignores the mark too. Among several candidates, and for promotions, the text
// must equal the written form: Nb8d7 is refused where Nbd7 is right, and exf8=Q is refused because
// the move mates.
TEST_F(San, SanToMove) {
    const SanCase cases[] = {
        {START, "e4", "e2e4"},
        {START, "Pe4", "e2e4"},
        {START, "Nf3", "g1f3"},
        // One candidate: taken whatever its check mark.
        {START, "Ng1f3", "g1f3"},
        {START, "Nf3+", "g1f3"},
        {START, "e5", nullptr},
        {START, "Ke2", nullptr},
        {START, "O-O", nullptr},
        {START, "0-0", nullptr},
        {START, "N", nullptr},
        {START, "Nf9", nullptr},
        {START, "", nullptr},
        {START, "+", nullptr},
        {QUIET_PROMOTION, "e8=Q", "e7e8q"},
        {QUIET_PROMOTION, "e8=N", "e7e8n"},
        {QUIET_PROMOTION, "e8=R", "e7e8r"},
        {QUIET_PROMOTION, "e8=B", "e7e8b"},
        {QUIET_PROMOTION, "e8Q", nullptr},
        {QUIET_PROMOTION, "e8", nullptr},
        {QUIET_PROMOTION, "e8=Q+", nullptr},
        {MATE_BY_PROMOTION, "exf8=Q#", "e7f8q"},
        {MATE_BY_PROMOTION, "exf8=Q", nullptr},
        {TWO_KNIGHTS, "Nd7", nullptr},
        {TWO_KNIGHTS, "Nbd7", "b8d7"},
        {TWO_KNIGHTS, "Nfd7", "f6d7"},
        {TWO_KNIGHTS, "Nb8d7", nullptr},  // several candidates: the text must be exact
        {THREE_QUEENS, "Qh4e1", "h4e1"},
        {THREE_QUEENS, "Qee1", "e4e1"},
        {THREE_QUEENS, "Qe1", nullptr},
        {PINNED_KNIGHT, "Nc3", "b1c3"},
        {EN_PASSANT, "exd6", "e5d6"},
        // Asked for the double-stepped pawn's square, the en-passant capture is no candidate.
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", "e4", nullptr},
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", "Pe4", nullptr},
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", "fxe3", "f4e3"},
        {"4k3/8/8/3p4/3PPp2/8/8/4K3 b - e3 0 1", "fxe3", "f4e3"},
        {CASTLES, "O-O", "e1g1"},
        {CASTLES, "O-O-O", "e1c1"},
        {CASTLES, "O-O+", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "e8c8"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "O-O+", "e1g1"},
    };
    for (const SanCase& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.coord);
        ASSERT_EQ(fen_to_board(board.get(), c.fen), 0);
        Move move = san_to_move(board.get(), c.coord);
        if (!c.san) {
            EXPECT_EQ(move, NULLMOVE);
        } else {
            EXPECT_EQ(move, find(c.san));
            // Needed beside the comparison above: if the table's coordinate text matched no move,
            // both sides could be NULLMOVE and still be equal.
            EXPECT_NE(move, NULLMOVE);
        }
    }
}

// With one candidate for the piece and the square, everything else the word gives must still
// be true of it: the word is refused rather than read as another move.
TEST_F(San, EveryPartOfTheWordMustFitTheMove) {
    // The second pawn on e2 makes exd5 name a pawn that exists but cannot get to d5.
    const char* const C_PAWN_TAKES = "4k3/8/8/3p4/2P5/8/4P3/4K3 w - - 0 1";  // only cxd5 reaches d5
    // The knight on b1 is there for the wrong origins: Nbd4 and N1d4 point at a real knight that
    // cannot make the move.
    const char* const KNIGHTS = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";        // only Nf3 reaches d4
    const char* const KNIGHT_TAKES = "4k3/8/8/8/3p4/5N2/8/4K3 w - - 0 1";
    // The king steps from f1 to g1 beside its rook, without castling rights, so O-O must not be
    // read as that step.
    const char* const KING_BY_ROOK = "4k3/8/8/8/8/8/8/5K1R w - - 0 1";
    const SanCase cases[] = {
        // The first letter names a piece or a file: German and other letters are no pawn moves.
        {START, "Sf3", nullptr}, {START, "Lc4", nullptr}, {START, "Tb3", nullptr}, {START, "Dd3", nullptr},
        {START, "pe4", nullptr}, {START, "xe4", nullptr}, {START, "ie4", nullptr}, {START, "Ze4", nullptr},
        {START, "Pe4", "e2e4"}, {START, "e2e4", "e2e4"}, {START, "e2-e4", "e2e4"}, {START, "Ng1-f3", "g1f3"},
        {START, "N-f3", nullptr}, {START, "Nf-f3", nullptr}, {START, "Nf3=Q", nullptr}, {START, "Nf3!", nullptr},
        // A pawn's file is the one it names first.
        {C_PAWN_TAKES, "cxd5", "c4d5"}, {C_PAWN_TAKES, "cd5", "c4d5"}, {C_PAWN_TAKES, "c4xd5", "c4d5"},
        {C_PAWN_TAKES, "Pcxd5", "c4d5"}, {C_PAWN_TAKES, "exd5", nullptr}, {C_PAWN_TAKES, "d5", nullptr},
        {C_PAWN_TAKES, "Pxd5", nullptr}, {C_PAWN_TAKES, "xd5", nullptr}, {C_PAWN_TAKES, "c3xd5", nullptr},
        {C_PAWN_TAKES, "e4", "e2e4"}, {C_PAWN_TAKES, "exe4", nullptr}, {C_PAWN_TAKES, "c5", "c4c5"},
        // A piece's file and rank are those of its square; a capture mark needs a capture.
        {KNIGHTS, "Nd4", "f3d4"}, {KNIGHTS, "Nfd4", "f3d4"}, {KNIGHTS, "N3d4", "f3d4"},
        {KNIGHTS, "Nf3d4", "f3d4"}, {KNIGHTS, "Nbd4", nullptr}, {KNIGHTS, "N1d4", nullptr},
        {KNIGHTS, "Nb1d4", nullptr}, {KNIGHTS, "Nxd4", nullptr},
        {KNIGHT_TAKES, "Nxd4", "f3d4"}, {KNIGHT_TAKES, "Nd4", "f3d4"},  // a missing capture mark is let pass
        {EN_PASSANT, "exd6", "e5d6"}, {EN_PASSANT, "ed6", "e5d6"}, {EN_PASSANT, "dxd6", nullptr},
        {EN_PASSANT, "d6", nullptr}, {EN_PASSANT, "exd5", nullptr},
        // Castling words name castling only, and the king's step to g1 is no castling.
        {CASTLES, "O-O", "e1g1"}, {CASTLES, "O-O!?", "e1g1"}, {CASTLES, "O-O-O#", "e1c1"},
        {CASTLES, "Kg1", nullptr}, {CASTLES, "Ke1g1", nullptr}, {CASTLES, "O-Ox", nullptr},
        {CASTLES, "O-O-O-O", nullptr}, {CASTLES, "O-O-", nullptr},
        {KING_BY_ROOK, "O-O", nullptr}, {KING_BY_ROOK, "Kg1", "f1g1"}, {KING_BY_ROOK, "Kfg1", "f1g1"},
        // Promotions are compared whole.
        {QUIET_PROMOTION, "e8=K", nullptr}, {QUIET_PROMOTION, "Pe8=Q", nullptr}, {QUIET_PROMOTION, "e7e8=Q", nullptr},
    };
    for (const SanCase& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.coord);
        ASSERT_EQ(fen_to_board(board.get(), c.fen), 0);
        const Move move = san_to_move(board.get(), c.coord);
        EXPECT_EQ(move, c.san ? find(c.san) : NULLMOVE);
        if (c.san) {
            EXPECT_NE(move, NULLMOVE);
        }
    }
}

// Everything move_to_san may touch, except the stale records above the current one.
std::string board_state(const Board* b) {
    // Takes the raw bytes in front of posinfo. A field placed behind that array in Board would
    // escape the comparison.
    std::string s(reinterpret_cast<const char*>(b), offsetof(Board, posinfo));
    // Records 0 to nmoves are in use, the last being the current one, so a board without moves
    // still contributes one record.
    s.append(reinterpret_cast<const char*>(b->posinfo), sizeof(PosInfo) * size_t(b->nmoves + 1));
    return s;
}

// No board is involved, so a word can pass here and still be refused by san_to_move: e8Q and xe4
// have the shape but name no move in the tables above.
TEST(SanText, IsSanStr) {
    const std::pair<const char*, bool> cases[] = {
        {"e4", true}, {"Nf3", true}, {"exd5", true}, {"Nbd7", true}, {"R1a2", true}, {"Qh4e1", true},
        {"Qh4xe1+", true}, {"e8=Q", true}, {"e8Q", true}, {"bxa1=N#", true}, {"O-O", true},
        {"O-O-O", true}, {"O-O+", true}, {"O-O-O#", true}, {"xe4", true},
        {"e2e4", true}, {"e7e8Q", true}, {"Nf3Q", true},  // the shape alone; no position is read
        {"", false}, {"e", false}, {"N", false}, {"e9", false}, {"i4", false}, {"nf3", false},
        {"E2E4", false}, {"e2e4x", false}, {"Nf3x", false}, {"e8=", false}, {"e8=K", false},
        {"e8==Q", false}, {"Nf3++", false}, {"0-0", false}, {"O-O-O-O", false}, {"O-Ox", false},
        {"KNf3", false}, {"Nxxf3", false}, {"N1af3", false}, {"Nf3 ", false},
    };
    for (const auto& [text, shape] : cases) EXPECT_EQ(is_san_str(text), shape) << text;
}

// Both notations name every legal move of positions from random play, writing SAN leaves the
// board as it was, and what it writes has the shape that SAN reading looks for.
TEST_F(San, RoundTripOverRandomPlay) {
    // Besides the initial position, the starts bring in castling rights, pawns one step from
    // promotion on both sides, and an ending with few pieces.
    const char* const starts[] = {
        START,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    // The fixed seed makes a failure repeatable, as long as the move generator keeps its order.
    std::mt19937 rng(12345);
#ifdef BRINDLE_SANITIZED
    // With five starts this visits at most 200 positions, against 600 in the other branch.
    const int plies = 40;
#else
    const int plies = 120;
#endif
    for (const char* fen : starts) {
        ASSERT_EQ(fen_to_board(board.get(), fen), 0);
        for (int ply = 0; ply < plies; ply++) {
            MoveList list;
            gen_moves(board.get(), &list);
            // Mate or stalemate ends this game early; going on would also take the random number
            // modulo zero below.
            if (list.count == 0) break;
            const std::string before = board_state(board.get());
            for (int i = 0; i < list.count; i++) {
                Move m = list.move[i];
                char san[256], coord[256];
                move_to_san(san, board.get(), m);
                move_to_str(m, coord);
                // Compared before the word is read back, so that a change made by move_to_san is
                // reported at the move that caused it.
                ASSERT_EQ(board_state(board.get()), before) << san;
                ASSERT_TRUE(is_san_str(san)) << san;
                // Since each word must lead back to its own move, this also proves that no two
                // moves of a position share a SAN text.
                ASSERT_EQ(san_to_move(board.get(), san), m) << san;
                ASSERT_EQ(move_from_str(board.get(), coord), m) << coord;
            }
            make_move(board.get(), list.move[rng() % unsigned(list.count)]);
        }
    }
}

// Each death test runs its statement in a child process, so the abort leaves this test and its
// board intact. The patterns are regular expressions, hence the escaped dot.
TEST_F(San, NullArgumentsAbort) {
    char text[256];
    EXPECT_DEATH(is_san_str(nullptr), "Assertion 'word != NULL' failed\\.");
    // With a valid position loaded, the null argument is what each of the following calls gets
    // wrong.
    ASSERT_EQ(fen_to_board(board.get(), START), 0);
    EXPECT_DEATH(move_to_san(nullptr, board.get(), 0x1934), "Assertion 'san_move != NULL' failed\\.");
    EXPECT_DEATH(move_to_san(text, nullptr, 0x1934), "Assertion 'board != NULL' failed\\.");
    EXPECT_DEATH(move_to_san(text, board.get(), NULLMOVE), "Assertion 'move != NULLMOVE' failed\\.");
    EXPECT_DEATH(san_to_move(nullptr, "e4"), "Assertion 'board != NULL' failed\\.");
    EXPECT_DEATH(san_to_move(board.get(), nullptr), "Assertion 'san_move != NULL' failed\\.");
}

}  // namespace
