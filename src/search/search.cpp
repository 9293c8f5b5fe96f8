#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "search/busy.h"
#include "search/hash.h"
#include "search/rules.h"
#include "search/order.h"
#include "search/picker.h"
#include "search/search.h"
#include "syzygy/syzygy.h"

// Minor pieces count as one class for the recapture extension.
static int capture_class(int type) { return type == BISHOP ? KNIGHT : type; }

static bool pawn_to_seventh(Move m) {
    if (get_pc(m) != PAWN) return false;
    const int row = row_of(get_to(m));
    return row == 1 || row == 6;
}

void (*search_node_hook)() = nullptr;

int search(SearchContext* s, int alpha, int beta, int depth, int pv_node, PvLine* pv) {
    Board* board = &s->board;
    SearchData* sd = &s->sd;

    // 1-3. Stop, the line, the node count with the periodic clock and input check.
    if (sd->stop) return VAL_NONE;
    if (s->stop_flag && s->stop_flag->load(std::memory_order_relaxed)) {
        sd->stop = 1;
        return VAL_NONE;
    }
    PvLine line;
    line.length = 0;
    if (pv) pv->length = 0;
    sd->nodes++;
    if (search_node_hook) search_node_hook();
    if (((sd->nodes - sd->nodes_before_iteration) & 1023) == 0 && poll_search(s)) return VAL_NONE;

    const PosInfo* pos = board->posp;
    const uint64_t key = pos->key;
    const int side = board->color;
    const int dist = board->nmoves - sd->root_ply;
    if (dist > sd->seldepth) sd->seldepth = dist;

    // 4-5. Draws by the fifty-move rule and by a single repetition.
    if (pos->fifty >= 100) return 0;
    if (board_repetitions(board, 1) > 0) return 0;

    // 6-7. Insufficient material and mate distance.
    int result;
    if (window_rules(board, dist, &alpha, &beta, &result)) return result;

    // 8. Transposition table: cut-offs outside principal-variation nodes.
    Move hash_move;
    bool avoid_null = false;
    const int probe = hash_probe(sd, key, depth, alpha, beta, dist, &hash_move);
    if (probe == VAL_AVOID_NULL)
        avoid_null = true;
    else if (probe != VAL_NONE && !pv_node)
        return probe;

    // 9. Syzygy tables (every thread: their probes are serialised), then the bitbases where the
    // tables know nothing, probed by the main thread alone: that library need not be safe for threads.
    if (syzygy_men > 0 && !s->limits.no_tablebases && syzygy_rule(board, dist, depth, &result)) {
        sd->tbhits++;
        return result;
    }
    if (!s->helper && bitbase_rule(board, dist, depth, alpha, beta, &result)) {
        sd->tbhits++;
        return result;
    }

    // 10. The horizon.
    if (depth <= 0 || dist >= MAX_SEARCH_DIST) return qsearch(s, alpha, beta, 0);

    const bool in_check = pos->in_check != 0;

    // 11. Null move, with the mate-threat extension when passing loses.
    if (!avoid_null && !pv_node && pos->move != NULLMOVE && !in_check && depth >= 3 &&
        beta >= -MATE_BOUND && beta <= MATE_BOUND && board->material[side] > piece_value[KNIGHT] &&
        evaluate(board) >= beta) {
        make_null_move(board);
        const int v = -search(s, -beta, -beta + 1, depth - 3, 0, nullptr);
        undo_null_move(board);
        if (sd->stop) return VAL_NONE;
        if (v >= beta) {
            hash_store(depth, score_to_hash(beta, dist), HASH_LOWER, key, NULLMOVE, sd->root_ply);
            return beta;
        }
        if (v < -MATE_BOUND) depth++;
    }

    // 12-13. Moves; mate and stalemate.
    if (sd->stop) return VAL_NONE;
    MoveList list;
    gen_moves(board, &list);
    if (list.count == 0) return in_check ? dist - MATE_SCORE : 0;

    // 14. Single reply.
    if (list.count == 1) {
        hash_move = list.move[0];
        depth++;
    }

    // 15. Internal iterative deepening finds a first move for a principal-variation node.
    if (depth >= 3 && pv_node && hash_move == NULLMOVE) {
        const int v = search(s, alpha, beta, depth - 2, 1, nullptr);
        if (v <= alpha) search(s, -MATE_SCORE, beta, depth - 2, 1, nullptr);
        hash_move = hash_probe_move(key);
        if (sd->stop) return VAL_NONE;
    }

    // 16. The move loop.
    score_moves(board, &s->killers, hash_move, dist, &list);
    // Near the horizon the children are small: their probes, each likely a cache miss, are
    // fetched all at once here rather than one by one as each child starts.
    if (depth <= 1)
        for (int i = 0; i < list.count; i++) hash_prefetch(key_after_hint(board, list.move[i]));
    int best = -MATE_SCORE;
    Move best_move = hash_move;
    const int old_alpha = alpha;
    int futility = VAL_NONE;
    const Move last = pos->move;
    const bool mark = s->shared && depth >= BUSY_MIN_DEPTH;
    uint8_t put_off[MAX_NMOVES];
    MovePicker picker;
    picker_init(&picker, &list, put_off);
    Move m;
    while (picker_next(&picker, &m)) {
        const int i = picker.index;
        const int score = list.score[i];

        // a. Extensions and the moves that are never reduced or pruned.
        bool extend = false;
        bool keep = false;
        if (move_gives_check(m) || pawn_to_seventh(m)) {
            extend = keep = true;
        } else if (score > 0 && get_to(m) == get_to(last) && get_capt(last) &&
                   capture_class(get_capt(m)) == capture_class(get_capt(last))) {
            extend = keep = true;
        } else if (get_capt(m) ||
                   (get_pc(m) == PAWN &&
                    !(passed_zone[side][get_to(m)] & board->pieces[side ^ 1][PAWN]))) {
            keep = true;
        }
        const bool plain = score == PLAIN_SCORE;

        // b. Futility pruning near the horizon.
        if (depth <= 2 && !in_check && !keep && !pv_node && i > 0 && alpha < MATE_BOUND && plain) {
            if (futility == VAL_NONE) futility = evaluate(board) + FUTILITY_MARGIN * depth;
            if (alpha >= futility) continue;
        }

        // c. A move another thread is searching waits until the rest of the list is done; the
        // others are made now.
        if (mark) {
            if (picker_put_off(&picker, key, m)) continue;
            move_search_begins(key, m);
        }
        make_move(board, m);

        // d. Late plain quiet moves are reduced by one more ply.
        int new_depth = extend ? depth : depth - 1;
        bool reduced = false;
        if (!extend && i > 2 && depth > 2 && !in_check && !pv_node && !keep && plain) {
            new_depth = depth - 2;
            reduced = true;
        }

        // e. Principal-variation search.
        int v;
        if (!pv_node) {
            v = -search(s, -beta, -alpha, new_depth, 0, nullptr);
            if (reduced && v >= beta) v = -search(s, -beta, -alpha, depth - 1, 0, nullptr);
        } else if (best == -MATE_SCORE) {
            v = -search(s, -beta, -alpha, new_depth, 1, &line);
        } else {
            v = -search(s, -alpha - 1, -alpha, new_depth, 0, nullptr);
            if (v > alpha && v < beta) v = -search(s, -beta, -alpha, new_depth, 1, &line);
        }

        // f. Back to this node; a stop leaves it unfinished.
        undo_move(board);
        if (mark) move_search_ends(key, m);
        if (sd->stop) return VAL_NONE;

        // g. Fail-hard cut-off, else the best move so far and the line it raised alpha with.
        if (v >= beta) {
            if (!in_check && !keep) update_killers(&s->killers, dist, m);
            hash_store(depth, score_to_hash(beta, dist), HASH_LOWER, key, m, sd->root_ply);
            return beta;
        }
        if (v > best) {
            best = v;
            best_move = m;
            if (v > alpha) {
                alpha = v;
                if (pv) pv_splice(pv, m, &line);
            }
        }
    }

    // 17. Exact when a move raised alpha, otherwise an upper bound.
    hash_store(depth, score_to_hash(alpha, dist), alpha > old_alpha ? HASH_EXACT : HASH_UPPER, key,
               best_move, sd->root_ply);
    return alpha;
}
