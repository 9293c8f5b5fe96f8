#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "board/attacks.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "board/board.h"
#include "notation/notation.h"

namespace {

class EvalTest : public ::testing::Test {
protected:
    void SetUp() override { clear_pawn_hash(); }

    std::unique_ptr<Board> load(const char* fen) {
        auto board = std::make_unique<Board>();
        // A rejected FEN fails the test; the initial position keeps the board usable.
        if (fen_to_board(board.get(), fen) != 0) {
            ADD_FAILURE() << "FEN rejected: " << fen;
            fen_to_board(board.get(), INITIAL_FEN);
        }
        return board;
    }

    EvalSums sums_of(const char* fen) {
        auto board = load(fen);
        EvalSums s;
        eval_sums(board.get(), &s);
        return s;
    }
};

// White-view sums of one position, or the difference of two that differ in one term only.
struct TermCase {
    const char* name;
    const char* fen;
    const char* other;  // nullptr: the sums of fen itself
    int mg;
    int eg;
};

const std::vector<TermCase> TERM_CASES = {
    // Knights: e5 defended by d4 and f4 against d5 with no defender (same table value, mobility).
    {"outpost two defenders", "7k/4p1p1/8/4N3/3P1PP1/8/8/7K w - - 0 1",
     "7k/4p1p1/8/3N4/3P1PP1/8/8/7K w - - 0 1", 20, 20},
    // One defender: +10, while d5 gains a mobility square over e5 (-4).
    {"outpost one defender", "7k/4p1p1/8/4N3/3P2P1/8/8/7K w - - 0 1",
     "7k/4p1p1/8/3N4/3P2P1/8/8/7K w - - 0 1", 6, 6},
    // Knight a1 (-50/-40, two squares: -8), kings h1/h8 cancel.
    {"knight in the corner", "7k/8/8/8/8/8/8/N6K w - - 0 1", nullptr, 267, 277},

    // Bishops: a7 and b8 share table values; a black knight on c7 evens out the mobility.
    {"trapped bishop a7", "7k/B1n5/1p6/8/8/8/8/7K w - - 0 1", "1B5k/2n5/1p6/8/8/8/8/7K w - - 0 1",
     -100, -100},
    {"trapped bishop a6", "7k/3n4/B7/1p6/8/8/8/7K w - - 0 1", "2B4k/3n4/8/1p6/8/8/8/7K w - - 0 1",
     -50, -50},
    // The a7 pawn is on an edge file: no trap. Bishop 326-8+5 / 326-12+5, pawn a7 isolated
    // (35/70) and passed (10 mg, E 180, eg 20).
    {"bishop b8 with pawn a7 only", "1B5k/p7/8/8/8/8/8/7K w - - 0 1", nullptr, 278, 229},
    // c1 behind d2 with d3 taken against f1 with e2 empty; g2 evens out the mobility.
    {"blocked bishop", "k7/8/8/8/8/3p4/3P2P1/2B4K w - - 0 1", "k7/8/8/8/8/3p4/3P2P1/5B1K w - - 0 1",
     -50, 0},
    // With d3 empty nothing is lost: only c1's mobility (2 squares) against f1's (5).
    {"bishop behind d2 with d3 empty", "k7/8/8/8/8/8/3P2P1/2B4K w - - 0 1",
     "k7/8/8/8/8/8/3P2P1/5B1K w - - 0 1", -15, -15},
    // d4+e4 against d4+e5 (same colour): pair 50 plus the 2 x 4 squares the e5 pair blocks.
    {"bishop pair", "8/8/8/8/k2BB2K/8/8/8 w - - 0 1", "8/8/8/4B3/k2B3K/8/8/8 w - - 0 1", 90, 90},

    // Rooks. Own pawn on the file: d2/d7 cancel, rook 3-10, mobility 5.
    {"rook behind own pawn", "6k1/3p4/8/8/8/8/3P4/3R2K1 w - - 0 1", nullptr, 489, 482},
    // Half-open d-file with the king on it (+20); the e4/d5 pawns cancel.
    {"rook on half-open king file", "3k4/8/8/3p4/4P3/8/8/3R3K w - - 0 1", nullptr, 559, 464},
    {"half-open beside the king file", "3k4/8/8/3p4/4P3/8/8/3R3K w - - 0 1",
     "4k3/8/8/3p4/4P3/8/8/3R3K w - - 0 1", 10, 0},
    // King on c8 (beside) against f8 (two files away, +0); both read the same king tables.
    {"half-open two files from the king file", "2k5/8/8/3p4/4P3/8/8/3R3K w - - 0 1",
     "5k2/8/8/3p4/4P3/8/8/3R3K w - - 0 1", 10, 0},
    // Open c-file beside the king's d-file: +20 mg, +10 eg.
    {"rook on open file", "3k4/8/8/3p4/4P3/8/8/2R4K w - - 0 1", nullptr, 562, 486},
    {"open king file against open file beside it", "4k3/8/8/8/8/8/8/4R2K b - - 0 1",
     "4k3/8/8/8/8/8/8/3R3K b - - 0 1", 10, 0},
    {"open file beside the king against two files away", "4k3/8/8/8/8/8/8/3R3K w - - 0 1",
     "4k3/8/8/8/8/8/8/2R4K w - - 0 1", 13, 0},
    {"rook on seventh, king on eighth", "4k3/R7/8/8/8/8/8/4K3 w - - 0 1",
     "4k3/8/R7/8/8/8/8/4K3 w - - 0 1", 20, 40},
    {"rook on seventh beside enemy pawns", "8/R3p3/4k3/8/8/8/8/4K3 b - - 0 1",
     "8/4p3/R3k3/8/8/8/8/4K3 b - - 0 1", 20, 40},
    {"rook on seventh absolute", "4k3/R7/8/8/8/8/8/4K3 w - - 0 1", nullptr, 538, 578},
    // h1 with the king on g1 (-50) has 5 squares fewer than a1 (-10 mg, -20 eg).
    {"trapped rook", "4k3/8/8/8/8/8/8/6KR w - - 0 1", "4k3/8/8/8/8/8/8/R5K1 w - - 0 1", -60, -20},
    // King on f1: h1 has 8 squares, a1 11 (-6 mg, -12 eg).
    {"trapped rook, king f1", "4k3/8/8/8/8/8/8/5K1R w - - 0 1", "4k3/8/8/8/8/8/8/R4K2 w - - 0 1", -56,
     -12},
    // a2 and a3 both have 14 squares.
    {"trapped rook a2", "4k3/8/8/8/8/8/R7/1K6 w - - 0 1", "4k3/8/8/8/8/R7/8/1K6 w - - 0 1", -50, 0},

    // Queens: seventh rank +10/+20, tropism one closer, endgame table -16 against -12.
    {"queen on seventh", "4k3/Q7/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/Q7/8/8/8/8/4K3 w - - 0 1", 11, 17},
    // First rank -5 mg, endgame table -8 against 0, tropism one further.
    // 975, king e1 10/-24 (Black's the same), queen a1 -5/-24, tropism 10 - 11.
    {"queen absolute", "4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", nullptr, 969, 950},
    {"queen on first rank", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1", -6,
     -9},

    // Pawns. e3 behind e4 pays the doubled penalty; all three are closed isolated pawns.
    {"doubled and closed isolated", "4k3/8/8/4p3/4P3/4P3/8/4K3 w - - 0 1", nullptr, 65, 50},
    // e3 backward on an open file (-16/-10), d5 closed and f5 open isolated.
    {"backward pawn", "6k1/8/8/3p1p2/3P4/4P3/8/6K1 w - - 0 1", nullptr, 29, 30},
    // e4 is a candidate on rank 4 (+10/+20) backed by d4.
    {"candidate passed pawn", "6k1/8/3p4/8/3PP3/8/8/6K1 w - - 0 1", nullptr, 125, 130},

    // King safety: the shelter is only counted when the opponent has a queen and more than
    // 975 in pieces; here the extra black knight (267/277) also switches it on (-11).
    {"shelter needs a dangerous opponent", "n2q3k/8/8/8/8/8/5PPP/6K1 w - - 0 1",
     "3q3k/8/8/8/8/8/5PPP/6K1 w - - 0 1", -278, -277},
};

TEST_F(EvalTest, TermsInIsolation) {
    for (const TermCase& tc : TERM_CASES) {
        SCOPED_TRACE(tc.name);
        EvalSums a = sums_of(tc.fen);
        if (tc.other != nullptr) {
            EvalSums b = sums_of(tc.other);
            a.mg -= b.mg;
            a.eg -= b.eg;
        }
        EXPECT_EQ(a.mg, tc.mg);
        EXPECT_EQ(a.eg, tc.eg);
    }
}

TEST_F(EvalTest, InitialPositionIsZeroForEitherSide) {
    EXPECT_EQ(evaluate(load(INITIAL_FEN).get()), 0);
    EXPECT_EQ(evaluate(load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1").get()), 0);
}

TEST_F(EvalTest, BlendAndSideToMove) {
    // Phase 23: (277 * 23 + 267 * 1) / 24 = 276, negated for Black to move.
    EXPECT_EQ(evaluate(load("7k/8/8/8/8/8/8/N6K w - - 0 1").get()), 276);
    EXPECT_EQ(evaluate(load("7k/8/8/8/8/8/8/N6K b - - 0 1").get()), -276);

    // Promotions push the phase below zero: the middlegame sum alone counts.
    auto board = load("1qq1k1q1/8/8/8/8/8/8/QQQQK3 w - - 0 1");
    ASSERT_LT(board->phase, 0);
    EvalSums s;
    eval_sums(board.get(), &s);
    EXPECT_EQ(evaluate(board.get()), s.mg);
}

// The structure terms of one White pawn; 70 + table and 90 before them.
TEST_F(EvalTest, PawnStructureTerms) {
    struct Case {
        const char* name;
        const char* fen;
        int sq;
        int mg;
        int eg;
    };
    const std::vector<Case> cases = {
        // An enemy pawn ahead closes the file but does not double: closed isolated only.
        {"blocked by an enemy pawn", "4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1", E4, 85, 70},
        // f5 against d2 in number, but f5 attacks e4 and nothing defends it: no candidate.
        {"outnumbered on its square", "4k3/8/8/5p2/4P3/8/3P4/4K3 w - - 0 1", E4, 95, 90},
        {"candidate with a defender", "4k3/8/8/5p2/4P3/3P4/8/4K3 w - - 0 1", E4, 105, 110},
        // d4 would let e3 advance, but e4 is taken: backward on a closed file.
        {"backward behind a blocker", "4k3/8/8/8/3Pp3/4P3/8/4K3 w - - 0 1", E3, 77, 80},
        {"free to advance beside d4", "4k3/8/8/8/3P4/4P3/8/4K3 w - - 0 1", E3, 85, 90},
        // The double step counts only from the second rank.
        {"d5 ahead of e3 is no help", "4k3/8/8/3P4/8/4P3/8/4K3 w - - 0 1", E3, 69, 80},
        {"double step beside d4", "4k3/8/8/8/3P4/8/4P3/4K3 w - - 0 1", E2, 75, 90},
        {"double step into f5's attack", "4k3/8/8/5p2/3P4/8/4P3/4K3 w - - 0 1", E2, 59, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto board = load(c.fen);
        EvalSums sums = {0, 0};
        int mg = 0, eg = 0;
        Bitboard passers = 0;
        eval_pawn(board.get(), WHITE, c.sq, &sums, &mg, &eg, &passers);
        EXPECT_EQ(mg, c.mg);
        EXPECT_EQ(eg, c.eg);
    }
}

struct PasserCase {
    const char* name;
    const char* fen;
    int color;
    int sq;
    int mg;  // White's view
    int eg;
};

// eg = 20 + (T * L + 128) / 256 with L = E + 20 * d(enemy king, f1) - 5 * d(own king, f1).
const std::vector<PasserCase> PASSER_CASES = {
    // Push to e8=Q is safe: E 180, L = 180 + 140 - 35.
    {"seventh rank, safe promotion", "n7/4P3/8/8/8/8/8/k3K3 w - - 0 1", WHITE, E7, 70, 305},
    // The d8 rook wins the new queen: E stays 120.
    {"seventh rank, promotion lost", "3r4/4P3/8/8/8/8/8/k3K3 w - - 0 1", WHITE, E7, 70, 245},
    // A piece on the square ahead: no exchange test, E 120.
    {"blocked", "8/4n3/4P3/8/8/8/8/k3K3 w - - 0 1", WHITE, E6, 46, 146},
    // Pawn ending, outside the enemy king's square: E 920.
    {"unstoppable", "8/6k1/8/2P5/8/8/8/7K w - - 0 1", WHITE, C5, 28, 313},
    // The same with the enemy to move: the king catches it, E 180.
    {"catchable with the enemy to move", "8/6k1/8/2P5/8/8/8/7K b - - 0 1", WHITE, C5, 28, 91},
    // The king beside pawn and promotion square escorts it: E 920.
    {"king escort", "8/3KPk2/8/8/8/8/8/8 w - - 0 1", WHITE, E7, 70, 955},
    {"rook pawn escort", "8/1K1k4/P7/8/8/8/8/8 b - - 0 1", WHITE, A6, 46, 607},
    // Own king on the rook pawn's file: no escort, and a7 is taken so E stays 120.
    {"rook pawn with king on its file", "8/K1k5/P7/8/8/8/8/8 w - - 0 1", WHITE, A6, 46, 116},
    // An unstoppable rook pawn keeps E 920 even with its king on the same file.
    {"unstoppable rook pawn", "8/8/8/P7/K7/8/8/7k w - - 0 1", WHITE, A5, 28, 336},
    // Black's f4 pawn stands on its fifth rank and runs to f1; signs are White's view.
    {"black passer", "k7/8/8/8/5p2/8/8/1K6 b - - 0 1", BLACK, F4, -28, -313},
};

TEST_F(EvalTest, PassedPawnTerms) {
    for (const PasserCase& pc : PASSER_CASES) {
        SCOPED_TRACE(pc.name);
        auto board = load(pc.fen);
        EvalSums s = {0, 0};
        eval_passer(board.get(), pc.color, pc.sq, &s);
        EXPECT_EQ(s.mg, pc.mg);
        EXPECT_EQ(s.eg, pc.eg);
    }
}

TEST_F(EvalTest, PassedPawnMiddlegameValueByRank) {
    struct Case {
        const char* fen;
        int sq;
        int mg;
    };
    const std::vector<Case> cases = {
        {"k7/8/8/8/8/8/4P3/K7 w - - 0 1", E2, 10}, {"k7/8/8/8/8/4P3/8/K7 w - - 0 1", E3, 10},
        {"k7/8/8/8/4P3/8/8/K7 w - - 0 1", E4, 16}, {"k7/8/8/4P3/8/8/8/K7 w - - 0 1", E5, 28},
        {"k7/8/4P3/8/8/8/8/K7 w - - 0 1", E6, 46}, {"k7/4P3/8/8/8/8/8/K7 w - - 0 1", E7, 70},
    };
    for (const Case& c : cases) {
        auto board = load(c.fen);
        EvalSums s = {0, 0};
        eval_passer(board.get(), WHITE, c.sq, &s);
        EXPECT_EQ(s.mg, c.mg) << c.fen;
    }
}

struct UnstoppableCase {
    const char* fen;
    int color;
    int sq;
    bool expected;
};

TEST_F(EvalTest, PawnUnstoppable) {
    const std::vector<UnstoppableCase> cases = {
        {"8/6k1/8/2P5/8/8/8/7K w - - 0 1", WHITE, C5, true},
        {"8/6k1/8/2P5/8/8/8/7K b - - 0 1", WHITE, C5, false},
        // Any piece ahead on the file stops the count, whatever its colour.
        {"8/2n3k1/8/2P5/8/8/8/7K w - - 0 1", WHITE, C5, false},
        {"8/2N3k1/8/2P5/8/8/8/7K w - - 0 1", WHITE, C5, false},
        // From the second rank the double step counts as one move.
        {"7k/8/8/8/8/8/1P6/K7 w - - 0 1", WHITE, B2, true},
        {"6k1/8/8/8/8/8/1P6/K7 w - - 0 1", WHITE, B2, false},
        {"k7/8/8/8/5p2/8/8/1K6 b - - 0 1", BLACK, F4, true},
        {"k7/8/8/8/5p2/8/8/1K6 w - - 0 1", BLACK, F4, false},
    };
    for (const UnstoppableCase& uc : cases) {
        auto board = load(uc.fen);
        EXPECT_EQ(pawn_unstoppable(board.get(), uc.color, uc.sq), uc.expected) << uc.fen;
    }
}

TEST_F(EvalTest, KingShelterAndStorm) {
    struct Case {
        const char* fen;
        int color;
        int expected;
    };
    const std::vector<Case> cases = {
        {"6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", WHITE, -11},
        {"6k1/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", WHITE, -22},
        {"6k1/8/8/8/8/8/5P1P/6K1 w - - 0 1", WHITE, -72},
        // Beside the king's file the third rank costs 11, not the king file's 22.
        {"6k1/8/8/8/8/5P2/6PP/6K1 w - - 0 1", WHITE, -11},
        // Only the rear pawn of a file counts.
        {"6k1/8/8/8/8/6P1/5PPP/6K1 w - - 0 1", WHITE, -11},
        // A king on the h-file has two shelter files.
        {"6k1/8/8/8/8/8/6PP/7K w - - 0 1", WHITE, -11},
        {"6k1/8/8/8/8/8/7P/7K w - - 0 1", WHITE, -36},
        {"6k1/8/8/8/8/8/7P/6K1 w - - 0 1", WHITE, -108},
        // Storming pawns on the third, fourth and fifth ranks.
        {"6k1/8/8/8/8/7p/5PPP/6K1 w - - 0 1", WHITE, -71},
        {"6k1/8/8/8/5p2/8/5PPP/6K1 w - - 0 1", WHITE, -41},
        {"6k1/8/8/6p1/8/8/5PPP/6K1 w - - 0 1", WHITE, -21},
        {"6k1/8/6p1/8/8/8/5PPP/6K1 w - - 0 1", WHITE, -11},
        // Black's king, seen from its own side.
        {"6k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", BLACK, -11},
        {"6k1/5p1p/6p1/8/8/8/8/6K1 b - - 0 1", BLACK, -22},
        {"6k1/5p1p/7P/8/8/8/8/6K1 b - - 0 1", BLACK, -72 - 60},
    };
    for (const Case& c : cases) {
        auto board = load(c.fen);
        EXPECT_EQ(king_shelter(board.get(), c.color), c.expected) << c.fen;
    }
}

TEST_F(EvalTest, KingAttack) {
    struct Case {
        const char* fen;
        int mg;
    };
    const std::vector<Case> cases = {
        // Queen g5 hits g8, g7, h6 and pawn e7 hits f8; the a8 rook defends f8 and g8:
        // w = 12, w' = 12 + 6 * 12 / 12 = 18, bonus 324 / 11 = 29.
        {"r6k/4P3/8/6Q1/8/8/8/N1K5 w - - 0 1", 29},
        // Rook f1 (6) hits f8, bishop b1 (3) hits h7, both undefended; the queen stays away:
        // w = 9, w' = 9 + 4 * 9 / 12 = 12, bonus 144 / 11 = 13.
        {"7k/8/8/8/Q7/8/8/1B1K1R2 w - - 0 1", 13},
        // A knight counts only against the eight squares around the king: g4 reaches h6 of
        // the zone but none of them, so the first case's 29 stands.
        {"r6k/4P3/8/6Q1/6N1/8/8/2K5 w - - 0 1", 29},
        // The attacker's own king covers g7: w' = 12 + (2 + 2) * 12 / 12 = 16, bonus 23.
        {"7k/8/5K2/8/4Q3/8/8/2N5 w - - 0 1", 23},
        // No piece reaches the king's zone: nothing, whatever the pawn controls.
        {"r6k/4P3/8/8/8/Q7/8/N1K5 w - - 0 1", 0},
        // A lone queen (975) is not dangerous.
        {"r6k/4P3/8/6Q1/8/8/8/2K5 w - - 0 1", 0},
        // Black attacking: subtracted from White's view.
        {"n1k5/8/8/8/6q1/8/4p3/R6K b - - 0 1", -29},
    };
    for (const Case& c : cases) {
        auto board = load(c.fen);
        EvalSums s = {0, 0};
        eval_king_attack(board.get(), &s);
        EXPECT_EQ(s.mg, c.mg) << c.fen;
        EXPECT_EQ(s.eg, 0) << c.fen;
    }
}

TEST_F(EvalTest, PawnHashHitMatchesMiss) {
    // Same pawns, different pieces and kings: the second position hits the first one's slot
    // and its passed pawns are still scored against its own kings.
    const char* first = "4k3/1p6/8/3P4/8/8/5PP1/4K3 w - - 0 1";
    const char* second = "8/1p2k3/8/3P4/8/2N5/5PP1/6K1 b - - 0 1";
    int miss = evaluate(load(second).get());
    clear_pawn_hash();
    evaluate(load(first).get());
    auto board = load(second);
    const PawnHashEntry& slot = pawn_hash[board->posp->pawn_key % PAWN_HASH_SIZE];
    ASSERT_EQ(slot.key, board->posp->pawn_key);
    EXPECT_NE(slot.passers, 0u);
    EXPECT_EQ(evaluate(board.get()), miss);
    EXPECT_EQ(evaluate(board.get()), miss);
}

TEST_F(EvalTest, PawnKeyOneNeverHits) {
    auto board = load("4k3/1p6/8/3P4/8/8/5PP1/4K3 w - - 0 1");
    int expected = evaluate(board.get());
    board->posp->pawn_key = PAWN_HASH_EMPTY;
    EXPECT_EQ(evaluate(board.get()), expected);
    // A slot that claims key 1 is an empty slot, not a match.
    pawn_hash[1] = PawnHashEntry{0, PAWN_HASH_EMPTY, 5000, 5000};
    EXPECT_EQ(evaluate(board.get()), expected);
    EXPECT_EQ(pawn_hash[1].mg, 5000);
}

}  // namespace
