#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "search/rules.h"
#include "search/order.h"
#include "search/search.h"

int qsearch(SearchContext* s, int alpha, int beta, int depth) {
    Board* board = &s->board;
    SearchData* sd = &s->sd;
    sd->qnodes++;
    const int dist = board->nmoves - sd->root_ply;
    if (dist > sd->seldepth) sd->seldepth = dist;

    int result;
    if (window_rules(board, dist, &alpha, &beta, &result)) return result;
    if (!s->helper && bitbase_rule(board, dist, depth, alpha, beta, &result)) {
        sd->tbhits++;
        return result;
    }
    if (dist >= MAX_SEARCH_DIST) return evaluate(board);

    MoveList list;
    const bool in_check = board->posp->in_check != 0;
    if (in_check) {
        // Every evasion is a candidate; there is no standing pat in check.
        gen_moves(board, &list);
        if (list.count == 0) return dist - MATE_SCORE;
    } else {
        const int stand_pat = evaluate(board);
        if (stand_pat > alpha) {
            if (stand_pat >= beta) return beta;
            alpha = stand_pat;
        }
        if (depth < 0) {
            gen_captures(board, &list);
            if (list.count == 0) return alpha;
        } else {
            // The full list on the first ply: stalemate is seen, and quiet checks are tried.
            gen_moves(board, &list);
            if (list.count == 0) return 0;
        }
    }

    score_qmoves(board, &list);
    for (int i = 0; i < list.count; i++) {
        const Move m = select_move(&list, i);
        // The rest are plain quiet moves or losing captures.
        if (!in_check && list.score[i] == PLAIN_SCORE) return alpha;
        make_move(board, m);
        const int v = -qsearch(s, -beta, -alpha, depth - 1);
        undo_move(board);
        if (v > alpha) {
            if (v >= beta) return beta;
            alpha = v;
        }
    }
    return alpha;
}
