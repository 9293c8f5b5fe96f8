/*
 * Generates legal moves for the side to move without playing them out. Each generator computes
 * pins and checking lines once into a scratch record, sets a mask of allowed destinations, and
 * hands both to the per-piece steps, which append finished move words with the check flag already
 * set. Pinned pieces are held to their line, king destinations are tested for attack one at a
 * time, and in the full and single-piece generators a check narrows the mask to the squares that
 * answer it. En passant and castling get tests of their own.
 */
#include "board/movegen.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/movegen_internal.h"
#include "core/util.h"

// Everything below runs at every node of the search and of perft: the internal steps are
// forced inline into the generators.
#define BR_INLINE [[gnu::always_inline]] inline

namespace {

// The scratch record of one generation call: the move being built and what the position's
// checks and pins allow.
struct GenInfo {
    int from;
    int to;
    int ep_capture;
    int promotion;
    int castle;
    // Squares from which a rook (check_rq) or a bishop (check_bq) would attack the enemy king,
    // found by looking outward from that king.
    Bitboard check_rq;
    Bitboard check_bq;
    // Own pieces that alone shield their king from an enemy slider; they may move only along that
    // line.
    Bitboard pinned;
    // Own pieces that alone stand between one of our sliders and the enemy king.
    Bitboard discoverers;
    // Allowed destinations. It must leave out our own pieces, because the knight and king capture
    // steps do not filter them again.
    Bitboard target;
};

// Square 0 lies on the eighth rank and white pawns move toward lower numbers, so white's second
// rank holds high bits.
constexpr Bitboard RANK_4 = 0x000000FF00000000ULL;  // squares 32..39
constexpr Bitboard RANK_5 = 0x00000000FF000000ULL;  // squares 24..31
constexpr Bitboard RANK_7 = 0x000000000000FF00ULL;  // squares 8..15
constexpr Bitboard RANK_2 = 0x00FF000000000000ULL;  // squares 48..55

constexpr Move CASTLE_WORD[2] = {CASTLE_FLAG, CASTLE_FLAG | QS_CASTLE_FLAG};

BR_INLINE Bitboard bit(int sq) { return Bitboard(1) << sq; }
// The set must not be empty: the count of trailing zeros is undefined for 0.
BR_INLINE int pop_lsb(Bitboard* b) {
    int sq = __builtin_ctzll(*b);
    *b &= *b - 1;
    return sq;
}
BR_INLINE Move check_bit(bool check) { return check ? CHECK_FLAG : 0; }

BR_INLINE Bitboard shift_up(Bitboard b, int color, int n) { return color == WHITE ? b >> n : b << n; }

// A piece on a line from the enemy king to one of our sliders checks by leaving that line.
BR_INLINE bool discovers(const GenInfo* info, int e, int from, int to) {
    // With the enemy king on e8 and our rook on e1, a pawn going from e4 to e5 stays on the ray
    // and uncovers nothing, while its capture on d5 leaves the ray and gives check.
    return (info->discoverers & bit(from)) && !(ray[e][from] & bit(to));
}

BR_INLINE bool pawn_is_check(const Board* board, const GenInfo* info, int from, int to,
                             int ep, int prom) {
    const int us = board->color;
    const int e = board->king_sq[us ^ 1];
    const Bitboard e_bit = bit(e);
    if (!prom && (pawn_atk[us][to] & e_bit)) return true;
    if (discovers(info, e, from, to)) return true;
    const Bitboard occ = board->all_pieces;
    if (ep) {
        // En passant empties two squares and fills one, so it can open a line that the two pawns
        // blocked together and that the lone-blocker test in discovers misses. The slider attacks
        // on the king are recomputed with the final occupancy.
        const Bitboard o = occ ^ bit(from) ^ bit(ep) ^ bit(to);
        return (bishop_attacks(e, o) & board->pieces[us][BB_BQ]) ||
               (rook_attacks(e, o) & board->pieces[us][BB_RQ]);
    }
    if (prom) {
        // The pawn's origin is taken off because the new piece may look back through it: a pawn
        // from e7 queening on e8 checks a king on e3 along the file it has just left.
        const Bitboard o = occ ^ bit(from);
        switch (prom) {
            case KNIGHT: return knight_atk[to] & e_bit;
            case BISHOP: return bishop_attacks(to, o) & e_bit;
            case ROOK: return rook_attacks(to, o) & e_bit;
            default: return queen_attacks(to, o) & e_bit;
        }
    }
    return false;
}

BR_INLINE bool is_check(const Board* board, const GenInfo* info, Move move) {
    const int from = get_from(move), to = get_to(move);
    const int e = board->king_sq[board->color ^ 1];
    switch (get_pc(move)) {
        case PAWN:
            return pawn_is_check(board, info, from, to, get_epsq(move), get_prom(move));
        case KNIGHT:
            return (knight_atk[to] & bit(e)) || (info->discoverers & bit(from));
        case BISHOP:
            // A bishop shielding a diagonal would already be checking the king itself, so as a
            // discoverer it shields a rank or file, and every bishop move leaves that. The same
            // holds for rooks with the directions exchanged.
            return (info->check_bq & bit(to)) || (info->discoverers & bit(from));
        case ROOK:
            return (info->check_rq & bit(to)) || (info->discoverers & bit(from));
        case QUEEN:
            // A queen standing between our slider and the enemy king would already be giving
            // check, so no discovery test is needed.
            return (info->check_bq | info->check_rq) & bit(to);
        case KING: {
            if (discovers(info, e, from, to)) return true;
            if (!move_is_castle(move)) return false;
            const int rook_to = (from & ~7) + (move_is_qs_castle(move) ? 3 : 5);
            // The king is lifted off its origin because the rook may check through it: after
            // queenside castling, a rook on d1 reaches a king on g1 across the vacated e1.
            return rook_attacks(rook_to, board->all_pieces ^ bit(from)) & bit(e);
        }
        default:
            fatal_error("move_is_check: invalid piece type");
    }
}

// Only set-up positions that no game can reach (more pieces than a side can have) exceed the
// capacity; their surplus moves are dropped rather than written past the list.
BR_INLINE void append(MoveList* list, Move move) {
    if (__builtin_expect(list->count < MAX_NMOVES, 1)) list->move[list->count++] = move;
}

BR_INLINE void emit_pawn(const Board* board, const GenInfo* info, MoveList* list, int from, int to,
                         int capt, int ep, int prom) {
    Move m = Move(from) | Move(to) << 6 | Move(PAWN) << 12 | Move(capt) << 15 |
             Move(prom) << 18 | Move(ep) << 21;
    append(list, m | check_bit(pawn_is_check(board, info, from, to, ep, prom)));
}

// A pinned pawn is stopped only if it leaves the line through its king, so it may still push along
// a pinned file or take the bishop that pins it diagonally.
BR_INLINE bool pin_blocks(const Board* board, const GenInfo* info, int from, int to) {
    return (info->pinned & bit(from)) && !(ray[board->king_sq[board->color]][from] & bit(to));
}

BR_INLINE bool on_seventh(int color, int from) {
    return (color == WHITE ? RANK_7 : RANK_2) & bit(from);
}

BR_INLINE void pawn_push(const Board* board, const GenInfo* info, MoveList* list, int from, int to) {
    if (pin_blocks(board, info, from, to)) return;
    if (on_seventh(board->color, from)) {
        // Relies on KNIGHT to QUEEN being consecutive values; the queen is emitted first.
        for (int prom = QUEEN; prom >= KNIGHT; prom--) emit_pawn(board, info, list, from, to, 0, 0, prom);
    } else {
        emit_pawn(board, info, list, from, to, 0, 0, 0);
    }
}

BR_INLINE void pawn_capture(const Board* board, const GenInfo* info, MoveList* list, int from, int to) {
    if (pin_blocks(board, info, from, to)) return;
    const int us = board->color;
    int ep = 0;
    int capt = board->mailbox[to];
    // The landing square of an en-passant capture is empty, so the mailbox would report no victim;
    // PAWN is filled in, and ep points at the pawn beside the origin.
    if (to != 0 && to == board->posp->ep_sq) {
        ep = us == WHITE ? to + 8 : to - 8;
        capt = PAWN;
        const int k = board->king_sq[us];
        // Taking both pawns off the king's rank may open it to a rook or queen.
        if (row_of(from) == row_of(k)) {
            // With king a5, pawns b5 and c5 and an enemy rook on h5, two pieces block the rank, so
            // the pin mask has neither. Removing both shows the rook reaching the king, and the
            // capture is dropped.
            const Bitboard occ = board->all_pieces ^ bit(from) ^ bit(ep);
            if (rook_attacks(k, occ) & board->pieces[us ^ 1][BB_RQ]) return;
        }
    }
    if (on_seventh(us, from)) {
        for (int prom = QUEEN; prom >= KNIGHT; prom--) emit_pawn(board, info, list, from, to, capt, 0, prom);
    } else {
        emit_pawn(board, info, list, from, to, capt, ep, 0);
    }
}

// Pieces of `mine` standing alone between `sq` and a slider of `theirs` aimed along that line.
BR_INLINE Bitboard blockers(const Board* board, int sq, Bitboard theirs_bq, Bitboard theirs_rq,
                            Bitboard mine) {
    Bitboard cand = (diagonal_lines[sq] & theirs_bq) | (rank_file_lines[sq] & theirs_rq);
    Bitboard result = 0;
    const Bitboard occ = board->all_pieces;
    while (cand) {
        const int s = pop_lsb(&cand);
        // The between set includes the slider's own square, which has to be removed before the
        // blockers are counted.
        const Bitboard between_sq = between[sq][s] & occ & ~bit(s);
        // Clearing the lowest bit leaves 0 only when exactly one piece is in the way; with two,
        // moving either opens nothing. The single blocker may belong to the other side, hence the
        // mask.
        if (between_sq && !(between_sq & (between_sq - 1))) result |= between_sq & mine;
    }
    return result;
}

// Fills everything except target, which each generator sets itself. The same blocker search serves
// twice: enemy sliders against our king give pins, our sliders against theirs give discoverers.
BR_INLINE void prepare(const Board* board, GenInfo* info) {
    const int us = board->color, them = us ^ 1;
    const int k = board->king_sq[us], e = board->king_sq[them];
    const Bitboard occ = board->all_pieces;
    const Bitboard own = board->pieces[us][BB_ALL];
    // The occupancy before the move is good enough: a slider whose origin blocked its new line to
    // the king would already have been checking from there.
    info->check_bq = bishop_attacks(e, occ);
    info->check_rq = rook_attacks(e, occ);
    info->pinned = blockers(board, k, board->pieces[them][BB_BQ], board->pieces[them][BB_RQ], own);
    info->discoverers = blockers(board, e, board->pieces[us][BB_BQ], board->pieces[us][BB_RQ], own);
}

// Whether `them` attacks `sq` with occupancy `occ` (the defending king already taken off).
BR_INLINE bool attacked(const Board* board, int sq, int them, Bitboard occ) {
    const Bitboard* p = board->pieces[them];
    // Pawn attacks are looked up backwards: an enemy pawn attacks sq exactly when a pawn of the
    // defending colour on sq would attack that pawn.
    return (knight_atk[sq] & p[KNIGHT]) || (pawn_atk[them ^ 1][sq] & p[PAWN]) ||
           (king_atk[sq] & p[KING]) || (bishop_attacks(sq, occ) & p[BB_BQ]) ||
           (rook_attacks(sq, occ) & p[BB_RQ]);
}

// The squares of one rank from a to b, both included.
BR_INLINE Bitboard rank_span(int a, int b) {
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    // The subtraction sets lo up to hi - 1 and the last term adds hi: for 58 and 60 it gives 58
    // and 59, then 60. Equal ends give the single square.
    return (bit(hi) - bit(lo)) | bit(hi);
}

// Chess960 castling to the king's targets in `castle_to`: every square the king and the rook
// cross or land on empty but for those two, and no square of the king's way attacked once they
// have left theirs (a rook that shielded the king's target no longer does).
[[gnu::noinline]] void castle960_moves(const Board* board, MoveList* list, Bitboard castle_to) {
    const int us = board->color, them = us ^ 1;
    const int k = board->king_sq[us], e = board->king_sq[them];
    const int row = k & ~7;
    // White's rights are bits 0 and 1 and black's bits 2 and 3, kingside first, which matches slot
    // = 2 * us + side below.
    const int rights = board->posp->castle_usable & (us == WHITE ? 3 : 12);
    if (!rights || board->posp->in_check) return;
    for (int side = 0; side < 2; side++) {
        const int slot = 2 * us + side;
        if (!(rights & (1 << slot))) continue;
        const int r = board->castle_rook_sq[slot];
        const int king_to = row + (side ? 2 : 6), rook_to = row + (side ? 3 : 5);
        if (!(castle_to & bit(king_to))) continue;
        // Both castling pieces are lifted first, so that their own squares do not count as
        // obstacles when the spans are tested.
        const Bitboard occ = board->all_pieces ^ bit(k) ^ bit(r);
        if ((rank_span(k, king_to) | rank_span(r, rook_to)) & occ) continue;
        bool safe = true;
        // With king c1, rook b1 and an enemy rook on a1, the king stays on c1 while its rook goes
        // to d1. With both lifted, the a1 rook sees c1, so the castling is refused.
        for (Bitboard way = rank_span(k, king_to); way && safe;) safe = !attacked(board, pop_lsb(&way), them, occ);
        if (!safe) continue;
        // Only sliders can check after it: the rook from its new square, or a line it or the king opened.
        const Bitboard after = occ | bit(king_to) | bit(rook_to);
        // The castling rook is counted at its new square only; clearing before setting also works
        // when it stays in place.
        const Bitboard rq = (board->pieces[us][BB_RQ] & ~bit(r)) | bit(rook_to);
        const bool check = (rook_attacks(e, after) & rq) || (bishop_attacks(e, after) & board->pieces[us][BB_BQ]);
        // The capture field stays 0 even if the king lands on its own rook's square, and the
        // rook's origin takes the bits of the en-passant square.
        const Move m = Move(k) | Move(king_to) << 6 | Move(KING) << 12 | Move(r) << 21 | CASTLE_WORD[side] |
                       CASTLE960_FLAG;
        append(list, m | check_bit(check));
    }
}

// castle_to limits only Chess960 castling, which cannot use target because the king may land on a
// square held by its own rook. Standard castling checks target instead.
BR_INLINE void king_moves(const Board* board, GenInfo* info, MoveList* list, Bitboard castle_to) {
    const int us = board->color, them = us ^ 1;
    const int k = board->king_sq[us], e = board->king_sq[them];
    // The king is lifted off so that sliders see through it: checked on e4 by a rook on e8, it
    // must not find e3 free of attack.
    const Bitboard occ = board->all_pieces ^ bit(k);
    const Move base = Move(k) | Move(KING) << 12;
    const bool disc = info->discoverers & bit(k);
    Bitboard dest = king_atk[k] & info->target & ~board->pieces[us][BB_ALL];
    while (dest) {
        const int to = pop_lsb(&dest);
        if (attacked(board, to, them, occ)) continue;
        const Move m = base | Move(to) << 6 | Move(board->mailbox[to]) << 15;
        append(list, m | check_bit(disc && !(ray[e][k] & bit(to))));
    }

    if (board->chess960) {
        castle960_moves(board, list, castle_to);
        return;
    }
    const int home = us == WHITE ? E1 : E8;
    // Only the usable rights: a right whose rook was taken on its corner stays in the key but
    // must not castle with another rook that reaches that corner.
    const int rights = board->posp->castle_usable & (us == WHITE ? 3 : 12);
    if (k != home || !rights || board->posp->in_check) return;
    const Bitboard rooks = board->pieces[us][ROOK];
    const int oo = us == WHITE ? WHITE_OO : BLACK_OO;
    const int ooo = us == WHITE ? WHITE_OOO : BLACK_OOO;
    // Both squares the king crosses must be empty and not attacked. The target test lets
    // gen_pc_moves restrict castling to the one square it was asked for.
    if ((rights & oo) && !(board->all_pieces & (bit(k + 1) | bit(k + 2))) &&
        (info->target & bit(k + 2)) && (rooks & bit(k + 3)) &&
        !attacked(board, k + 1, them, occ) && !attacked(board, k + 2, them, occ)) {
        info->from = k;
        info->to = k + 2;
        info->castle = 0;
        const Move m = base | Move(k + 2) << 6 | CASTLE_WORD[0];
        append(list, m | check_bit(is_check(board, info, m)));
    }
    // The square next to the rook, k - 3, has to be empty but may be attacked, because the king
    // does not cross it.
    if ((rights & ooo) && !(board->all_pieces & (bit(k - 1) | bit(k - 2) | bit(k - 3))) &&
        (info->target & bit(k - 2)) && (rooks & bit(k - 4)) &&
        !attacked(board, k - 1, them, occ) && !attacked(board, k - 2, them, occ)) {
        info->from = k;
        info->to = k - 2;
        info->castle = 1;
        const Move m = base | Move(k - 2) << 6 | CASTLE_WORD[1];
        append(list, m | check_bit(is_check(board, info, m)));
    }
    info->castle = -1;
}

BR_INLINE void knight_moves(const Board* board, const GenInfo* info, MoveList* list) {
    const int us = board->color;
    const int e = board->king_sq[us ^ 1];
    const Bitboard checks = knight_atk[e];
    // No knight jump stays on a line through the king, so a pinned knight has no moves at all. For
    // the same reason a discovering knight checks from every destination.
    Bitboard knights = board->pieces[us][KNIGHT] & ~info->pinned;
    while (knights) {
        const int from = pop_lsb(&knights);
        const Move base = Move(from) | Move(KNIGHT) << 12;
        const Bitboard check_to = (info->discoverers & bit(from)) ? ~Bitboard(0) : checks;
        Bitboard dest = knight_atk[from] & info->target;
        while (dest) {
            const int to = pop_lsb(&dest);
            append(list, base | Move(to) << 6 | Move(board->mailbox[to]) << 15 |
                             check_bit(check_to & bit(to)));
        }
    }
}

// Diagonal or straight moves of the sliders in `sliders`; a queen never discovers check.
template <bool DIAG>
BR_INLINE void slider_moves(const Board* board, const GenInfo* info, MoveList* list, Bitboard sliders) {
    const int us = board->color;
    const int k = board->king_sq[us];
    const Bitboard occ = board->all_pieces;
    const Bitboard allowed = info->target & ~board->pieces[us][BB_ALL];
    const Bitboard line_checks = DIAG ? info->check_bq : info->check_rq;
    const Bitboard queen_checks = info->check_bq | info->check_rq;
    while (sliders) {
        const int from = pop_lsb(&sliders);
        // The sets passed in may mix queens with bishops or rooks, so the piece type is read from
        // the board. A queen then gets its diagonal and straight moves from two separate calls.
        const int pc = board->mailbox[from];
        Bitboard dest = (DIAG ? bishop_attacks(from, occ) : rook_attacks(from, occ)) & allowed;
        // A slider pinned on a line it cannot follow, such as a bishop pinned along a file, is
        // left with no destinations.
        if (info->pinned & bit(from)) dest &= ray[k][from];
        Bitboard check_to;
        // A queen that moves diagonally may check along a rank or file, and the reverse, so it is
        // tested against both kinds of line.
        if (pc == QUEEN) check_to = queen_checks;
        else check_to = (info->discoverers & bit(from)) ? ~Bitboard(0) : line_checks;
        const Move base = Move(from) | Move(pc) << 12;
        while (dest) {
            const int to = pop_lsb(&dest);
            append(list, base | Move(to) << 6 | Move(board->mailbox[to]) << 15 |
                             check_bit(check_to & bit(to)));
        }
    }
}

BR_INLINE void pawn_pushes(const Board* board, const GenInfo* info, MoveList* list) {
    const int us = board->color;
    const int back = us == WHITE ? 8 : -8;
    const Bitboard empty = ~board->all_pieces;
    const Bitboard one = shift_up(board->pieces[us][PAWN], us, 8) & empty;
    // Built from the single steps before target is applied, since a double step may block a check
    // where the single step does not. The rank mask admits only pawns from their starting rank: 52
    // steps over 44 to 36.
    const Bitboard two = shift_up(one, us, 8) & empty & (us == WHITE ? RANK_4 : RANK_5) & info->target;
    Bitboard single = one & info->target;
    while (single) {
        const int to = pop_lsb(&single);
        pawn_push(board, info, list, to + back, to);
    }
    Bitboard dbl = two;
    while (dbl) {
        const int to = pop_lsb(&dbl);
        pawn_push(board, info, list, to + 2 * back, to);
    }
}

BR_INLINE void pawn_captures(const Board* board, const GenInfo* info, MoveList* list) {
    const int us = board->color;
    const Bitboard pawns = board->pieces[us][PAWN];
    Bitboard targets = board->pieces[us ^ 1][BB_ALL] & info->target;
    const int ep_sq = board->posp->ep_sq;
    // The landing square is empty and so is absent from targets. It is added only if the pawn to
    // be taken is itself an allowed target: for white with ep_sq 20, that pawn is on 28. In check,
    // this admits the capture when that pawn is the checker.
    if (ep_sq && (targets & bit(us == WHITE ? ep_sq + 8 : ep_sq - 8))) targets |= bit(ep_sq);
    // Toward the a-file, then toward the h-file.
    Bitboard left = pawn_attacks_west(pawns, us) & targets;
    Bitboard right = pawn_attacks_east(pawns, us) & targets;
    // Offsets from the destination back to the origin: a white pawn on 36 capturing toward the
    // a-file lands on 27, and 27 + 9 gives 36 again.
    const int left_back = us == WHITE ? 9 : -7;
    const int right_back = us == WHITE ? 7 : -9;
    while (left) {
        const int to = pop_lsb(&left);
        pawn_capture(board, info, list, to + left_back, to);
    }
    while (right) {
        const int to = pop_lsb(&right);
        pawn_capture(board, info, list, to + right_back, to);
    }
}

// Squares that resolve a single check; 0 in double check.
BR_INLINE Bitboard evasions(const Board* board) {
    const int us = board->color, them = us ^ 1;
    const int k = board->king_sq[us];
    const Bitboard occ = board->all_pieces;
    const Bitboard* p = board->pieces[them];
    const Bitboard sliders = (bishop_attacks(k, occ) & p[BB_BQ]) | (rook_attacks(k, occ) & p[BB_RQ]);
    const Bitboard checkers = (pawn_atk[us][k] & p[PAWN]) | (knight_atk[k] & p[KNIGHT]) | sliders;
    // Two or more checkers leave a bit after the lowest is cleared, and no single capture or block
    // answers them, so only the king can move.
    if (checkers & (checkers - 1)) return 0;
    // Against a slider the between set covers both blocking squares and the slider itself; a pawn
    // or knight can only be captured. Meant for a side in check: with no checker the result is 0
    // too, which callers read as double check.
    return sliders ? between[k][__builtin_ctzll(sliders)] : checkers;
}

// King captures of pieces the other side does not guard.
BR_INLINE void king_captures(const Board* board, GenInfo* info, MoveList* list) {
    const int us = board->color, them = us ^ 1;
    const int k = board->king_sq[us];
    const int e = board->king_sq[them];
    // Most kings have nothing to take: test the few squares there are, not the whole board.
    const Bitboard occ = board->all_pieces ^ bit(k);
    // Expects target to hold enemy pieces only, as gen_captures sets it.
    for (Bitboard b = king_atk[k] & info->target; b; b &= b - 1) {
        const int to = __builtin_ctzll(b);
        if (attacked(board, to, them, occ)) continue;
        const Move m = Move(k) | Move(to) << 6 | Move(KING) << 12 | Move(board->mailbox[to]) << 15;
        append(list, m | check_bit(discovers(info, e, k, to)));
    }
}

BR_INLINE void start(GenInfo* info, MoveList* list) {
    list->count = 0;
    info->ep_capture = 0;
    info->promotion = 0;
    info->castle = -1;
}

}  // namespace

// The opposing king is taken out of the occupancy, so squares behind it on a slider's line count
// as attacked. Squares holding pieces of the attacking colour are included when guarded.
Bitboard attacked_squares(const Board* board, int color) {
    const Bitboard* p = board->pieces[color];
    const Bitboard occ = board->all_pieces ^ board->pieces[color ^ 1][KING];
    Bitboard att = pawn_attacks(p[PAWN], color);
    for (Bitboard b = p[KNIGHT]; b;) att |= knight_atk[pop_lsb(&b)];
    for (Bitboard b = p[BB_BQ]; b;) att |= bishop_attacks(pop_lsb(&b), occ);
    for (Bitboard b = p[BB_RQ]; b;) att |= rook_attacks(pop_lsb(&b), occ);
    return att | king_atk[board->king_sq[color]];
}

void gen_moves(const Board* board, MoveList* move_list) {
    GenInfo info;
    start(&info, move_list);
    prepare(board, &info);
    info.target = ~board->pieces[board->color][BB_ALL];
    // The king moves first, while target is still wide: its escape squares are judged by attack
    // tests, and the evasion mask applied afterwards would wrongly forbid stepping aside.
    king_moves(board, &info, move_list, ~Bitboard(0));
    if (board->posp->in_check) {
        const Bitboard evasion = evasions(board);
        // In double check the king moves already listed are the complete answer.
        if (!evasion) return;
        info.target &= evasion;
    }
    pawn_pushes(board, &info, move_list);
    pawn_captures(board, &info, move_list);
    knight_moves(board, &info, move_list);
    const Bitboard* own = board->pieces[board->color];
    slider_moves<true>(board, &info, move_list, own[BB_BQ]);
    slider_moves<false>(board, &info, move_list, own[BB_RQ]);
}

// Lists captures, including en passant and promotions that capture, but not promotions by a plain
// push. The target is not narrowed to check evasions, so the list is sure to be legal only when
// the side to move is not in check.
void gen_captures(const Board* board, MoveList* move_list) {
    GenInfo info;
    start(&info, move_list);
    prepare(board, &info);
    info.target = board->pieces[board->color ^ 1][BB_ALL];
    king_captures(board, &info, move_list);
    pawn_captures(board, &info, move_list);
    knight_moves(board, &info, move_list);
    const Bitboard* own = board->pieces[board->color];
    slider_moves<true>(board, &info, move_list, own[BB_BQ]);
    slider_moves<false>(board, &info, move_list, own[BB_RQ]);
}

void gen_pc_moves(const Board* board, MoveList* move_list, int type, int to) {
    GenInfo info;
    start(&info, move_list);
    const int us = board->color;
    // The pawn taken en passant stands beside the target; its capture adds ep_sq itself.
    if (type == PAWN && to != 0 && to == board->posp->ep_sq) to = us == WHITE ? to + 8 : to - 8;
    // An own piece on the square leaves the target empty, so nothing but a Chess960 castling can
    // come out.
    info.target = sq_bit[to] & ~board->pieces[us][BB_ALL];
    prepare(board, &info);
    if (type == KING) {
        // The single square is passed again as castle_to, without the own-piece filter, so a
        // Chess960 king can still castle onto its rook's square.
        king_moves(board, &info, move_list, sq_bit[to]);
        return;
    }
    if (board->posp->in_check) {
        const Bitboard evasion = evasions(board);
        if (!evasion) return;
        info.target &= evasion;
    }
    const Bitboard* own = board->pieces[us];
    // The plain piece sets are used here, not the combined slider sets, so that asking for bishop
    // or rook moves does not bring in the queen's. The queen needs both directions.
    switch (type) {
        case PAWN:
            pawn_pushes(board, &info, move_list);
            pawn_captures(board, &info, move_list);
            break;
        case KNIGHT: knight_moves(board, &info, move_list); break;
        case BISHOP: slider_moves<true>(board, &info, move_list, own[BISHOP]); break;
        case ROOK: slider_moves<false>(board, &info, move_list, own[ROOK]); break;
        case QUEEN:
            slider_moves<true>(board, &info, move_list, own[QUEEN]);
            slider_moves<false>(board, &info, move_list, own[QUEEN]);
            break;
        default: fatal_error("gen_pc_moves: invalid piece type");
    }
}

// Compares whole move words, so a move with the right squares but a different capture, promotion
// or check flag is not found.
bool list_has_move(const MoveList* move_list, Move move) {
    return std::find(move_list->move, move_list->move + move_list->count, move) != move_list->move + move_list->count;
}

// Generates the full list for each query. The word must match exactly what gen_moves would build,
// check flag included.
bool is_legal_move(const Board* board, Move move) {
    MoveList list;
    gen_moves(board, &list);
    return list_has_move(&list, move);
}
