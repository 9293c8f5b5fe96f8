#include "search/rules.h"

#include "board/movegen.h"
#include "core/settings.h"
#include "egbb/egbb.h"
#include "search/search.h"
#include "syzygy/syzygy.h"

bool window_rules(const Board* board, int dist, int* alpha, int* beta, int* result) {
    const int side = board->color;
    // Without pawns and with less than a rook the side to move cannot win.
    if (*beta > 0 && !board->pieces[side][PAWN] && board->material[side] < piece_value[ROOK]) {
        // With beta capped at 0, an alpha of 0 or more leaves no window to search.
        if (*alpha >= 0) {
            *result = 0;
            return true;
        }
        *beta = 0;
    }
    // The side to move cannot be mated before two more plies, unless it is mated now.
    int lower = dist - (MATE_SCORE - 2);
    // At dist 3 the bound is -29995, or -29997 when already mated. Moves are generated only in
    // check and when the bound would raise alpha.
    if (lower > *alpha) {
        if (board->posp->in_check) {
            MoveList list;
            gen_moves(board, &list);
            if (list.count == 0) lower = dist - MATE_SCORE;
        }
        if (lower > *alpha) {
            *alpha = lower;
            if (lower >= *beta) {
                *result = lower;
                return true;
            }
        }
    }
    // Nor can it mate before the next ply.
    const int upper = MATE_SCORE - 1 - dist;
    if (upper < *beta) {
        *beta = upper;
        if (upper <= *alpha) {
            *result = upper;
            return true;
        }
    }
    return false;
}

bool bitbase_rule(const Board* board, int dist, int depth, int alpha, int beta, int* result) {
    if (alpha >= MATE_BOUND || beta <= -MATE_BOUND || egbb_probe_fn == nullptr) return false;
    const int men = popcount(board->all_pieces);
    if (men > settings.egbb_max_men || men > 5) return false;
    // From depth 0 down the load type decides how many men are probed: five only with EGBB_5MEN.
    if (depth < 1) {
        switch (settings.egbb_load_type) {
        case EGBB_NONE:
            return false;
        case EGBB_4MEN:
        case EGBB_SMART:
            if (men > 4) return false;
            break;
        case EGBB_5MEN:
            break;
        default:
            fatal_error("Invalid egbb load type");
        }
    }
    // Probe near the horizon, or right after a capture or a pawn move.
    const Move last = board->posp->move;
    // With depth 4, dist 6 passes (20 / 3 = 6) but dist 5 does not (18 / 3 = 6).
    if (!(dist >= (2 * (dist + depth)) / 3 || get_capt(last) || get_pc(last) == PAWN))
        return false;

    // Room for three pieces at two values each: the limit of five men, less the two kings passed
    // separately, keeps n within it.
    int arg[6] = {0, 0, 0, 0, 0, 0};
    int n = 0;
    for (int c = WHITE; c <= BLACK; c++) {
        for (Bitboard b = board->pieces[c][BB_ALL] & ~board->pieces[c][KING]; b; b &= b - 1) {
            const int sq = lsb(b);
            arg[n++] = 7 - board->mailbox[sq] + 6 * c;
            arg[n++] = sq ^ 56;
        }
    }
    const int r = egbb_probe_fn(board->color, board->king_sq[WHITE] ^ 56,
                                board->king_sq[BLACK] ^ 56, arg[0], arg[1], arg[2], arg[3],
                                arg[4], arg[5]);
    if (r == 99999) return false;
    // The distance makes a nearer win score higher: r = 100 gives 5093 at dist 7 and 5091 at dist
    // 9.
    if (r > 0)
        *result = r + 5000 - dist;
    else if (r < 0)
        *result = r - 5000 + dist;
    else
        *result = 0;
    return true;
}

bool syzygy_rule(const Board* board, int dist, int depth, int* result) {
    const PosInfo* pos = board->posp;
    // The tables know nothing of castling, and a WDL value holds only when the clock is 0. A right
    // whose rook was taken on its corner is still in the key's rights, but can never be used.
    if (syzygy_men == 0 || pos->fifty != 0 || pos->castle_usable != 0 || depth < settings.syzygy_probe_depth)
        return false;
    const int men = popcount(board->all_pieces);
    if (men > syzygy_men || men > settings.syzygy_probe_limit) return false;
    int wdl = syzygy_probe_wdl(board);
    if (wdl < 0) return false;
    if (wdl == SYZYGY_CURSED_WIN) wdl = settings.syzygy_50_move_rule ? SYZYGY_DRAW : SYZYGY_WIN;
    else if (wdl == SYZYGY_BLESSED_LOSS) wdl = settings.syzygy_50_move_rule ? SYZYGY_DRAW : SYZYGY_LOSS;
    *result = wdl == SYZYGY_WIN ? SYZYGY_WIN_SCORE - dist : wdl == SYZYGY_LOSS ? dist - SYZYGY_WIN_SCORE : 0;
    return true;
}
