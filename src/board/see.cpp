#include "board/see.h"

#include "board/attacks.h"

constexpr int PROMOTION_BONUS = 975 - 70;

// Sliders that a piece leaving `sq` uncovers behind it: only on the line through `sq` and the
// target, so a knight uncovers nothing and a diagonal step only bishops and queens.
static inline Bitboard xray_attackers(const Board* board, int to, int sq, Bitboard occ) {
    if (diagonal_lines[to] & sq_bit[sq]) {
        const Bitboard bq = board->pieces[WHITE][BB_BQ] | board->pieces[BLACK][BB_BQ];
        return occ & bishop_attacks(to, occ) & bq;
    }
    if (rank_file_lines[to] & sq_bit[sq]) {
        const Bitboard rq = board->pieces[WHITE][BB_RQ] | board->pieces[BLACK][BB_RQ];
        return occ & rook_attacks(to, occ) & rq;
    }
    return 0;
}

int see(const Board* board, Move move, int color) {
    const int from = get_from(move);
    const int to = get_to(move);
    const int prom = get_prom(move);
    const int epsq = get_epsq(move);

    Bitboard occ = board->all_pieces;
    if (epsq) occ &= ~sq_bit[epsq];

    Bitboard attackers =
        (pawn_atk[WHITE][to] & board->pieces[BLACK][PAWN]) |
        (pawn_atk[BLACK][to] & board->pieces[WHITE][PAWN]) |
        (knight_atk[to] & (board->pieces[WHITE][KNIGHT] | board->pieces[BLACK][KNIGHT])) |
        (bishop_attacks(to, occ) & (board->pieces[WHITE][BB_BQ] | board->pieces[BLACK][BB_BQ])) |
        (rook_attacks(to, occ) & (board->pieces[WHITE][BB_RQ] | board->pieces[BLACK][BB_RQ])) |
        (king_atk[to] & (board->pieces[WHITE][KING] | board->pieces[BLACK][KING]));

    // One entry per capture: a square is reached from at most 27 line and 8 knight squares.
    int gain[40];
    gain[1] = piece_value[get_capt(move)];
    if (prom) gain[1] += piece_value[prom] - piece_value[PAWN];
    int on_target = piece_value[prom ? prom : get_pc(move)];

    // Cleared rather than toggled: a pushed pawn never attacked its own square, and must not
    // join its side's attackers.
    occ &= ~sq_bit[from];
    attackers &= ~sq_bit[from];
    attackers |= xray_attackers(board, to, from, occ);

    int side = color ^ 1;
    int n = 1;
    for (;;) {
        Bitboard own = attackers & board->pieces[side][BB_ALL];
        if (!own) break;
        int type = PAWN;
        while (!(own & board->pieces[side][type])) type++;
        int sq = lsb(own & board->pieces[side][type]);

        int bonus = 0;
        const int seventh = side == WHITE ? 1 : 6;
        if (type == PAWN && row_of(sq) == seventh) {
            bonus = PROMOTION_BONUS;
            type = QUEEN;
        }
        gain[n + 1] = on_target + bonus - gain[n];
        n++;
        if (on_target == piece_value[KING]) break;

        occ &= ~sq_bit[sq];
        attackers &= ~sq_bit[sq];
        attackers |= xray_attackers(board, to, sq, occ);
        on_target = piece_value[type];
        side ^= 1;
    }

    for (int k = n - 1; k >= 1; k--) {
        int keep = -gain[k];
        gain[k] = -(keep > gain[k + 1] ? keep : gain[k + 1]);
    }
    return gain[1];
}
