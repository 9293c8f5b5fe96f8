/*
 * Checks the conversions between moves, squares, pieces and their coordinate text, mostly with
 * tables whose failures name the row at fault. Plain tests cover the stateless helpers; the
 * CoordParse fixture adds a Board, because move_from_str judges a text against a position. A
 * parsed move is looked up in the output of gen_moves and then written back by move_to_str, so
 * parser, generator and writer must agree. Death tests at the end pin the assertion messages for
 * null arguments.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "board/attacks.h"
#include "board/movegen.h"
#include "notation/notation.h"

namespace {

// The functions under test share the signature int(int), so one table can hold them all; the name
// is kept only for the failure message.
struct LetterCase {
    const char* function;
    int (*fn)(int);
    int arg;
    int expected;
};

// The reverse functions differ in case and in failure value: char_to_piece takes upper case and
// gives 0 for an unknown letter, while char_to_promotion takes lower case and gives -1.
// promotion_to_char still answers in upper case. Rank index 0 is the eighth rank, so
// rank_to_char(0) is '8'.
TEST(Letters, EveryFunction) {
    const LetterCase cases[] = {
        {"piece_to_char", piece_to_char, 0, 0},
        {"piece_to_char", piece_to_char, PAWN, 'P'},
        {"piece_to_char", piece_to_char, KNIGHT, 'N'},
        {"piece_to_char", piece_to_char, BISHOP, 'B'},
        {"piece_to_char", piece_to_char, ROOK, 'R'},
        {"piece_to_char", piece_to_char, QUEEN, 'Q'},
        {"piece_to_char", piece_to_char, KING, 'K'},
        {"piece_to_char", piece_to_char, 7, 0},
        {"piece_to_char", piece_to_char, -1, 0},
        {"char_to_piece", char_to_piece, 'P', PAWN},
        {"char_to_piece", char_to_piece, 'N', KNIGHT},
        {"char_to_piece", char_to_piece, 'B', BISHOP},
        {"char_to_piece", char_to_piece, 'R', ROOK},
        {"char_to_piece", char_to_piece, 'Q', QUEEN},
        {"char_to_piece", char_to_piece, 'K', KING},
        {"char_to_piece", char_to_piece, 'n', 0},
        {"char_to_piece", char_to_piece, 'X', 0},
        {"char_to_piece", char_to_piece, 0, 0},
        {"promotion_to_char", promotion_to_char, PAWN, 0},
        {"promotion_to_char", promotion_to_char, KNIGHT, 'N'},
        {"promotion_to_char", promotion_to_char, BISHOP, 'B'},
        {"promotion_to_char", promotion_to_char, ROOK, 'R'},
        {"promotion_to_char", promotion_to_char, QUEEN, 'Q'},
        {"promotion_to_char", promotion_to_char, KING, 0},
        {"char_to_promotion", char_to_promotion, 'n', KNIGHT},
        {"char_to_promotion", char_to_promotion, 'b', BISHOP},
        {"char_to_promotion", char_to_promotion, 'r', ROOK},
        {"char_to_promotion", char_to_promotion, 'q', QUEEN},
        {"char_to_promotion", char_to_promotion, 'Q', -1},
        {"char_to_promotion", char_to_promotion, 'k', -1},
        {"char_to_promotion", char_to_promotion, 'p', -1},
        {"char_to_promotion", char_to_promotion, 0, -1},
        {"file_to_char", file_to_char, 0, 'a'},
        {"file_to_char", file_to_char, 7, 'h'},
        {"file_to_char", file_to_char, -1, 0},
        {"file_to_char", file_to_char, 8, 0},
        {"rank_to_char", rank_to_char, 0, '8'},
        {"rank_to_char", rank_to_char, 7, '1'},
        {"rank_to_char", rank_to_char, -1, 0},
        {"rank_to_char", rank_to_char, 8, 0},
    };
    for (const LetterCase& c : cases)
        EXPECT_EQ(c.fn(c.arg), c.expected) << c.function << "(" << c.arg << ")";
}

// Squares count from a8 = 0 along each rank down to h1 = 63, so e4 is 4 * 8 + 4 = 36. Failure has
// to be -1 because 0 is a real square. Text after the first two characters is ignored.
TEST(SquareText, SqFromStr) {
    const std::pair<const char*, int> cases[] = {
        {"a8", 0}, {"h8", 7}, {"a1", 56}, {"h1", 63}, {"e4", 36}, {"e4xyz", 36},
        {"i1", -1}, {"a9", -1}, {"a0", -1}, {"A1", -1}, {"a", -1}, {"", -1}, {"4e", -1},
    };
    for (const auto& [text, sq] : cases) EXPECT_EQ(sq_from_str(text), sq) << text;
}

// Only the shape is judged, so a1a1 passes. Unlike with sq_from_str, the whole word has to fit.
TEST(SquareText, IsMoveStr) {
    const std::pair<const char*, bool> cases[] = {
        {"e2e4", true}, {"e7e8q", true}, {"e7e8n", true}, {"a1a1", true},
        {"e7e8qq", false}, {"e7e8qxyz", false},  // nothing may follow the move
        {"e7e8Q", false}, {"e2e4x", false}, {"e7e8k", false}, {"E2E4", false},
        {"e2-e4", false}, {"e2e", false}, {"e2e9", false}, {"e2", false}, {"", false},
    };
    for (const auto& [text, shape] : cases) EXPECT_EQ(is_move_str(text), shape) << text;
}

// A move packs the from-square in bits 0-5, the to-square in bits 6-11, the piece from bit 12 and
// the promotion from bit 18. In 0x1934 these give 52 (e2), 36 (e4) and 1 (a pawn), with no
// promotion. The check and castling flags leave the text alone, and the last row shows that the
// promotion letter follows its bits even when the piece is no pawn.
TEST(CoordText, MoveToStr) {
    const std::pair<Move, const char*> cases[] = {
        {0x1934, "e2e4"},
        {0x1934 | CHECK_FLAG, "e2e4"},
        {0x8006FBC, "e1g1"},
        {Move(E1 | C1 << 6 | KING << 12) | CASTLE_FLAG | QS_CASTLE_FLAG, "e1c1"},
        {0x18006084, "e8c8"},
        {0x36094DC, "e5d6"},
        {0x141008, "a7a8q"},
        {Move(A2 | B1 << 6 | PAWN << 12 | KNIGHT << 18), "a2b1n"},
        {Move(G7 | H8 << 6 | PAWN << 12 | ROOK << 15 | BISHOP << 18), "g7h8b"},
        {Move(B1 | A3 << 6 | ROOK << 12 | ROOK << 18), "b1a3r"},
    };
    for (const auto& [move, text] : cases) {
        char out[256];
        move_to_str(move, out);
        EXPECT_STREQ(out, text);
    }
}

class CoordParse : public ::testing::Test {
protected:
    std::unique_ptr<Board> board = std::make_unique<Board>();
};

struct ParseCase {
    const char* fen;
    const char* text;
    const char* expected;  // "error", "null", or the text of the generated move
};

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const PROMOTE = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";
const char* const CASTLES = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";

// Two failures are kept apart: text without the shape of a move gives MOVE_ERROR, and well-formed
// text that matches no legal move in the position gives NULLMOVE. A pawn reaching the last rank
// without a promotion letter is of the second kind.
TEST_F(CoordParse, MoveFromStr) {
    const ParseCase cases[] = {
        {START, "e2e4", "e2e4"},
        {START, "g1f3", "g1f3"},
        {START, "e2e5", "null"},
        {START, "e3e4", "null"},   // empty from-square
        {START, "e7e5", "null"},   // Black's pawn while White is to move
        {START, "e2e4q", "null"},  // asks for a promotion the move has not
        {START, "z2e4", "error"},
        {START, "e2z4", "error"},
        {START, "e2e4k", "error"},
        {START, "e2e4x", "error"},
        {START, "e2e", "error"},
        {START, "", "error"},
        {PROMOTE, "e7e8", "null"},
        {PROMOTE, "e7e8q", "e7e8q"},
        {PROMOTE, "e7e8n", "e7e8n"},
        {PROMOTE, "e7e8Q", "error"},
        {PROMOTE, "e7e8qq", "error"},  // not the promotion to a queen with a letter too many
        {PROMOTE, "e7e8qxyz", "error"},
        {CASTLES, "e1g1", "e1g1"},
        {CASTLES, "e1c1", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "e8c8"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "e5d6"},
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", "null"},  // pinned bishop
        // After e2e4 a sideways step onto the pawn must not turn into the en-passant capture.
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", "f4e4", "null"},
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", "f4e3", "f4e3"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.text);
        ASSERT_EQ(fen_to_board(board.get(), c.fen), 0);
        Move move = move_from_str(board.get(), c.text);
        if (!strcmp(c.expected, "error")) {
            EXPECT_EQ(move, MOVE_ERROR);
        } else if (!strcmp(c.expected, "null")) {
            EXPECT_EQ(move, NULLMOVE);
        } else {
            MoveList list;
            gen_moves(board.get(), &list);
            bool generated = false;
            // Comparing whole Move values also covers flags, such as those for castling, which the
            // text does not show.
            for (int i = 0; i < list.count; i++) generated |= list.move[i] == move;
            EXPECT_TRUE(generated);
            char text[256] = "";
            // On a sentinel the text stays empty and the comparison fails, instead of move_to_str
            // aborting on NULLMOVE.
            if (move > MOVE_ERROR) move_to_str(move, text);
            EXPECT_STREQ(text, c.expected);
        }
    }
}

// EXPECT_DEATH runs the statement in a child process and matches its standard error, so renaming
// one of these parameters in the functions means changing the pattern here.
TEST_F(CoordParse, NullArgumentsAbort) {
    char text[256];
    ASSERT_EQ(fen_to_board(board.get(), START), 0);
    EXPECT_DEATH(sq_from_str(nullptr), "Assertion 'sq_str != NULL' failed\\.");
    EXPECT_DEATH(is_move_str(nullptr), "Assertion 'word != NULL' failed\\.");
    EXPECT_DEATH(move_to_str(0x1934, nullptr), "Assertion 'str_move != NULL' failed\\.");
    EXPECT_DEATH(move_to_str(NULLMOVE, text), "Assertion 'move != NULLMOVE' failed\\.");
    EXPECT_DEATH(move_from_str(nullptr, "e2e4"), "Assertion 'board != NULL' failed\\.");
    EXPECT_DEATH(move_from_str(board.get(), nullptr), "Assertion 'str_move != NULL' failed\\.");
}

}  // namespace
