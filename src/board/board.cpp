/*
 * Sets up positions from their parts, checks them, and copies or shortens their record stack.
 * board_from_parts builds in a scratch board, drops rights and en passant squares that cannot
 * hold, and touches the caller's board only after board_is_ok and the check test have passed. posp
 * points into the board's own posinfo array, so code that copies a board or shifts its records
 * must set it again. The attack tables must be filled before a position is built, since the check
 * tests read them.
 */
#include "board/board.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "board/attacks.h"
#include "board/move.h"
#include "core/util.h"

// Indexed by PieceType. The values of pawn and king do not enter the material sums of
// board_from_parts, which run from knight to queen.
const int piece_value[7] = {0, 70, 325, 326, 500, 975, 10000};
// A full set weighs 2*1 + 2*1 + 2*2 + 4 = 12 a side, 24 for both, which is max_phase; change the
// weights and that constant together.
const int phase_weight[7] = {0, 0, 1, 1, 2, 4, 0};

// The 1 is widened before the shift, as an int could not be shifted up to bit 63.
static constexpr Bitboard bit(int sq) { return Bitboard(1) << sq; }
const Bitboard sq_bit[64] = {
    bit(0),  bit(1),  bit(2),  bit(3),  bit(4),  bit(5),  bit(6),  bit(7),
    bit(8),  bit(9),  bit(10), bit(11), bit(12), bit(13), bit(14), bit(15),
    bit(16), bit(17), bit(18), bit(19), bit(20), bit(21), bit(22), bit(23),
    bit(24), bit(25), bit(26), bit(27), bit(28), bit(29), bit(30), bit(31),
    bit(32), bit(33), bit(34), bit(35), bit(36), bit(37), bit(38), bit(39),
    bit(40), bit(41), bit(42), bit(43), bit(44), bit(45), bit(46), bit(47),
    bit(48), bit(49), bit(50), bit(51), bit(52), bit(53), bit(54), bit(55),
    bit(56), bit(57), bit(58), bit(59), bit(60), bit(61), bit(62), bit(63),
};

// Chess960: a right needs its rook on its square and the king on the same back rank, on the
// side of the king the right names.
static int castle960_rights_at_home(const Board* board) {
    int rights = 0;
    for (int slot = 0; slot < CASTLE_SLOTS; slot++) {
        // Slots 0 and 1 are White's and 2 and 3 Black's, with the king side on the even ones, so
        // slot >> 1 is the colour and 1 << slot the CastleRight bit.
        const int c = slot >> 1, rook = board->castle_rook_sq[slot], king = board->king_sq[c];
        const int back = c == WHITE ? 7 : 0;
        // The range test comes first because the rook square indexes sq_bit below.
        if (rook < 0 || rook > 63 || row_of(rook) != back || row_of(king) != back) continue;
        if (!(board->pieces[c][ROOK] & sq_bit[rook]) || !(board->pieces[c][KING] & sq_bit[king])) continue;
        const bool king_side = (slot & 1) == 0;
        // With the white king on f1 and the rook on g1, file 6 is beyond file 5, so slot 0 gives
        // WHITE_OO.
        if (king_side ? file_of(rook) > file_of(king) : file_of(rook) < file_of(king)) rights |= 1 << slot;
    }
    return rights;
}

int castle_rights_at_home(const Board* board) {
    if (board->chess960) return castle960_rights_at_home(board);
    const Bitboard* w = board->pieces[WHITE];
    const Bitboard* b = board->pieces[BLACK];
    int rights = 0;
    if (w[KING] & sq_bit[E1]) {
        if (w[ROOK] & sq_bit[H1]) rights |= WHITE_OO;
        if (w[ROOK] & sq_bit[A1]) rights |= WHITE_OOO;
    }
    if (b[KING] & sq_bit[E8]) {
        if (b[ROOK] & sq_bit[H8]) rights |= BLACK_OO;
        if (b[ROOK] & sq_bit[A8]) rights |= BLACK_OOO;
    }
    return rights;
}

bool board_is_ok(const Board* board) {
    if (board->color != WHITE && board->color != BLACK) return false;
    // Checked before anything else uses them, since the king squares index sq_bit further down.
    for (int c = WHITE; c <= BLACK; c++)
        if (board->king_sq[c] < 0 || board->king_sq[c] > 63) return false;
    for (int sq = 0; sq < 64; sq++) {
        // A piece must show up exactly twice, in BB_ALL and under its own type. The loop ends at
        // KING because the combined slots BB_BQ and BB_RQ would count sliders again.
        int count[2] = {0, 0};
        for (int c = WHITE; c <= BLACK; c++)
            for (int slot = BB_ALL; slot <= KING; slot++)
                if (board->pieces[c][slot] & sq_bit[sq]) count[c]++;
        bool occupied = (board->all_pieces & sq_bit[sq]) != 0;
        bool ok = (count[WHITE] == 2 && count[BLACK] == 0 && occupied) ||
                  (count[WHITE] == 0 && count[BLACK] == 2 && occupied) ||
                  (count[WHITE] == 0 && count[BLACK] == 0 && !occupied);
        if (!ok) return false;
    }
    for (int c = WHITE; c <= BLACK; c++) {
        // With no king, lsb gives 63 and this bit test fails; the count after it turns away a
        // second king.
        if (!(board->pieces[c][KING] & sq_bit[board->king_sq[c]])) return false;
        if (popcount(board->pieces[c][KING]) != 1) return false;
    }
    // A usable right is one the key still counts, with its king and rook at home.
    const int usable = board->posp->castle_usable;
    if (usable & ~board->posp->castle_rights) return false;
    return (usable & ~castle_rights_at_home(board)) == 0;
}

// Records above the current one are scratch for the search, so they need not be copied.
void board_copy(Board* dst, const Board* src) {
    BR_ASSERT(src->nmoves >= 0 && src->nmoves < POSINFO_SIZE);
    size_t records = size_t(src->nmoves) + 1;
    std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src),
                offsetof(Board, posinfo) + records * sizeof(PosInfo));
    // The copied pointer still leads into src.
    dst->posp = &dst->posinfo[dst->nmoves];
}

void board_drop_history(Board* board, int keep) {
    BR_ASSERT(keep >= 0);
    const int window = std::min(board->posp->fifty, keep);
    // An even count keeps the side to move on the parity of nmoves.
    int first = board->nmoves - window;
    // With nmoves 301, fifty 10 and keep 100, first goes from 291 to 290. The stack then holds 12
    // records, nmoves becomes 11 and move_offset grows by 145, so the move number stays 151.
    // Rounding down keeps one older record rather than losing one of the window.
    first -= first & 1;
    if (first <= 0) return;
    const int records = board->nmoves - first + 1;
    // The old and new places may overlap, hence memmove.
    std::memmove(static_cast<void*>(board->posinfo), static_cast<const void*>(board->posinfo + first),
                 size_t(records) * sizeof(PosInfo));
    board->nmoves -= first;
    board->move_offset += first / 2;
    board->posp = &board->posinfo[board->nmoves];
}

bool board_has_room(const Board* board) {
    // With the present constants the second test decides: nmoves 1022 passes and 1023 does not,
    // while the first would hold up to 1149.
    return board->nmoves + 1 + MAX_PLY + 1 < POSINFO_SIZE && board->nmoves + 1 < MAX_GAME_PLY;
}

static constexpr Bitboard BACK_RANKS = 0xFF000000000000FFULL;

// A target square only counts when a pawn of the side not to move has just
// double-stepped over it; anything else would let the generator capture a phantom.
static bool ep_square_fits(const Board* b, int ep_sq) {
    int them = b->color ^ 1;
    // With White to move and a target on e6 (20), the black pawn must stand on e5 (28) and have
    // come from e7 (12).
    int behind = them == BLACK ? ep_sq + 8 : ep_sq - 8;
    int origin = them == BLACK ? ep_sq - 8 : ep_sq + 8;
    int wanted_row = b->color == WHITE ? 2 : 5;
    // This row test also keeps behind and origin on the board before they index sq_bit.
    if (row_of(ep_sq) != wanted_row) return false;
    if (!(b->pieces[them][PAWN] & sq_bit[behind])) return false;
    return !(b->all_pieces & (sq_bit[ep_sq] | sq_bit[origin]));
}

// Whether `by` attacks sq; kings count only when asked.
static bool attacked_by(const Board* b, int sq, int by, bool with_king) {
    const Bitboard* p = b->pieces[by];
    // Attacks are looked up from sq outward. Pawns attack one way only, so the table of the other
    // colour finds the squares from which a pawn of `by` hits sq.
    if (pawn_atk[by ^ 1][sq] & p[PAWN]) return true;
    if (knight_atk[sq] & p[KNIGHT]) return true;
    if (bishop_attacks(sq, b->all_pieces) & p[BB_BQ]) return true;
    if (rook_attacks(sq, b->all_pieces) & p[BB_RQ]) return true;
    return with_king && (king_atk[sq] & p[KING]);
}

// The caller must give codes within -6..6 and an nmoves that fits the record stack, as both serve
// as indexes.
int board_from_parts(Board* board, const BoardParts* parts) {
    BR_ASSERT(board != nullptr);
    const int color = parts->color, nmoves = parts->nmoves;
    int rights = parts->castle_rights, ep_sq = parts->ep_sq;

    // Build in scratch so that rejected parts leave the caller's board alone.
    Board scratch;
    std::memset(static_cast<void*>(&scratch), 0, offsetof(Board, posinfo));
    scratch.nmoves = nmoves;
    scratch.move_offset = parts->move_offset;
    scratch.color = color;
    for (int sq = 0; sq < 64; sq++) {
        int code = parts->codes[sq];
        if (code == 0) continue;
        int c = code > 0 ? WHITE : BLACK;
        int type = code > 0 ? code : -code;
        scratch.mailbox[sq] = type;
        scratch.pieces[c][type] |= sq_bit[sq];
        scratch.pieces[c][BB_ALL] |= sq_bit[sq];
    }
    for (int c = WHITE; c <= BLACK; c++) {
        Bitboard* p = scratch.pieces[c];
        p[BB_BQ] = p[BISHOP] | p[QUEEN];
        p[BB_RQ] = p[ROOK] | p[QUEEN];
        // A missing king yields 63 here and is rejected by board_is_ok.
        scratch.king_sq[c] = lsb(p[KING]);
    }
    scratch.all_pieces = scratch.pieces[WHITE][BB_ALL] | scratch.pieces[BLACK][BB_ALL];
    static constexpr int STANDARD_ROOKS[CASTLE_SLOTS] = {H1, A1, H8, A8};
    scratch.chess960 = parts->chess960 ? 1 : 0;
    // Standard chess gets the corner squares, so the castle_kept loop below serves both rule sets.
    for (int slot = 0; slot < CASTLE_SLOTS; slot++)
        scratch.castle_rook_sq[slot] = scratch.chess960 ? parts->castle_rook_sq[slot] : STANDARD_ROOKS[slot];

    PosInfo* pos = &scratch.posinfo[nmoves];
    std::memset(static_cast<void*>(pos), 0, sizeof *pos);
    scratch.posp = pos;
    // A right whose king or rook is away from home could never be used: it is not kept.
    rights &= castle_rights_at_home(&scratch);
    pos->castle_rights = rights;
    pos->castle_usable = rights;
    // A move from or to the king's or a rook's home square ends the rights that need it.
    for (int& kept : scratch.castle_kept) kept = WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO;
    for (int slot = 0; slot < CASTLE_SLOTS; slot++) {
        if (!(rights & (1 << slot))) continue;
        const int c = slot >> 1;
        // With all four standard rights, e1 keeps 12, h1 keeps 14 and a1 keeps 13, while squares
        // without a king or rook of a right keep 15.
        scratch.castle_kept[scratch.king_sq[c]] &= ~(c == WHITE ? WHITE_OO | WHITE_OOO : BLACK_OO | BLACK_OOO);
        scratch.castle_kept[scratch.castle_rook_sq[slot]] &= ~(1 << slot);
    }

    if (!board_is_ok(&scratch)) return -1;
    if ((scratch.pieces[WHITE][PAWN] | scratch.pieces[BLACK][PAWN]) & BACK_RANKS) return -1;
    // This needs the king squares board_is_ok has just confirmed. Kings count as attackers, so
    // adjacent kings are rejected too, which is why in_check below can leave them out.
    if (attacked_by(&scratch, scratch.king_sq[color ^ 1], color, true)) return -1;
    // An unfit target is cleared and the position still accepted. 0 is free to mean none, since a8
    // is never an en passant square.
    if (ep_sq != 0 && !ep_square_fits(&scratch, ep_sq)) ep_sq = 0;

    // Counts down from max_phase: a lone white rook gives material 500 and phase 22. Extra
    // promoted pieces can take it below 0.
    scratch.phase = max_phase;
    for (int c = WHITE; c <= BLACK; c++) {
        for (int type = KNIGHT; type <= QUEEN; type++) {
            int count = popcount(scratch.pieces[c][type]);
            scratch.material[c] += piece_value[type] * count;
            scratch.phase -= phase_weight[type] * count;
        }
    }

    pos->ep_sq = ep_sq;
    pos->fifty = parts->fifty;
    pos->move = NULLMOVE;
    pos->in_check = attacked_by(&scratch, scratch.king_sq[color], color ^ 1, false) ? 1 : 0;
    // The keys come last, once pieces, rights and en passant square are final.
    pos->key = board_key(&scratch);
    pos->pawn_key = board_pawn_key(&scratch);

    std::memcpy(static_cast<void*>(board), static_cast<const void*>(&scratch), offsetof(Board, posinfo));
    // Clears the records below the position, so nothing from an earlier game on this board stays
    // there as history.
    std::memset(static_cast<void*>(board->posinfo), 0, size_t(nmoves) * sizeof(PosInfo));
    board->posinfo[nmoves] = *pos;
    // The copied posp pointed into scratch, which ends with this call.
    board->posp = &board->posinfo[nmoves];
    return 0;
}

