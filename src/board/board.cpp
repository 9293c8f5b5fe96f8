#include "board/board.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "shell/util.h"

const int piece_value[7] = {0, 70, 325, 326, 500, 975, 10000};
const int phase_weight[7] = {0, 0, 1, 1, 2, 4, 0};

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

int castle_rights_at_home(const Board* board) {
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
    for (int c = WHITE; c <= BLACK; c++)
        if (board->king_sq[c] < 0 || board->king_sq[c] > 63) return false;
    for (int sq = 0; sq < 64; sq++) {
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
    dst->posp = &dst->posinfo[dst->nmoves];
}

void board_drop_history(Board* board, int keep) {
    BR_ASSERT(keep >= 0);
    const int window = std::min(board->posp->fifty, keep);
    // An even count keeps the side to move on the parity of nmoves.
    int first = board->nmoves - window;
    first -= first & 1;
    if (first <= 0) return;
    const int records = board->nmoves - first + 1;
    std::memmove(static_cast<void*>(board->posinfo), static_cast<const void*>(board->posinfo + first),
                 size_t(records) * sizeof(PosInfo));
    board->nmoves -= first;
    board->move_offset += first / 2;
    board->posp = &board->posinfo[board->nmoves];
}

bool board_has_room(const Board* board) {
    return board->nmoves + 1 + MAX_PLY + 1 < POSINFO_SIZE && board->nmoves + 1 < MAX_GAME_PLY;
}
