#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include "board/makemove.h"
#include "board/movegen.h"
#include "notation/notation.h"
#include "search/busy.h"
#include "search/hash.h"
#include "search/order.h"
#include "search/search.h"
#include "search/threads.h"

void print_search_stats(const SearchData* sd, int64_t elapsed_ms) {
    if (elapsed_ms > 0) {
        const double seconds = double(elapsed_ms) / 1000.0;
        printf("Time elapsed: %.2f seconds.\n", seconds);
        printf("Total nodes per second: %d\n",
               int(std::llround(double(sd->nodes + sd->qnodes) / seconds)));
    }
    printf("Main nodes searched: %" PRIu64 "\n", sd->nodes);
    printf("Quiescence nodes searched: %" PRIu64 "\n", sd->qnodes);
    const double rate =
        sd->hash_probes ? 100.0 * double(sd->hash_hits) / double(sd->hash_probes) : 0.0;
    printf("Hash table hit rate: %.2f%%\n", rate);
    printf("Branching factor: %.2f\n", sd->branching_factor);
}

static int child_depth(Move m, int depth) {
    const int row = row_of(get_to(m));
    if (move_gives_check(m) || (get_pc(m) == PAWN && (row == 1 || row == 6))) return depth;
    return depth - 1;
}

// The root searches only the moves the limits name; a list that names no legal move is ignored.
static void filter_root_moves(MoveList* list, const SearchLimits* limits) {
    const int count = std::min(limits->root_count, MAX_NMOVES);
    int kept = 0;
    for (int i = 0; i < list->count; i++)
        if (std::find(limits->root_moves, limits->root_moves + count, list->move[i]) != limits->root_moves + count)
            list->move[kept++] = list->move[i];
    if (kept > 0) list->count = kept;
}

// A mate for the side to move in at most `moves` moves.
static bool mates_within(int score, int moves) {
    return score > MATE_BOUND && (MATE_SCORE - score + 1) / 2 <= moves;
}

int search_root(SearchContext* s, const Board* root) {
    SearchData* sd = &s->sd;
    Board* board = &s->board;
    const SearchLimits* limits = &s->limits;

    sd->stop = 0;
    sd->start_time = get_ms();
    apply_time_limits(s);

    board_copy(board, root);
    BR_CHECK(board_is_ok(board));
    sd->stop_code = 0;
    sd->root_ply = root->nmoves;
    sd->best_move = NULLMOVE;
    sd->seldepth = 0;
    sd->tbhits = 0;
    sd->done_nodes = 0;
    clear_killers(&s->killers);

    if (limits->depth < 1) {
        sd->nodes = sd->qnodes = sd->hash_hits = sd->hash_probes = 0;
        sd->branching_factor = 0;
        return 0;
    }

    const uint64_t root_key = board->posp->key;
    uint64_t total_nodes = 0, total_qnodes = 0, total_hits = 0, total_probes = 0;
    uint64_t nodes_before = 0;
    int result_score = 0;
    Move result_move = NULLMOVE;
    Move previous_best = NULLMOVE;
    bool stopped = false;
    bool completed = false;
    // Helper threads search the same root meanwhile; the table is all they share with us.
    // The clock is watched first: waking many helpers may keep this thread off the CPUs a while.
    if (!s->helper) {
        s->stop_flag = s->clock_flag = nullptr;
        watch_clock(s);
    }
    const bool helpers = limits->threads > 1 && helpers_start(root, limits) > 0;
    if (!s->helper) s->shared = helpers;

    // Odd helpers start one ply deeper, so that the table holds deeper results early on.
    for (int depth = 1 + (s->helper & 1);; depth++) {
        sd->depth = depth;
        sd->nodes = 1;
        sd->qnodes = sd->hash_probes = sd->hash_hits = 0;
        sd->root_moves = sd->root_moves_left = 0;

        Move hash_move = previous_best;
        if (hash_move == NULLMOVE) {
            sd->hash_probes = 1;
            hash_move = hash_probe_move(root_key);
            if (hash_move != NULLMOVE) sd->hash_hits = 1;
        }

        MoveList list;
        gen_moves(board, &list);
        if (limits->root_count > 0) filter_root_moves(&list, limits);
        sd->root_moves = list.count;
        score_moves(board, &s->killers, hash_move, 0, &list);

        int best = -MATE_SCORE;
        Move iteration_best = hash_move;
        // Root moves another thread is searching are taken up last, as in the search below.
        uint8_t put_off[MAX_NMOVES];
        int put_off_count = 0;
        int n = 0;
        for (; n < list.count + put_off_count; n++) {
            const bool late = n >= list.count;
            const int i = late ? put_off[n - list.count] : n;
            const Move m = late ? list.move[i] : select_move(&list, i);
            if (s->shared) {
                if (!late && i > 0 && move_busy(root_key, m)) {
                    put_off[put_off_count++] = uint8_t(i);
                    continue;
                }
                move_search_begins(root_key, m);
            }
            sd->root_moves_left = sd->root_moves - (n - put_off_count);
            sd->root_move = m;
            make_move(board, m);
            const int d = child_depth(m, depth);
            PvLine line;
            line.length = 0;
            int v;
            if (i == 0) {
                v = -search(s, -MATE_SCORE, -best, d, 1, &line);
            } else {
                v = -search(s, -best - 1, -best, d, 0, nullptr);
                if (best < v && v < MATE_SCORE) v = -search(s, -MATE_SCORE, -best, d, 1, &line);
            }
            undo_move(board);
            if (s->shared) move_search_ends(root_key, m);
            BR_CHECK(board_is_ok(board) && board->posp->key == root_key);
            if (sd->stop) break;
            if (v > best) {
                best = v;
                iteration_best = m;
                pv_splice(&sd->pv, m, &line);
            }
        }

        if (sd->stop) {
            stopped = true;
            if (completed) {
                // The unfinished iteration knows better once one of its root moves is done.
                if (result_move != NULLMOVE && n > 0) {
                    result_move = iteration_best;
                    hash_store(depth, best, HASH_LOWER, root_key, iteration_best, sd->root_ply);
                }
            } else if (n > 0) {
                result_score = best;
                result_move = iteration_best;
            } else if (list.count > 0) {
                // Stopped before any root move finished: the first in ordering is still legal.
                result_move = list.move[0];
            }
            total_qnodes += sd->qnodes;
            total_hits += sd->hash_hits;
            total_probes += sd->hash_probes;
            break;
        }

        hash_store(depth, best, HASH_EXACT, root_key, iteration_best, sd->root_ply);
        // Past the soft limit the next iteration is cut off at its first clock check.
        if (get_ms() > sd->soft_limit && sd->hard_limit != sd->soft_limit) {
            sd->hard_limit = sd->soft_limit;
            watch_clock(s);
        }
        if (!s->helper) s->stop_flag = s->clock_flag;
        nodes_before = total_nodes;
        total_nodes += sd->nodes;
        total_qnodes += sd->qnodes;
        total_hits += sd->hash_hits;
        total_probes += sd->hash_probes;
        sd->done_nodes = total_nodes + total_qnodes;
        result_score = best;
        result_move = iteration_best;
        previous_best = iteration_best;
        completed = true;
        if (s->hooks.iteration) {
            const uint64_t nodes = total_nodes + total_qnodes + (helpers ? helper_nodes() : 0);
            const IterationInfo info = {root, depth, sd->seldepth, best, get_ms() - sd->start_time,
                                        nodes, sd->tbhits, &sd->pv};
            s->hooks.iteration(s->hooks.context, &info);
        }
        if ((iteration_best != NULLMOVE && iteration_best == limits->stop_move) || depth + 1 > limits->depth ||
            (limits->mate > 0 && mates_within(best, limits->mate)))
            break;
    }

    sd->branching_factor =
        nodes_before ? double(total_nodes) / double(nodes_before) : double(total_nodes);
    if (stopped) total_nodes += sd->nodes;
    sd->nodes = total_nodes;
    sd->qnodes = total_qnodes;
    sd->hash_probes = total_probes;
    sd->hash_hits = total_hits;
    if (s->clock_flag) clock_unwatch();
    if (!s->helper) s->stop_flag = s->clock_flag = nullptr;
    if (helpers) helpers_stop(sd);
    sd->best_move = result_move;
    return root->color == BLACK ? -result_score : result_score;
}
