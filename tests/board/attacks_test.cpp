/*
 * Checks the precomputed move tables and attack lookups from three sides: hand-written entries, a
 * slow square-by-square walk that reads no table, and rules the tables must keep among themselves.
 * Small helpers turn square names into sets, so an expected value reads like a board. The sliding
 * lookups are compared with the walk first on random occupancies, then on every subset of each
 * mask. The tests only read the tables, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "board/attacks.h"

namespace {

// Row 0 is rank 8 and files rise from a to h, so "e4" gives (8 - 4) * 8 + 4 = 36. The name must be
// a lower-case file letter and a rank digit; nothing checks it.
int square(const std::string& name) { return (8 - (name[1] - '0')) * 8 + (name[0] - 'a'); }

Bitboard squares(const std::string& names) {
    std::istringstream in(names);
    Bitboard b = 0;
    for (std::string w; in >> w;) b |= sq_bit[square(w)];
    return b;
}

// Every square from first to last (inclusive) of a rectangle, by file and rank letters.
Bitboard block(const std::string& first, const std::string& last) {
    Bitboard b = 0;
    // `first` must be the corner with the lower file and rank; with the corners swapped a loop
    // would not run and the set would stay empty. "d3" to "f5" gives nine squares.
    for (char f = first[0]; f <= last[0]; f++)
        for (char r = first[1]; r <= last[1]; r++) b |= sq_bit[square(std::string{f, r})];
    return b;
}

class AttackTables : public ::testing::Test {};

struct TableCase {
    const char* what;
    Bitboard got;
    Bitboard expected;
};

// The entries pin down which ends belong to a set: ray leaves out its origin and runs to the edge,
// between leaves out its origin but holds its target, and both are empty for unaligned squares.
// passed_zone starts one rank ahead, while front_zone and support_zone include the square's own
// rank. near_zone holds the square itself and those at most two steps away, counting files plus
// ranks.
TEST_F(AttackTables, KnownEntries) {
    const TableCase cases[] = {
        {"rook a1 empty", rook_attacks(A1, 0), block("a2", "a8") | block("b1", "h1")},
        {"rook a1, a4 blocker", rook_attacks(A1, squares("a4")), squares("a2 a3 a4") | block("b1", "h1")},
        {"rook a1 mask", rook_mask[A1], block("a2", "a7") | block("b1", "g1")},
        {"bishop a8 mask", bishop_mask[A8], squares("b7 c6 d5 e4 f3 g2")},
        {"bishop d4 empty", bishop_attacks(D4, 0),
         squares("a1 b2 c3 e5 f6 g7 h8 a7 b6 c5 e3 f2 g1")},
        {"bishop d4 blocked", bishop_attacks(D4, squares("c3 f6 b6 e3 h8")),
         squares("c3 e5 f6 c5 b6 e3")},
        {"queen e4 blocked", queen_attacks(E4, squares("e2 e6 c4 g4 d5 g6 d3 f3")),
         squares("e3 e2 e5 e6 d4 c4 f4 g4 d5 f5 g6 d3 f3")},
        {"ray e1 e4", ray[E1][E4], block("e2", "e8")},
        {"ray e4 e1", ray[E4][E1], squares("e3 e2 e1")},
        {"ray h1 a8", ray[H1][A8], squares("g2 f3 e4 d5 c6 b7 a8")},
        {"ray h4 g3", ray[H4][G3], squares("g3 f2 e1")},
        {"ray a1 b3", ray[A1][B3], 0},
        {"ray e4 e4", ray[E4][E4], 0},
        {"between e1 e4", between[E1][E4], squares("e2 e3 e4")},
        {"between a1 b3", between[A1][B3], 0},
        {"between b1 c2", between[B1][C2], squares("c2")},
        {"between h8 a8", between[H8][A8], block("a8", "g8")},
        {"rank_file_lines c2", rank_file_lines[C2], block("a2", "h2") | block("c1", "c8")},
        {"diagonal_lines b1", diagonal_lines[B1], squares("a2 b1 c2 d3 e4 f5 g6 h7")},
        {"pawn white a2", pawn_atk[WHITE][A2], squares("b3")},
        {"pawn white e4", pawn_atk[WHITE][E4], squares("d5 f5")},
        {"pawn white h8", pawn_atk[WHITE][H8], 0},
        {"pawn black h7", pawn_atk[BLACK][H7], squares("g6")},
        {"pawn black a1", pawn_atk[BLACK][A1], 0},
        {"knight a8", knight_atk[A8], squares("b6 c7")},
        {"knight g2", knight_atk[G2], squares("e1 e3 f4 h4")},
        {"king h1", king_atk[H1], squares("g1 g2 h2")},
        {"king e4", king_atk[E4], block("d3", "f5") & ~squares("e4")},
        {"front_file white e4", front_file[WHITE][E4], squares("e5 e6 e7 e8")},
        {"front_file black e4", front_file[BLACK][E4], squares("e3 e2 e1")},
        {"passed_zone white e4", passed_zone[WHITE][E4], block("d5", "f8")},
        {"passed_zone white a7", passed_zone[WHITE][A7], squares("a8 b8")},
        {"passed_zone black h2", passed_zone[BLACK][H2], squares("g1 h1")},
        {"support_zone white e4", support_zone[WHITE][E4], block("d1", "d4") | block("f1", "f4")},
        {"support_zone black a5", support_zone[BLACK][A5], block("b5", "b8")},
        {"front_zone black e4", front_zone[BLACK][E4], block("d1", "f4")},
        {"front_zone white h8", front_zone[WHITE][H8], squares("g8 h8")},
        {"near_zone a1", near_zone[A1], squares("a1 a2 a3 b1 b2 c1")},
        {"near_zone e4", near_zone[E4], block("d3", "f5") | squares("c4 g4 e2 e6")},
        {"near_zone h5", near_zone[H5], squares("h3 g4 h4 f5 g5 h5 g6 h6 h7")},
    };
    // EXPECT rather than ASSERT, so one wrong entry does not hide the ones after it.
    for (const TableCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// Each index width is the mask size, so the arrays fill the stores exactly.
// The shifted sets agree with the table square by square, and a whole set attacks what its
// pawns attack one by one (no wrap from the a-file to the h-file or back).
TEST_F(AttackTables, PawnAttacksByShiftsMatchTheTable) {
    for (int c = WHITE; c <= BLACK; c++) {
        Bitboard all = 0, expected = 0;
        for (int sq = 0; sq < 64; sq++) {
            const Bitboard one = Bitboard(1) << sq;
            EXPECT_EQ(pawn_attacks(one, c), pawn_atk[c][sq]) << c << " " << sq;
            EXPECT_EQ(pawn_attacks_west(one, c) | pawn_attacks_east(one, c), pawn_atk[c][sq]);
            // The two capture directions of a single pawn can never land on the same square, so an
            // overlap means that one shift went the wrong way.
            EXPECT_EQ(pawn_attacks_west(one, c) & pawn_attacks_east(one, c), 0u);
            // Every third square gives a set with pawns on both edge files, such as 15 (h7) and 24
            // (a5), where a shift without its file mask would wrap round.
            if (sq % 3 == 0) {
                all |= one;
                expected |= pawn_atk[c][sq];
            }
        }
        EXPECT_EQ(pawn_attacks(all, c), expected) << c;
    }
}

TEST_F(AttackTables, MaskWidthsMatchShifts) {
    int bishop_entries = 0, rook_entries = 0;
    for (int sq = 0; sq < 64; sq++) {
        // A shift of the 64-bit product leaves 64 - shift index bits, and there must be one for
        // each mask square. The rook on a1 has 12 mask squares (a2 to a7, b1 to g1), so it needs
        // 4096 entries.
        EXPECT_EQ(popcount(bishop_mask[sq]), 64 - bishop_shift[sq]) << sq;
        EXPECT_EQ(popcount(rook_mask[sq]), 64 - rook_shift[sq]) << sq;
        bishop_entries += 1 << (64 - bishop_shift[sq]);
        rook_entries += 1 << (64 - rook_shift[sq]);
    }
    EXPECT_EQ(bishop_entries, 5248);
    // Four corners with 12 bits, 24 other edge squares with 11 and 36 inner squares with 10: 16384
    // + 49152 + 36864 = 102400.
    EXPECT_EQ(rook_entries, 102400);
}

// Independent slow ray walk: directions as (file, rank) steps.
Bitboard slow_slide(int sq, Bitboard occ, const int dirs[4][2]) {
    Bitboard result = 0;
    for (int d = 0; d < 4; d++) {
        int f = sq % 8 + dirs[d][0], r = sq / 8 + dirs[d][1];
        for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += dirs[d][0], r += dirs[d][1]) {
            // The square is added before the blocker test, so the first occupied square counts as
            // attacked, whatever stands there. A rook on a1 with a blocker on a4 gets a2, a3 and
            // a4 on that file.
            result |= Bitboard(1) << (r * 8 + f);
            if (occ >> (r * 8 + f) & 1) break;
        }
    }
    return result;
}

TEST_F(AttackTables, MagicLookupsMatchRayWalk) {
    static const int DIAG[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    static const int ORTHO[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    // The fixed seed makes every run test the same boards, so a failure can be repeated.
    std::mt19937_64 rng(12345);
#ifdef BRINDLE_SANITIZED
    const int samples = 300;
#else
    const int samples = 3000;
#endif
    for (int sq = 0; sq < 64; sq++) {
        for (int i = 0; i < samples; i++) {
            // Mix dense and sparse boards so both short and long rays occur.
            Bitboard occ = rng();
            // Each AND halves the expected number of occupied squares: about 32 for i % 3 == 0, 16
            // for 1 and 8 for 2.
            if (i % 3 == 1) occ &= rng();
            if (i % 3 == 2) occ &= rng() & rng();
            ASSERT_EQ(bishop_attacks(sq, occ), slow_slide(sq, occ, DIAG)) << "bishop " << sq;
            ASSERT_EQ(rook_attacks(sq, occ), slow_slide(sq, occ, ORTHO)) << "rook " << sq;
        }
        // diagonal_lines and rank_file_lines contain the square itself, which a slider does not
        // attack; hence the - 1 here and the cleared bit below.
        ASSERT_EQ(popcount(bishop_attacks(sq, 0)), popcount(diagonal_lines[sq]) - 1);
        ASSERT_EQ(rook_attacks(sq, 0), rank_file_lines[sq] & ~sq_bit[sq]);
    }
}

// A multiplier that maps two occupancies with different attacks to one index only shows on
// those occupancies, so walk every subset of every mask.
TEST_F(AttackTables, MagicLookupsMatchRayWalkOnEveryMaskSubset) {
    static const int DIAG[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    static const int ORTHO[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int sq = 0; sq < 64; sq++) {
        Bitboard sub = 0;
        // The empty subset comes first and also marks the end, so the test has to stand after the
        // body. The step counts through the mask bits only: for mask 101 it goes 000, 001, 100,
        // 101 and back to 000. The rook loop below relies on `sub` being zero again.
        do {
            ASSERT_EQ(bishop_attacks(sq, sub), slow_slide(sq, sub, DIAG)) << "bishop " << sq << " " << sub;
            sub = (sub - bishop_mask[sq]) & bishop_mask[sq];
        } while (sub);
        do {
            ASSERT_EQ(rook_attacks(sq, sub), slow_slide(sq, sub, ORTHO)) << "rook " << sq << " " << sub;
            sub = (sub - rook_mask[sq]) & rook_mask[sq];
        } while (sub);
    }
}

// ray and between agree with each other on every aligned pair.
TEST_F(AttackTables, RayAndBetweenConsistent) {
    for (int s = 0; s < 64; s++) {
        for (int t = 0; t < 64; t++) {
            // s != t is needed because the line sets include their own square, which would
            // otherwise count as aligned with itself.
            bool aligned = s != t && ((rank_file_lines[s] | diagonal_lines[s]) & sq_bit[t]);
            if (!aligned) {
                ASSERT_EQ(ray[s][t] | between[s][t], 0u) << s << " " << t;
                continue;
            }
            ASSERT_TRUE(between[s][t] & sq_bit[t]);
            ASSERT_EQ(between[s][t] & ~ray[s][t], 0u);
            Bitboard line = (rank_file_lines[s] & sq_bit[t]) ? rank_file_lines[s] : diagonal_lines[s];
            // A slider on s with its only blocker on t stops at t but also looks the other ways;
            // cutting with the ray keeps just the stretch towards t. For e1 and e4 the rook sees
            // e2, e3, e4 and the first rank, and the ray e2 to e8 leaves e2, e3, e4.
            Bitboard slider = (rank_file_lines[s] & sq_bit[t]) ? rook_attacks(s, sq_bit[t])
                                                              : bishop_attacks(s, sq_bit[t]);
            ASSERT_EQ(between[s][t], slider & ray[s][t]) << s << " " << t;
            ASSERT_EQ(ray[s][t] & ~line, 0u);
        }
    }
}

}  // namespace
