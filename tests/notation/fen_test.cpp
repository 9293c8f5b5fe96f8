/*
 * Checks that fen_to_board either refuses a text and leaves the board as it was, or builds a
 * consistent board that board_to_fen writes back in normal form. Tables cover the syntax, the
 * castling rights, the derived fields and the records below the new position; a randomized test
 * then puts mutated texts through the same two-way rule. The fixture's board is reused from case
 * to case, so a refusal is judged against what the previous call left there. Keys are compared
 * with fixed constants, with board_key and with the key of the rewritten text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "board/attacks.h"
#include "notation/notation.h"

namespace {

class Fen : public ::testing::Test {
protected:
    std::string fen_of(const Board* b) {
        char text[256];
        board_to_fen(b, text);
        return text;
    }

    std::unique_ptr<Board> board = std::make_unique<Board>();
};

// One row of the read and write-back table. For a rejected text the key, nmoves and in_check
// columns are not looked at and hold 0.
struct FenCase {
    const char* what;
    const char* fen;
    const char* written;  // nullptr: rejected
    uint64_t key;
    // Half-moves before the position: 2 * (move - 1), plus 1 with Black to move. Move 41 with
    // Black to move gives 2 * 40 + 1 = 81. From move 512 on only the side counts, giving 0 or 1.
    int nmoves;
    int in_check;
};

const std::string INITIAL_PLACEMENT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
// The placement is 43 characters long, so 250 spaces push the side to move past character 255,
// where the text is cut. In the next text the six fields and their spaces end at character 57, so
// the cut falls among the x characters of the ignored seventh field.
const std::string LONG_GAP_TEXT = INITIAL_PLACEMENT + std::string(250, ' ') + "w KQkq - 0 1";
const std::string LONG_TAIL_TEXT = INITIAL_PLACEMENT + " w KQkq - 0 1 " + std::string(300, 'x');
// These pointers refer into the strings above, which are initialized first because such objects in
// one source file are set up in order of definition.
const char* const LONG_GAP = LONG_GAP_TEXT.c_str();
const char* const LONG_TAIL = LONG_TAIL_TEXT.c_str();

// Keys come from a separate implementation of the hashing scheme.
TEST_F(Fen, ReadAndWriteBack) {
    // The written column is the normal form: rights in KQkq order, a missing clock as 0, a missing
    // move number as 1, and a target only when an enemy pawn stands in front of it while the
    // target and that pawn's start square are empty. Such a target stays in the text even when no
    // pawn can capture, as after 1. e4. Clock and move number do not enter the key, so the two
    // bare kings with White to move share one key at clock 7, at clock 99 and at move 511.
    const FenCase cases[] = {
        {"initial position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x8FB277D45983F206ULL, 0, 0},
        {"en-passant target after 1. e4, no capture possible", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x35262C1CA6468314ULL, 1, 0},
        {"four fields, Black to move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 0xC7D96AACD983B3A1ULL, 1, 0},
        {"four fields, White to move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x8FB277D45983F206ULL, 0, 0},
        {"five fields", "4k3/8/8/8/8/8/8/4K3 w - - 7", "4k3/8/8/8/8/8/8/4K3 w - - 7 1", 0x8548BA2CEC0B4AB6ULL, 0, 0},
        {"runs of spaces, leading and trailing", "  rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR   w  KQkq   -  0   1  ", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x8FB277D45983F206ULL, 0, 0},
        {"a seventh field is ignored", "4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0x8548BA2CEC0B4AB6ULL, 0, 0},
        {"tab is not a separator", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\tw KQkq - 0 1", nullptr, 0, 0, 0},
        {"tab inside the side field", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w\t KQkq - 0 1", nullptr, 0, 0, 0},
        {"no kings", "8/8/8/8/8/8/8/8 w - - 0 1", nullptr, 0, 0, 0},
        {"placement of 14 characters", "4k3/8/8/8/8/8/8 w - - 0 1", nullptr, 0, 0, 0},
        {"digit 9", "4k3/9/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"digit 0", "4k2n0/8/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"number 08 reads as 8, then 8 again", "4k3/08/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"number 44 read as one", "4k3/44/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"number 11 read as one", "4k3/11pppppp/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"digits split by a letter", "4k3/1p1p1p1p/8/8/8/8/8/4K3 w - - 0 1", "4k3/1p1p1p1p/8/8/8/8/8/4K3 w - - 0 1", 0xB6DCBE23CBB17760ULL, 0, 0},
        {"short rank", "4k3/7/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"long rank", "4k3/ppppppppp/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"short last rank", "4k3/8/8/8/8/8/8/4K2 w - - 0 1", nullptr, 0, 0, 0},
        {"piece past the last square", "4k3/8/8/8/8/8/8/4K3K w - - 0 1", nullptr, 0, 0, 0},
        {"digit past the last square", "4k3/8/8/8/8/8/8/4K31 w - - 0 1", nullptr, 0, 0, 0},
        {"nine ranks", "4k3/8/8/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"trailing slash", "4k3/8/8/8/8/8/8/4K3/ w - - 0 1", nullptr, 0, 0, 0},
        {"unknown upper-case letter", "4k3/8/8/8/8/8/8/4K2X w - - 0 1", nullptr, 0, 0, 0},
        {"unknown lower-case letter", "4k2x/8/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"other character", "4k3/8/8/8/8/8/8/4K2* w - - 0 1", nullptr, 0, 0, 0},
        {"two black kings", "4k2k/8/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"no white king", "4k3/8/8/8/8/8/8/4Q3 w - - 0 1", nullptr, 0, 0, 0},
        {"white pawn on the last rank", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"black pawn on the first rank", "4k3/8/8/8/8/8/8/p3K3 b - - 0 1", nullptr, 0, 0, 0},
        {"white pawn on the first rank", "4k3/8/8/8/8/8/8/P3K3 w - - 0 1", nullptr, 0, 0, 0},
        {"black pawn on the last rank", "p3k3/8/8/8/8/8/8/4K3 b - - 0 1", nullptr, 0, 0, 0},
        {"side to move in check by a rook", "4k3/8/8/8/8/8/8/4K2r w - - 0 1", "4k3/8/8/8/8/8/8/4K2r w - - 0 1", 0x9EAB081CBDFC6B0CULL, 0, 1},
        {"side to move in check by a pawn", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 0x65A9D75525A54619ULL, 0, 1},
        {"side to move in check by a knight", "4k3/8/3N4/8/8/8/8/4K3 b - - 0 1", "4k3/8/3N4/8/8/8/8/4K3 b - - 0 1", 0x38A4406B764D0E62ULL, 1, 1},
        {"side to move in check by a queen diagonal", "4k3/8/8/8/Q7/8/8/4K3 b - - 0 1", "4k3/8/8/8/Q7/8/8/4K3 b - - 0 1", 0x58978782F52B9137ULL, 1, 1},
        {"diagonal check blocked", "4k3/3p4/8/8/Q7/8/8/4K3 b - - 0 1", "4k3/3p4/8/8/Q7/8/8/4K3 b - - 0 1", 0x519E92909F1FC76AULL, 1, 0},
        {"pawn ahead does not give check", "4k3/4P3/8/8/8/8/8/4K3 b - - 0 1", "4k3/4P3/8/8/8/8/8/4K3 b - - 0 1", 0x254F13526546CE70ULL, 1, 0},
        {"side not to move in check", "4k2R/8/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"side not to move in check by a pawn", "4k3/3P4/8/8/8/8/8/4K3 w - - 0 1", nullptr, 0, 0, 0},
        {"kings side by side", "8/8/8/3kK3/8/8/8/8 w - - 0 1", nullptr, 0, 0, 0},
        {"side upper case", "4k3/8/8/8/8/8/8/4K3 W - - 0 1", nullptr, 0, 0, 0},
        {"side two characters", "4k3/8/8/8/8/8/8/4K3 wb - - 0 1", nullptr, 0, 0, 0},
        {"side missing", "4k3/8/8/8/8/8/8/4K3", nullptr, 0, 0, 0},
        {"castling missing", "4k3/8/8/8/8/8/8/4K3 w", nullptr, 0, 0, 0},
        {"en passant missing", "4k3/8/8/8/8/8/8/4K3 w -", nullptr, 0, 0, 0},
        {"castling rights in any order", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w qkQK - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x8FB277D45983F206ULL, 0, 0},
        {"castling repeats", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KkKk - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kk - 0 1", 0x3F1DC36D0DC362C8ULL, 0, 0},
        {"castling five characters", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqK - 0 1", nullptr, 0, 0, 0},
        {"castling with a dash inside", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w K- - 0 1", nullptr, 0, 0, 0},
        {"castling unknown letter", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1", nullptr, 0, 0, 0},
        {"castling rights without their rooks are dropped", "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0x8548BA2CEC0B4AB6ULL, 0, 0},
        {"white to move, target behind a black pawn", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", 0xA3B82CF524BD483FULL, 2, 0},
        {"black to move, target behind a white pawn", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 0x5D1AC2AE7D832FC1ULL, 1, 0},
        {"trailing characters after the target", "4k3/8/8/3pP3/8/8/8/4K3 w - d6xyz 0 2", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", 0xA3B82CF524BD483FULL, 2, 0},
        {"field starting with a dash", "4k3/8/8/3pP3/8/8/8/4K3 w - -x 0 2", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 2", 0x182278FA105F1CD6ULL, 2, 0},
        {"target on the third rank with White to move", "4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 2", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 2", 0x182278FA105F1CD6ULL, 2, 0},
        {"target on the sixth rank with Black to move", "4k3/8/8/3pP3/8/8/8/4K3 b - d6 0 2", "4k3/8/8/3pP3/8/8/8/4K3 b - - 0 2", 0x50496582905F5D71ULL, 3, 0},
        {"no pawn behind the target", "4k3/8/8/3pP3/8/8/8/4K3 w - f6 0 2", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 2", 0x182278FA105F1CD6ULL, 2, 0},
        {"own pawn behind the target", "4k3/8/8/3P4/8/8/8/4K3 w - d6 0 2", "4k3/8/8/3P4/8/8/8/4K3 w - - 0 2", 0xD6D27CCD71D21EDAULL, 2, 0},
        {"target square occupied", "4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 2", "4k3/8/3n4/3pP3/8/8/8/4K3 w - - 0 2", 0x22D2E4DD484EDEF3ULL, 2, 0},
        {"pawn's start square occupied", "4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 2", "4k3/3n4/8/3pP3/8/8/8/4K3 w - - 0 2", 0x1210C4B72ACC300FULL, 2, 0},
        {"a8 reads as none", "4k3/8/8/8/8/8/8/4K3 w - a8 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0x8548BA2CEC0B4AB6ULL, 0, 0},
        {"bad file", "4k3/8/8/8/8/8/8/4K3 w - i6 0 1", nullptr, 0, 0, 0},
        {"bad rank", "4k3/8/8/8/8/8/8/4K3 w - e9 0 1", nullptr, 0, 0, 0},
        {"one character", "4k3/8/8/8/8/8/8/4K3 w - e 0 1", nullptr, 0, 0, 0},
        {"clock 99", "4k3/8/8/8/8/8/8/4K3 w - - 99 1", "4k3/8/8/8/8/8/8/4K3 w - - 99 1", 0x8548BA2CEC0B4AB6ULL, 0, 0},
        // Any clock and move number is kept as given; past move 511 the stack counts from the
        // set-up position.
        {"clock 100", "4k3/8/8/8/8/8/8/4K3 w - - 100 1", "4k3/8/8/8/8/8/8/4K3 w - - 100 1", 0x8548BA2CEC0B4AB6ULL, 0, 0},
        {"clock 1000000000", "4k3/8/8/8/8/8/8/4K3 w - - 1000000000 1", "4k3/8/8/8/8/8/8/4K3 w - - 1000000000 1", 0x8548BA2CEC0B4AB6ULL, 0, 0},
        {"clock 1000000001", "4k3/8/8/8/8/8/8/4K3 w - - 1000000001 1", nullptr, 0, 0, 0},
        {"clock negative", "4k3/8/8/8/8/8/8/4K3 w - - -1 1", nullptr, 0, 0, 0},
        {"clock without a number", "4k3/8/8/8/8/8/8/4K3 w - - x 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0x8548BA2CEC0B4AB6ULL, 0, 0},
        {"clock with trailing text", "4k3/8/8/8/8/8/8/4K3 w - - 5x 1", "4k3/8/8/8/8/8/8/4K3 w - - 5 1", 0x8548BA2CEC0B4AB6ULL, 0, 0},
        {"clock with a long digit run", "4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 1", nullptr, 0, 0, 0},
        {"move 511", "4k3/8/8/8/8/8/8/4K3 w - - 0 511", "4k3/8/8/8/8/8/8/4K3 w - - 0 511", 0x8548BA2CEC0B4AB6ULL, 1020, 0},
        {"move 511, Black to move", "4k3/8/8/8/8/8/8/4K3 b - - 0 511", "4k3/8/8/8/8/8/8/4K3 b - - 0 511", 0xCD23A7546C0B0B11ULL, 1021, 0},
        {"move 512", "4k3/8/8/8/8/8/8/4K3 w - - 0 512", "4k3/8/8/8/8/8/8/4K3 w - - 0 512", 0x8548BA2CEC0B4AB6ULL, 0, 0},
        {"move 600, Black to move", "4k3/8/8/8/8/8/8/4K3 b - - 100 600", "4k3/8/8/8/8/8/8/4K3 b - - 100 600", 0xCD23A7546C0B0B11ULL, 1, 0},
        {"move 1000000000", "4k3/8/8/8/8/8/8/4K3 w - - 0 1000000000", "4k3/8/8/8/8/8/8/4K3 w - - 0 1000000000", 0x8548BA2CEC0B4AB6ULL, 0, 0},
        {"move 1000000001", "4k3/8/8/8/8/8/8/4K3 w - - 0 1000000001", nullptr, 0, 0, 0},
        {"move with a long digit run", "4k3/8/8/8/8/8/8/4K3 w - - 0 99999999999999999999", nullptr, 0, 0, 0},
        {"move 0", "4k3/8/8/8/8/8/8/4K3 w - - 0 0", nullptr, 0, 0, 0},
        {"move without a number", "4k3/8/8/8/8/8/8/4K3 w - - 0 abc", nullptr, 0, 0, 0},
        {"move with trailing text", "4k3/8/8/8/8/8/8/4K3 w - - 0 12abc", "4k3/8/8/8/8/8/8/4K3 w - - 0 12", 0x8548BA2CEC0B4AB6ULL, 22, 0},
        {"fifty 12, nmoves 81", "4k3/8/8/8/8/8/8/4K3 b - - 12 41", "4k3/8/8/8/8/8/8/4K3 b - - 12 41", 0xCD23A7546C0B0B11ULL, 81, 0},
        {"text cut at 255 characters drops the side", LONG_GAP, nullptr, 0, 0, 0},
        {"cut inside an ignored field", LONG_TAIL, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x8FB277D45983F206ULL, 0, 0},
    };
    // The sentinel has to be in normal form, because it is compared letter for letter after a
    // refusal. Black to move at move 17 gives it nmoves 2 * 16 + 1 = 33, which no accepted row
    // shares.
    const char* sentinel = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 17";
    for (const FenCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(fen_to_board(board.get(), sentinel), 0);
        int result = fen_to_board(board.get(), c.fen);
        // A refusal must not leave a half-read position behind. nmoves is checked apart from the
        // text because the written move number does not settle it: move 512 is written as 512
        // while nmoves is 0.
        if (c.written == nullptr) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(fen_of(board.get()), sentinel);
            EXPECT_EQ(board->nmoves, 33);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(fen_of(board.get()), c.written);
        EXPECT_EQ(board->posp->key, c.key);
        EXPECT_EQ(board->nmoves, c.nmoves);
        // posp and nmoves name the same record in posinfo and have to change together.
        EXPECT_EQ(board->posp, &board->posinfo[c.nmoves]);
        EXPECT_EQ(board->posp->in_check, c.in_check);
        // No move led to a set-up position, so its record carries NULLMOVE.
        EXPECT_EQ(board->posp->move, NULLMOVE);
        EXPECT_TRUE(board_is_ok(board.get()));
    }
}

// A right is kept only while its king and its rook stand at home; the key counts the kept ones,
// so it equals the key of the written text.
TEST_F(Fen, CastlingRightsNeedTheirKingAndRookAtHome) {
    struct Case {
        const char* what;
        const char* fen;
        const char* written;
    };
    // A corner counts only with a rook of the right's own colour: in the row with a black rook on
    // h1, K is dropped and Qkq stays. A king off its square costs both rights of its side, so KQkq
    // becomes kq.
    const Case cases[] = {
        {"rook off its corner", "4k3/8/8/8/8/7R/8/4K3 w K - 0 1", "4k3/8/8/8/8/7R/8/4K3 w - - 0 1"},
        {"one rook beside its corner", "r3k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K1R1 w Qkq - 0 1"},
        {"king off its square", "r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R2K3R w kq - 0 1"},
        {"black queen-side rook away", "1r2k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "1r2k2r/8/8/8/8/8/8/R3K2R b KQk - 0 1"},
        {"an enemy rook on the corner", "r3k2r/8/8/8/8/8/8/R3K2r w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2r w Qkq - 0 1"},
        {"every right at home", "r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"},
    };
    // A second board reads the expected text so that both keys can be compared; equality shows
    // that a dropped right leaves no trace in the key.
    auto written = std::make_unique<Board>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(fen_to_board(board.get(), c.fen), 0);
        EXPECT_EQ(fen_of(board.get()), c.written);
        // The record holds the rights in two fields, and right after a set-up they must agree.
        EXPECT_EQ(board->posp->castle_usable, board->posp->castle_rights);
        EXPECT_EQ(board->posp->key, board_key(board.get()));
        ASSERT_EQ(fen_to_board(written.get(), c.written), 0);
        EXPECT_EQ(board->posp->key, written->posp->key);
    }
}

TEST_F(Fen, InitialConstant) {
    ASSERT_EQ(fen_to_board(board.get(), INITIAL_FEN), 0);
    EXPECT_EQ(fen_of(board.get()), INITIAL_FEN);
    // The same value as the 0x8FB277D45983F206 in the table above, written in decimal.
    EXPECT_EQ(board->posp->key, 10354470247196783110ULL);
}

TEST_F(Fen, DerivedFields) {
    struct Case {
        const char* fen;
        int material[2];
        int phase;
        int king_sq[2];
    };
    // Material leaves out pawns: 975 for the queen, 2 * 500 for the rooks and 2 * 651 for the
    // bishop and knight pairs make 3277. Phase is 24 for bare kings and falls as pieces are added,
    // by 4 for a queen, so the full set reaches 0 and seven queens give 24 - 28 = -4.
    const Case cases[] = {
        {INITIAL_FEN, {3277, 3277}, 0, {E1, E8}},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", {0, 0}, 24, {E1, E8}},
        // Promoted queens push the phase below zero.
        {"4k3/8/8/8/8/8/8/QQQQKQQQ w - - 0 1", {7 * 975, 0}, 24 - 28, {E1, E8}},
        {"1k6/8/2nb4/8/8/5R2/8/6K1 b - - 0 1", {500, 651}, 20, {G1, B8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_EQ(fen_to_board(board.get(), c.fen), 0);
        EXPECT_EQ(board->material[WHITE], c.material[WHITE]);
        EXPECT_EQ(board->material[BLACK], c.material[BLACK]);
        EXPECT_EQ(board->phase, c.phase);
        EXPECT_EQ(board->king_sq[WHITE], c.king_sq[WHITE]);
        EXPECT_EQ(board->king_sq[BLACK], c.king_sq[BLACK]);
        // BB_BQ and BB_RQ are stored unions, so they have to follow any change of the bishop, rook
        // and queen sets.
        for (int color = WHITE; color <= BLACK; color++) {
            const Bitboard* p = board->pieces[color];
            EXPECT_EQ(p[BB_BQ], p[BISHOP] | p[QUEEN]);
            EXPECT_EQ(p[BB_RQ], p[ROOK] | p[QUEEN]);
        }
        for (int sq = 0; sq < 64; sq++) {
            int type = board->mailbox[sq];
            // The mailbox holds the piece type without its colour, so the colour comes from the
            // black set. An empty square comes out as white here, but color is read only when type
            // is non-zero.
            int color = (board->pieces[BLACK][BB_ALL] & sq_bit[sq]) ? BLACK : WHITE;
            EXPECT_EQ(type != 0, (board->all_pieces & sq_bit[sq]) != 0) << sq;
            if (type) {
                EXPECT_TRUE(board->pieces[color][type] & sq_bit[sq]) << sq;
            }
        }
        // Rebuilt from zero by XOR over the pawns of both colours, so side to move, castling and
        // other pieces must not enter pawn_key; without pawns it is 0.
        uint64_t pawns = 0;
        for (int sq = 0; sq < 64; sq++)
            if (board->mailbox[sq] == PAWN)
                pawns ^= zob_piece[(board->pieces[BLACK][BB_ALL] & sq_bit[sq]) ? BLACK : WHITE][PAWN][sq];
        EXPECT_EQ(board->posp->pawn_key, pawns);
    }
}

// Records below the new position are cleared so no repetition reaches across a set-up.
TEST_F(Fen, ClearsEarlierRecords) {
    // Move 300 with White to move lands at index 2 * 299 = 598. The next set-up lands at 2 * 199 +
    // 1 = 399, well inside the range of marked records.
    ASSERT_EQ(fen_to_board(board.get(), "4k3/8/8/8/8/8/8/4K3 w - - 0 300"), 0);
    // Marks every record up to the current one with a non-zero key, so a record that is not
    // cleared shows up.
    for (int i = 0; i <= board->nmoves; i++) board->posinfo[i].key = 0xABCDu + i;
    ASSERT_EQ(fen_to_board(board.get(), "4k3/8/8/8/8/8/8/3K4 b - - 5 200"), 0);
    ASSERT_EQ(board->nmoves, 399);
    for (int i = 0; i < board->nmoves; i++) {
        const PosInfo& p = board->posinfo[i];
        // ORing the fields gives 0 only when each of them is 0, so one assertion covers them
        // together.
        ASSERT_EQ(p.key | p.move | unsigned(p.castle_rights | p.castle_usable | p.ep_sq | p.fifty | p.in_check), 0u)
            << i;
    }
    // The clearing must stop short of the new position's own record.
    EXPECT_NE(board->posp->key, 0u);
}

// Each statement dies in a child process, so the fixture's board is untouched. The patterns quote
// the asserted expression and therefore depend on the parameter names board and fen.
TEST_F(Fen, NullArgumentsAreFatal) {
    char text[256];
    EXPECT_DEATH(fen_to_board(nullptr, INITIAL_FEN), "Assertion 'board != NULL' failed\\.");
    EXPECT_DEATH(fen_to_board(board.get(), nullptr), "Assertion 'fen != NULL' failed\\.");
    EXPECT_DEATH(board_to_fen(nullptr, text), "Assertion 'board != NULL' failed\\.");
}

// Whatever the text, the result is a refusal or a consistent board that writes back
// to a FEN reading to the same position.
void check_outcome(Board* b, const std::string& text, const std::string& before) {
    char out[256], again[256];
    // On refusal the board must still write the text it wrote before the call, which the caller
    // has to pass in.
    if (fen_to_board(b, text.c_str()) != 0) {
        board_to_fen(b, out);
        ASSERT_EQ(before, out) << "rejected text changed the board: " << text;
        return;
    }
    ASSERT_TRUE(board_is_ok(b)) << text;
    ASSERT_EQ(b->posp, &b->posinfo[b->nmoves]);
    ASSERT_EQ(b->posp->key, board_key(b)) << text;
    board_to_fen(b, out);
    ASSERT_LT(std::strlen(out), 100u);
    uint64_t key = b->posp->key;
    // A separate board takes the rewritten text, so b keeps the accepted position for the caller's
    // next round.
    auto copy = std::make_unique<Board>();
    ASSERT_EQ(fen_to_board(copy.get(), out), 0) << out;
    board_to_fen(copy.get(), again);
    // The first output may differ from the input, but writing must settle after one pass: reading
    // that output and writing again gives the same text.
    ASSERT_STREQ(out, again);
    ASSERT_EQ(copy->posp->key, key);
}

// Every fourth round, starting with the first, uses 0 to 119 random bytes, and the others change a
// seed FEN by one to three edits. An accepted text stays on the board, so later refusals are
// tested against varied positions.
TEST_F(Fen, RandomAndMutatedTexts) {
    const char* seeds[] = {
        INITIAL_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
    };
    const char alphabet[] = "pnbrqkPNBRQK12345678/ wb-KQkqeh36 09\t";
    // A fixed seed makes the texts the same on each run, and adding or removing a draw changes the
    // ones after it. The shorter sanitized run covers the first 3000 of the same texts.
    std::mt19937 rng(2024);
#ifdef BRINDLE_SANITIZED
    const int rounds = 3000;
#else
    const int rounds = 30000;
#endif
    ASSERT_EQ(fen_to_board(board.get(), INITIAL_FEN), 0);
    for (int i = 0; i < rounds; i++) {
        std::string before = fen_of(board.get());
        std::string text;
        if (i % 4 == 0) {
            int len = int(rng() % 120);
            // The range 1 to 255 leaves out 0, which would end the text early when it is read as a
            // C string.
            for (int k = 0; k < len; k++) text += char(1 + rng() % 255);
        } else {
            text = seeds[rng() % std::size(seeds)];
            int edits = 1 + int(rng() % 3);
            // Erasing can empty the text, and rng() % text.size() would then divide by zero.
            for (int e = 0; e < edits && !text.empty(); e++) {
                size_t pos = rng() % text.size();
                // sizeof counts the closing NUL, which the - 1 keeps out of the draw.
                char ch = alphabet[rng() % (sizeof alphabet - 1)];
                switch (rng() % 3) {
                    case 0: text[pos] = ch; break;
                    case 1: text.insert(pos, 1, ch); break;
                    default: text.erase(pos, 1); break;
                }
            }
        }
        check_outcome(board.get(), text, before);
        // A failed ASSERT in check_outcome only returns from that function, so the loop has to ask
        // for it and stop here.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
