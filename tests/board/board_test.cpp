/*
 * Tests the board's basic parts: bit helpers, the random generator, position keys, the consistency
 * check, copying, the room left in the game record, repetition counting and building a position
 * from piece codes. The fixture fills a zeroed board by hand, so these tests can break single
 * fields that a parser would not let through. Where a real game is needed, the position comes from
 * a FEN and the moves are played on it. The generator's state is global, so its test sets the seed
 * before each sequence.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "board/attacks.h"
#include "board/board.h"
#include "board/makemove.h"
#include "notation/notation.h"

namespace {

class BoardCore : public ::testing::Test {
protected:
    // Zeroing wipes posp as well, so it is pointed at the first record afterwards; the other
    // helpers write through it. IsOk calls this again to get a fresh board for each case.
    void SetUp() override {
        board = std::make_unique<Board>();
        std::memset(static_cast<void*>(board.get()), 0, sizeof(Board));
        board->posp = &board->posinfo[0];
    }

    // Keeps the type set, colour set, all_pieces, mailbox and king square in step, but not the
    // key, the material or the other unions. The square must be empty: an earlier piece would stay
    // in its own sets. The mailbox holds the type without the colour.
    void put(int color, int type, int sq) {
        board->pieces[color][type] |= sq_bit[sq];
        board->pieces[color][BB_ALL] |= sq_bit[sq];
        board->all_pieces |= sq_bit[sq];
        board->mailbox[sq] = type;
        if (type == KING) board->king_sq[color] = sq;
    }

    void set_initial() {
        static const int back[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
        for (int f = 0; f < 8; f++) {
            put(BLACK, back[f], A8 + f);
            put(BLACK, PAWN, A7 + f);
            put(WHITE, PAWN, A2 + f);
            put(WHITE, back[f], A1 + f);
        }
        board->posp->castle_rights = WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO;
        // The key is made from castle_rights, while castle_usable may hold only rights found there
        // whose king and rook are still at home; in the initial position the two are equal.
        board->posp->castle_usable = board->posp->castle_rights;
    }

    std::unique_ptr<Board> board;
};

// The empty set has a defined lowest bit, 63, the same answer as for a set holding only square 63.
// A caller that must tell them apart has to test for zero first.
TEST(BitHelpers, LowestBitAndCount) {
    struct Case {
        Bitboard set;
        int lowest;
        int count;
    };
    const Case cases[] = {
        {0, 63, 0},
        {1, 0, 1},
        {0x8000000000000000ULL, 63, 1},
        {0x100000000ULL, 32, 1},
        {0xFF00000000000000ULL, 56, 8},
        {~Bitboard(0), 0, 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lsb(c.set), c.lowest) << c.set;
        EXPECT_EQ(popcount(c.set), c.count) << c.set;
    }
}

// Each draw is the previous state times 16807 modulo 2^31 - 1, and the value returned is the new
// state. 16807 * 16807 = 282475249 is still below the modulus, so the third draw is the first one
// to be reduced.
TEST(Random, ParkMillerSequence) {
    rand_state = 1;
    EXPECT_EQ(next_random(), 16807);
    EXPECT_EQ(next_random(), 282475249);
    EXPECT_EQ(next_random(), 1622650073);
    EXPECT_EQ(rand_state, 1622650073);
    // Known value after 10000 draws from seed 1 for this generator.
    rand_state = 1;
    for (int i = 0; i < 10000; i++) next_random();
    EXPECT_EQ(rand_state, 1043618065);
    rand_state = 1;
    uint64_t a = 16807, b = 282475249, c = 1622650073;
    // One 64-bit number uses three draws, in this order. The third is shifted by 62, so only its
    // two lowest bits survive.
    EXPECT_EQ(rand64(), a ^ (b << 31) ^ (c << 62));
}

// The book seeds the step from the clock, whose low 32 bits may read as negative.
TEST(Random, ParkMillerStepFromAnySeed) {
    // The last three seeds are all -1 modulo 2^31 - 1, so they share one result: 2147483647 -
    // 16807 = 2147466840. A plain signed remainder would give a negative state for the negative
    // seeds.
    const struct { int32_t seed, next; } cases[] = {
        {1, 16807}, {-1, 2147466840}, {INT32_MIN, 2147466840}, {2147483646, 2147466840},
    };
    for (const auto& c : cases) EXPECT_EQ(park_miller_step(c.seed), c.next) << c.seed;
}

struct RepetitionCase {
    const char* name;
    const char* fen;
    std::vector<const char*> moves;
    int enough;
    int count;
};

// Counts stop at `enough`; only positions of the fifty-move window count, and the walk never
// goes below the first record, whatever clock the FEN gives.
const RepetitionCase REPETITION_CASES[] = {
    {"no moves", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", {}, 2, 0},
    {"knights out and back once", "4k1n1/8/8/8/8/8/8/4K1N1 w - - 0 1", {"g1f3", "g8f6", "f3g1", "f6g8"}, 2, 1},
    {"twice back, counted to 1", "4k1n1/8/8/8/8/8/8/4K1N1 w - - 0 1",
     {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, 1, 1},
    {"twice back, counted to 2", "4k1n1/8/8/8/8/8/8/4K1N1 w - - 0 1",
     {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, 2, 2},
    {"after a pawn move, only the positions since it", "4k1n1/8/8/8/8/8/P7/4K1N1 w - - 0 1",
     {"g1f3", "g8f6", "f3g1", "f6g8", "a2a3", "g8f6", "g1f3", "f6g8", "f3g1"}, 2, 1},
    {"a large clock with no records below", "4k1n1/8/8/8/8/8/8/4K1N1 w - - 90 80", {"g1f3"}, 2, 0},
};

// Four knight moves bring the first position back once and eight bring it back twice, which a
// limit of 1 cuts to 1. After a2a3 the count starts anew, so only the position right after that
// move is found again. With a clock of 90 and one move played, the walk has to stop at the first
// record and not go back 90.
TEST(Repetitions, WithinTheFiftyMoveWindow) {
    for (const RepetitionCase& c : REPETITION_CASES) {
        Board board;
        ASSERT_EQ(fen_to_board(&board, c.fen), 0) << c.name;
        for (const char* m : c.moves) {
            const Move move = move_from_str(&board, m);
            // A word is read against the position reached so far, so each move must be made before
            // the next is read. ASSERT keeps a mistyped move from being played as NULLMOVE.
            ASSERT_NE(move, NULLMOVE) << c.name << ": " << m;
            make_move(&board, move);
        }
        EXPECT_EQ(board_repetitions(&board, c.enough), c.count) << c.name;
    }
}

TEST_F(BoardCore, ZobristKeys) {
    EXPECT_EQ(zob_color, 0x486B1D78800041A7ULL);
    for (int c = 0; c < 2; c++)
        for (int sq = 0; sq < 64; sq++) {
            // Type indexes 0 and 7 hold zero keys, so XORing them in changes nothing.
            EXPECT_EQ(zob_piece[c][0][sq], 0u);
            EXPECT_EQ(zob_piece[c][7][sq], 0u);
        }
    set_initial();
    // The literal pins the random tables as well as the formula: another seed or another order of
    // draws would change it.
    EXPECT_EQ(board_key(board.get()), 0x8FB277D45983F206ULL);
    EXPECT_EQ(board_key(board.get()), 10354470247196783110ULL);

    uint64_t white_to_move = board_key(board.get());
    board->color = BLACK;
    EXPECT_EQ(board_key(board.get()), white_to_move ^ zob_color);
    uint64_t no_ep = board_key(board.get());
    // board_key works from the fields and not from the stored key, so changing a field is enough
    // to see its effect.
    board->posp->ep_sq = E3;
    EXPECT_EQ(board_key(board.get()), no_ep ^ zob_ep[E3]);
    // Were this entry zero, the check above would pass even if the en passant square were ignored.
    EXPECT_NE(zob_ep[E3], 0u);
    board->posp->ep_sq = D3;
    EXPECT_NE(board_key(board.get()), no_ep ^ zob_ep[E3]);
    board->posp->castle_rights = 0;
    board->posp->ep_sq = 0;
    // Black is still to move, so the comparison starts from `no_ep`; clearing the rights must take
    // out all four castling keys and nothing else.
    EXPECT_EQ(board_key(board.get()),
              no_ep ^ zob_castle[0][0] ^ zob_castle[0][1] ^ zob_castle[1][0] ^ zob_castle[1][1]);

    uint64_t pawns = 0;
    for (int f = 0; f < 8; f++) pawns ^= zob_piece[WHITE][PAWN][A2 + f] ^ zob_piece[BLACK][PAWN][A7 + f];
    // Black is to move and the rights are gone by now, yet the pawn key is made of the pawns
    // alone, so neither enters it.
    EXPECT_EQ(board_pawn_key(board.get()), pawns);
}

TEST_F(BoardCore, IsOk) {
    struct Case {
        const char* what;
        bool ok;
        void (*spoil)(Board*);
    };
    const Case cases[] = {
        {"initial position", true, [](Board*) {}},
        {"empty white king set", false,
         [](Board* b) {
             b->pieces[WHITE][KING] = 0;
             b->pieces[WHITE][BB_ALL] &= ~sq_bit[E1];
             b->all_pieces &= ~sq_bit[E1];
             // With the king gone from all three sets, king_sq takes the lowest bit of an empty
             // set, 63. Comparing king_sq with the lowest bit would therefore still succeed; the
             // number of kings has to be checked.
             b->king_sq[WHITE] = lsb(b->pieces[WHITE][KING]);
         }},
        {"two black kings", false,
         [](Board* b) {
             // The new king is in the unions too, and king_sq still names the lowest one (e8 is 4,
             // e5 is 28), so only the count is wrong.
             b->pieces[BLACK][KING] |= sq_bit[E5];
             b->pieces[BLACK][BB_ALL] |= sq_bit[E5];
             b->all_pieces |= sq_bit[E5];
         }},
        {"square in both colours", false,
         [](Board* b) {
             // all_pieces already holds e2 from the white pawn, so the unions still add up and
             // only the overlap of the colours shows.
             b->pieces[BLACK][PAWN] |= sq_bit[E2];
             b->pieces[BLACK][BB_ALL] |= sq_bit[E2];
         }},
        {"piece missing from its colour set", false, [](Board* b) { b->pieces[WHITE][BB_ALL] &= ~sq_bit[A2]; }},
        {"piece missing from all_pieces", false, [](Board* b) { b->all_pieces &= ~sq_bit[A2]; }},
        {"stray all_pieces square", false, [](Board* b) { b->all_pieces |= sq_bit[E4]; }},
        {"square in two type sets", false, [](Board* b) { b->pieces[WHITE][KNIGHT] |= sq_bit[A2]; }},
        {"king_sq off its king", false, [](Board* b) { b->king_sq[BLACK] = D8; }},
        {"king_sq out of range", false, [](Board* b) { b->king_sq[WHITE] = 64; }},
        {"negative king_sq", false, [](Board* b) { b->king_sq[BLACK] = -1; }},
        {"colour out of range", false, [](Board* b) { b->color = 2; }},
        {"usable right the key does not hold", false, [](Board* b) { b->posp->castle_rights &= ~BLACK_OOO; }},
        {"usable right without its rook", false,
         [](Board* b) {
             b->pieces[WHITE][ROOK] &= ~sq_bit[H1];
             b->pieces[WHITE][BB_ALL] &= ~sq_bit[H1];
             b->all_pieces &= ~sq_bit[H1];
         }},
        {"usable right without its king at home", false,
         [](Board* b) {
             b->pieces[BLACK][KING] = sq_bit[E6];
             // XOR with both squares moves the king: the set e8 bit is cleared and the clear e6
             // bit is set.
             b->pieces[BLACK][BB_ALL] ^= sq_bit[E8] | sq_bit[E6];
             b->all_pieces ^= sq_bit[E8] | sq_bit[E6];
             b->king_sq[BLACK] = E6;
         }},
        {"right held in the key but no longer usable", true,
         [](Board* b) {
             // A right may stay in castle_rights after its rook has gone, as long as castle_usable
             // no longer holds it.
             b->posp->castle_usable &= ~WHITE_OO;
             b->pieces[WHITE][ROOK] &= ~sq_bit[H1];
             b->pieces[WHITE][BB_ALL] &= ~sq_bit[H1];
             b->all_pieces &= ~sq_bit[H1];
         }},
        // Fields outside the five rules are not looked at.
        {"stale mailbox and unions", true,
         [](Board* b) {
             b->mailbox[E4] = QUEEN;
             b->pieces[WHITE][BB_RQ] = ~Bitboard(0);
             b->material[BLACK] = -5;
         }},
    };
    for (const Case& c : cases) {
        // GoogleTest sets the fixture up once per test, but each case spoils the board, so it is
        // rebuilt here.
        SetUp();
        set_initial();
        c.spoil(board.get());
        EXPECT_EQ(board_is_ok(board.get()), c.ok) << c.what;
    }
}

TEST_F(BoardCore, CopyIsIndependent) {
    set_initial();
    board->nmoves = 5;
    board->posp = &board->posinfo[5];
    board->posinfo[3].key = 33;
    board->posp->key = 55;
    auto copy = std::make_unique<Board>();
    board_copy(copy.get(), board.get());
    // posp points into the board's own records, so a copy must aim it at its own array. A pointer
    // copied as it stands would let the write to copy->posp below change the original.
    EXPECT_EQ(copy->posp, &copy->posinfo[5]);
    EXPECT_EQ(copy->posinfo[3].key, 33u);
    EXPECT_EQ(copy->posp->key, 55u);
    EXPECT_EQ(copy->all_pieces, board->all_pieces);
    EXPECT_EQ(0, std::memcmp(copy->mailbox, board->mailbox, sizeof board->mailbox));
    copy->posp->key = 7;
    EXPECT_EQ(board->posp->key, 55u);
}

TEST_F(BoardCore, HasRoom) {
    struct Case {
        int nmoves;
        bool room;
    };
    // The edge lies between 1022 and 1023; 1100 shows that counts beyond it are refused too, not
    // just the exact limit.
    const Case cases[] = {{0, true}, {1021, true}, {1022, true}, {1023, false}, {1100, false}};
    for (const Case& c : cases) {
        board->nmoves = c.nmoves;
        EXPECT_EQ(board_has_room(board.get()), c.room) << c.nmoves;
    }
}

// The board module builds a position from its parts, without any text: what it keeps, drops
// and refuses, and a refused one leaves the board as it was.
TEST_F(BoardCore, FromParts) {
    const int back[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
    auto initial = [&] {
        BoardParts p{};
        for (int f = 0; f < 8; f++) {
            // Codes run from a8 (0) to h1 (63); a negative code is a black piece, a positive one
            // white and 0 an empty square.
            p.codes[f] = -back[f];
            p.codes[8 + f] = -PAWN;
            p.codes[48 + f] = PAWN;
            p.codes[56 + f] = back[f];
        }
        p.color = WHITE;
        p.castle_rights = WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO;
        return p;
    };
    Board from_text;
    ASSERT_EQ(fen_to_board(&from_text, INITIAL_FEN), 0);
    BoardParts parts = initial();
    ASSERT_EQ(board_from_parts(board.get(), &parts), 0);
    EXPECT_EQ(board->posp->key, from_text.posp->key);
    EXPECT_EQ(board->posp->castle_rights, from_text.posp->castle_rights);
    EXPECT_TRUE(board_is_ok(board.get()));

    // A right whose rook has gone, and an en passant square no pawn stepped over, are dropped.
    parts = initial();
    parts.codes[63] = 0;
    // Square 63 is h1, so white's short castling goes. Square 20 is e6, but the black pawn still
    // stands on e7 and cannot have stepped over it, so the en passant square becomes 0.
    parts.ep_sq = 20;
    ASSERT_EQ(board_from_parts(board.get(), &parts), 0);
    EXPECT_EQ(board->posp->castle_rights, WHITE_OOO | BLACK_OO | BLACK_OOO);
    EXPECT_EQ(board->posp->ep_sq, 0);

    // The key of the last accepted position; each refused build below must leave it in place.
    const uint64_t kept = board->posp->key;
    // The codes changed are a1 (56), where a pawn may not stand, e7 and e6 (12 and 20), which put
    // a white queen on the open file before the black king with White to move, and e1 (60), the
    // white king's square.
    const struct { const char* what; void (*spoil)(BoardParts*); } refused[] = {
        {"a pawn on the back rank", [](BoardParts* p) { p->codes[56] = PAWN; }},
        {"the side not to move in check", [](BoardParts* p) { p->codes[12] = 0; p->codes[20] = QUEEN; }},
        {"no white king", [](BoardParts* p) { p->codes[60] = 0; }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        parts = initial();
        c.spoil(&parts);
        EXPECT_EQ(board_from_parts(board.get(), &parts), -1);
        EXPECT_EQ(board->posp->key, kept);
    }
}

}  // namespace
