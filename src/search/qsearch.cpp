#include "board/makemove.h"
#include "board/movegen.h"
#include "egbb/egbb.h"
#include "eval/eval.h"
#include "search/rules.h"
#include "search/search.h"
#include "shell/settings.h"

bool window_rules(const Board* board, int dist, int* alpha, int* beta, int* result) {
    const int side = board->color;
    // Without pawns and with less than a rook the side to move cannot win.
    if (*beta > 0 && !board->pieces[side][PAWN] && board->material[side] < piece_value[ROOK]) {
        if (*alpha >= 0) {
            *result = 0;
            return true;
        }
        *beta = 0;
    }
    // The side to move cannot be mated before two more plies, unless it is mated now.
    int lower = dist - (MATE_SCORE - 2);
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
    if (!(dist >= (2 * (dist + depth)) / 3 || get_capt(last) || get_pc(last) == PAWN))
        return false;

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
    if (r > 0)
        *result = r + 5000 - dist;
    else if (r < 0)
        *result = r - 5000 + dist;
    else
        *result = 0;
    return true;
}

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
