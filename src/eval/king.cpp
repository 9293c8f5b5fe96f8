/*
 * Scores king safety in two independent parts. king_shelter returns a negative score from c's own
 * view, for gaps in the pawn cover and for storming enemy pawns. eval_king_attack writes to
 * sums->mg with White positive: attack_map supplies each side's attacked squares and piece weight,
 * which become a bonus that grows with the square of the pressure.
 */
#include "board/attacks.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"

// Enemy pawns storming the king, indexed by 8 minus their rank from the king's side.
static const int storm_penalty[8] = {0, 0, 0, -10, -30, -60, 0, 0};

int king_shelter(const Board* board, int c) {
    int e = c ^ 1;
    int k = board->king_sq[c];
    int kf = file_of(k);
    int files = (kf == 0 || kf == 7) ? 2 : 3;
    Bitboard shield = board->pieces[c][PAWN] & front_zone[c][k];
    int sum = 0;

    // Only the rearmost shield pawn of each file counts.
    for (Bitboard b = shield; b; b &= b - 1) {
        int p = lsb(b);
        if (shield & front_file[e][p]) continue;
        files--;
        int x = 8 - relative_rank(c, p);
        // A pawn on its second rank has x = 6 and costs nothing; one step up, x = 5 costs 72 - 50
        // = 22 on the king's file and 36 - 25 = 11 beside it.
        sum -= file_of(p) == kf ? 72 - 2 * x * x : 36 - x * x;
    }
    // A file without a shield pawn costs 36, and the king's own file 36 more below: the pawn
    // formula at x = 0.
    sum -= 36 * files;
    if (!(shield & front_file[c][k])) sum -= 36;
    if (sum == 0) sum = -11;

    for (Bitboard b = board->pieces[e][PAWN] & passed_zone[c][k]; b; b &= b - 1)
        sum += storm_penalty[8 - relative_rank(c, lsb(b))];
    return sum;
}

// Pawns widen the map but add no weight; the king is in neither. A piece adds its weight once,
// however many zone squares it reaches.
Bitboard attack_map(const Board* board, int c, int* weight) {
    int ek = board->king_sq[c ^ 1];
    Bitboard occ = board->all_pieces;
    Bitboard pawns = board->pieces[c][PAWN];
    Bitboard map = pawn_attacks(pawns, c);
    int w = 0;

    for (Bitboard b = board->pieces[c][KNIGHT]; b; b &= b - 1) {
        Bitboard atk = knight_atk[lsb(b)];
        map |= atk;
        if (atk & king_atk[ek]) w += 3;
    }
    for (Bitboard b = board->pieces[c][BISHOP]; b; b &= b - 1) {
        Bitboard atk = bishop_attacks(lsb(b), occ);
        map |= atk;
        if (atk & near_zone[ek]) w += 3;
    }
    for (Bitboard b = board->pieces[c][ROOK]; b; b &= b - 1) {
        Bitboard atk = rook_attacks(lsb(b), occ);
        map |= atk;
        if (atk & near_zone[ek]) w += 6;
    }
    for (Bitboard b = board->pieces[c][QUEEN]; b; b &= b - 1) {
        Bitboard atk = queen_attacks(lsb(b), occ);
        map |= atk;
        if (atk & near_zone[ek]) w += 12;
    }
    *weight = w;
    return map;
}

BR_POPCOUNT_CLONES void eval_king_attack(const Board* board, EvalSums* sums) {
    bool dangerous[2] = {is_dangerous(board, WHITE), is_dangerous(board, BLACK)};
    if (!dangerous[WHITE] && !dangerous[BLACK]) return;

    Bitboard map[2];
    int weight[2];
    // Both maps are needed even if one side is dangerous, as z_free removes the defender's
    // squares.
    map[WHITE] = attack_map(board, WHITE, &weight[WHITE]);
    map[BLACK] = attack_map(board, BLACK, &weight[BLACK]);

    for (int c = WHITE; c <= BLACK; c++) {
        if (!dangerous[c]) continue;
        int e = c ^ 1;
        // The attacker's own king helps to cover the zone; the defending king does not defend.
        Bitboard zone = (map[c] | king_atk[board->king_sq[c]]) & near_zone[board->king_sq[e]];
        int z_att = popcount(zone);
        int z_free = popcount(zone & ~map[e]);
        // Undefended squares count twice, in z_att and in z_free. Weight 15 with z_att 5 and
        // z_free 3 gives w = 15 + 8 * 15 / 12 = 25 and a bonus of 625 / 11 = 56.
        int w = weight[c] + ((z_att + z_free) * weight[c]) / 12;
        int bonus = w * w / 11;
        sums->mg += c == WHITE ? bonus : -bonus;
    }
}
