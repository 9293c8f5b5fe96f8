/*
 * Ranks the moves of a node and hands them out from the highest score down. The search scores a
 * list once, with score_moves or score_qmoves, then calls select_move for one place after another,
 * so a cut-off saves the sorting of the rest. Quiet moves that cut off come back through
 * update_killers and raise the same move at other nodes of that distance.
 */
#include "board/attacks.h"
#include "board/movegen.h"
#include "board/see.h"
#include "search/order.h"
#include "search/search.h"

constexpr int HASH_MOVE_SCORE = 2000;
constexpr int CHECK_SCORE = -150;
// Ahead of an even exchange, which scores 0, but behind one that wins 5 or more.
constexpr int KILLER_SCORE[2] = {4, 3};
constexpr int QS_CHECK_SCORE = -1500;
// Exchanges this bad are never tried in the quiescence search.
constexpr int QS_LOSING_SEE = -70;

void clear_killers(Killers* killers) {
    for (auto& row : killers->move) row[0] = row[1] = NULLMOVE;
}

void update_killers(Killers* killers, int dist, Move move) {
    Move* row = killers->move[dist];
    // A repeat must not fill both slots with one move. The older killer coming back swaps places:
    // {A, B} given B becomes {B, A}.
    if (row[0] == move) return;
    row[1] = row[0];
    row[0] = move;
}

void score_moves(const Board* board, const Killers* killers, Move hash_move, int dist, MoveList* move_list) {
    const Move k0 = killers->move[dist][0];
    const Move k1 = killers->move[dist][1];
    for (int i = 0; i < move_list->count; i++) {
        const Move m = move_list->move[i];
        int score;
        if (m == hash_move)
            score = HASH_MOVE_SCORE;
        else if (get_capt(m) || get_prom(m))
            score = see(board, m, board->color);
        else if (move_gives_check(m))
            score = CHECK_SCORE;
        else if (m == k0)
            score = KILLER_SCORE[0];
        else if (m == k1)
            score = KILLER_SCORE[1];
        else
            score = PLAIN_SCORE;
        move_list->score[i] = score;
    }
}

void score_qmoves(const Board* board, MoveList* move_list) {
    for (int i = 0; i < move_list->count; i++) {
        const Move m = move_list->move[i];
        int score;
        if (get_capt(m) || get_prom(m)) {
            score = see(board, m, board->color);
            // A score of -70 becomes PLAIN_SCORE, -69 stays. Out of check qsearch returns at the
            // first plain score and so drops these; in check it still searches them.
            if (score <= QS_LOSING_SEE) score = PLAIN_SCORE;
        } else if (move_gives_check(m)) {
            score = QS_CHECK_SCORE;
        } else {
            score = PLAIN_SCORE;
        }
        move_list->score[i] = score;
    }
}

Move select_move(MoveList* move_list, int i) {
    // The move taken last was the best of the rest: when it was a plain one, so are all after it,
    // and the scan would find the first of them, here, without a swap.
    if (i > 0 && move_list->score[i - 1] == PLAIN_SCORE) return move_list->move[i];
    int best = -MATE_SCORE;
    int best_i = i;
    for (int j = i; j < move_list->count; j++) {
        if (move_list->score[j] > best) {
            best = move_list->score[j];
            best_i = j;
        }
    }
    // Only places from i on change, so the earlier places a MovePicker noted for put-off moves
    // stay valid.
    if (best_i > i) {
        const Move m = move_list->move[best_i];
        const int s = move_list->score[best_i];
        move_list->move[best_i] = move_list->move[i];
        move_list->score[best_i] = move_list->score[i];
        move_list->move[i] = m;
        move_list->score[i] = s;
    }
    return move_list->move[i];
}
