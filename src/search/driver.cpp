#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include "board/makemove.h"
#include "board/movegen.h"
#include "core/settings.h"
#include "search/busy.h"
#include "search/hash.h"
#include "search/order.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/rules.h"
#include "search/strength.h"
#include "search/threads.h"
#include "syzygy/syzygy.h"

static int child_depth(Move m, int depth) {
    const int row = row_of(get_to(m));
    // Checks and pawn moves to row 1 or 6 keep the full depth: at depth 6 the child gets 6, not 5.
    // Colour need not be tested, as a pawn cannot move onto its own starting row.
    if (move_gives_check(m) || (get_pc(m) == PAWN && (row == 1 || row == 6))) return depth;
    return depth - 1;
}

// Compacts `list` to the moves `moves` names, in their order in `list`: how many are kept.
static int kept_moves(Move* list, int n, const Move* moves, int count) {
    count = std::min(count, MAX_NMOVES);
    int kept = 0;
    for (int i = 0; i < n; i++)
        if (std::find(moves, moves + count, list[i]) != moves + count) list[kept++] = list[i];
    return kept;
}

// Only the moves of a list; a list that names no legal move is ignored.
static void keep_moves(MoveList* list, const Move* moves, int count) {
    if (count <= 0) return;
    // Nothing is written before the first match, so a list that names none leaves it whole.
    const int kept = kept_moves(list->move, list->count, moves, count);
    if (kept > 0) list->count = kept;
}

// The root searches only the moves the limits name.
static void filter_root_moves(MoveList* list, const SearchLimits* limits) {
    keep_moves(list, limits->root_moves, limits->root_count);
}

// When the tables know the root, the search (and the helpers, which copy the limits) takes only
// the moves that keep their result, within the moves the limits name. Ranked once, before the
// helpers start: the library's root probe is not safe for threads. True when the root moves of
// the limits were replaced (the front end's list is in asked_moves and *asked_count then).
static bool rank_tablebase_root(SearchContext* s, const Board* root, Move* asked_moves, int* asked_count) {
    s->root_tb_score = VAL_NONE;
    if (s->helper || syzygy_men == 0 || s->limits.no_tablebases ||
        popcount(root->all_pieces) > settings.syzygy_probe_limit)
        return false;
    Move moves[MAX_NMOVES];
    int wdl;
    int count = syzygy_rank_root(root, settings.syzygy_50_move_rule != 0, moves, &wdl);
    if (count == 0) return false;
    s->sd.tbhits++;
    SearchLimits* limits = &s->limits;
    if (limits->root_count > 0) {
        count = kept_moves(moves, count, limits->root_moves, limits->root_count);
        if (count == 0) return false;
    }
    // Only then is the tables' result the result of the moves searched.
    s->root_tb_score = wdl == SYZYGY_WIN ? SYZYGY_WIN_SCORE : wdl == SYZYGY_LOSS ? -SYZYGY_WIN_SCORE : 0;
    *asked_count = limits->root_count;
    std::copy(limits->root_moves, limits->root_moves + MAX_NMOVES, asked_moves);
    std::copy(moves, moves + count, limits->root_moves);
    limits->root_count = count;
    return true;
}

// The score shown for a root score: the tables' result unless the search found a mate.
static int shown_score(const SearchContext* s, int score) {
    if (s->root_tb_score == VAL_NONE || score > MATE_BOUND || score < -MATE_BOUND) return score;
    return s->root_tb_score;
}

// A mate for the side to move in at most `moves` moves.
static bool mates_within(int score, int moves) {
    // The gap to MATE_SCORE is counted in half-moves: a gap of 3 gives (3 + 1) / 2 = 2 moves.
    return score > MATE_BOUND && (MATE_SCORE - score + 1) / 2 <= moves;
}

void search_begin(SearchContext* s, const Board* root) {
    SearchData* sd = &s->sd;
    sd->stop = 0;
    sd->start_time = get_ms();
    apply_time_limits(s);
    board_copy(&s->board, root);
    BR_CHECK(board_is_ok(&s->board));
    sd->stop_code = STOP_NONE;
    sd->root_ply = root->nmoves;
    sd->best_move = NULLMOVE;
    sd->near.count = 0;
    sd->seldepth = 0;
    sd->tbhits = 0;
    sd->nodes = sd->qnodes = sd->hash_hits = sd->hash_probes = 0;
    sd->nodes_before_iteration = sd->qnodes_before_iteration = 0;
    sd->branching_factor = 0;
    clear_killers(&s->killers);
}

// The clock and the helper threads, which search the same root meanwhile: the table is all
// they share with us. True when helpers run.
static bool start_helpers(SearchContext* s, const Board* root) {
    // The clock is watched first: waking many helpers may keep this thread off the CPUs a while.
    if (!s->helper) {
        s->stop_flag = s->clock_flag = nullptr;
        watch_clock(s);
    }
    const bool helpers = s->limits.threads > 1 && helpers_start(root, &s->limits) > 0;
    if (!s->helper) s->shared = helpers;
    return helpers;
}

// Ends the clock's watch, then stops the helpers and adds up their counts.
static void stop_helpers(SearchContext* s, bool helpers) {
    if (s->clock_flag) clock_unwatch();
    if (!s->helper) s->stop_flag = s->clock_flag = nullptr;
    if (helpers) helpers_stop(&s->sd);
}

// What the iterations have found: the move to play and its score.
struct RootResult {
    int score = 0;
    Move move = NULLMOVE;
    bool completed = false;  // an iteration was completed
};

// One iteration at the root.
struct Iteration {
    int depth;
    int best;       // the score of the best root move searched, -MATE_SCORE before any
    Move best_move; // that move; the hash move before any
    int searched;   // root moves whose search was completed
    MoveList list;  // the root moves, in the order they were taken
    // With a spread: each searched root move's score, exact when within the spread of the best.
    Move scored_move[MAX_NMOVES];
    int scored[MAX_NMOVES];
};

// The iteration's counters, then its root moves scored with the best move of the last
// iteration, or else the table's.
static void begin_iteration(SearchContext* s, Iteration* it, int depth, Move previous_best) {
    SearchData* sd = &s->sd;
    sd->depth = depth;
    sd->nodes_before_iteration = sd->nodes;
    sd->qnodes_before_iteration = sd->qnodes;
    sd->nodes++;  // the root itself
    sd->root_moves = sd->root_moves_left = 0;

    Move hash_move = previous_best;
    if (hash_move == NULLMOVE) {
        sd->hash_probes++;
        hash_move = hash_probe_move(s->board.posp->key);
        if (hash_move != NULLMOVE) sd->hash_hits++;
    }
    gen_moves(&s->board, &it->list);
    if (s->limits.root_count > 0) filter_root_moves(&it->list, &s->limits);
    sd->root_moves = it->list.count;
    score_moves(&s->board, &s->killers, hash_move, 0, &it->list);
    it->depth = depth;
    it->best = -MATE_SCORE;
    it->best_move = hash_move;
    it->searched = 0;
}

// The root move loop: the first move with the full window, each other with a null window and
// again with the full one when it beats the best, whose line goes to `pv`. Root moves another
// thread is searching are taken up last, as in the search below. It ends early once sd.stop is
// raised.
static void search_root_moves(SearchContext* s, Iteration* it, PvLine* pv) {
    SearchData* sd = &s->sd;
    Board* board = &s->board;
    const uint64_t root_key = board->posp->key;
    uint8_t put_off[MAX_NMOVES];
    MovePicker picker;
    picker_init(&picker, &it->list, put_off);
    const int spread = s->limits.spread;
    Move m;
    while (picker_next(&picker, &m)) {
        if (s->shared) {
            if (picker_put_off(&picker, root_key, m)) continue;
            move_search_begins(root_key, m);
        }
        // A later line has fewer moves than the root: the clock's rule for the first move of an
        // iteration does not hold there.
        sd->root_moves_left = it->list.count - picker_searched(&picker);
        sd->root_move = m;
        make_move(board, m);
        const int d = child_depth(m, it->depth);
        const int best = it->best;
        // With a spread, the window's floor sits that far below the best, so that the moves
        // close to it get exact scores too.
        const int floor = spread > 0 && picker.index > 0 ? std::max(best - spread, -MATE_SCORE) : best;
        PvLine line;
        line.length = 0;
        int v;
        if (picker.index == 0) {
            v = -search(s, -MATE_SCORE, -best, d, 1, &line);
        } else {
            v = -search(s, -floor - 1, -floor, d, 0, nullptr);
            if (floor < v && v < MATE_SCORE) v = -search(s, -MATE_SCORE, -floor, d, 1, &line);
        }
        undo_move(board);
        if (s->shared) move_search_ends(root_key, m);
        BR_CHECK(board_is_ok(board) && board->posp->key == root_key);
        if (sd->stop) return;
        if (spread > 0) {
            it->scored_move[it->searched] = m;
            it->scored[it->searched] = v;
        }
        it->searched++;
        if (v > best) {
            it->best = v;
            it->best_move = m;
            pv_splice(pv, m, &line);
        }
    }
}

// A stopped iteration: what it leaves of its root moves for the move to play.
static void stopped_iteration(SearchContext* s, const Iteration* it, RootResult* result) {
    if (result->completed) {
        // The unfinished iteration knows better once one of its root moves is done.
        if (result->move != NULLMOVE && it->searched > 0) {
            result->move = it->best_move;
            hash_store(it->depth, it->best, HASH_LOWER, s->board.posp->key, it->best_move, s->sd.root_ply);
        }
    } else if (it->searched > 0) {
        result->score = shown_score(s, it->best);
        result->move = it->best_move;
    } else if (it->list.count > 0) {
        // Stopped before any root move finished: the first in ordering is still legal.
        result->move = it->list.move[0];
    }
}

// The moves of a completed iteration within the spread of its best, the best first: a move's
// score is exact when it beat the window's floor, and the floor never rose above best - spread
// (a move that failed low returned the floor itself).
static void keep_near_best(SearchContext* s, const Iteration* it) {
    NearBest* near = &s->sd.near;
    near->depth = it->depth;
    near->count = 1;
    near->move[0] = it->best_move;
    near->score[0] = it->best;
    for (int k = 0; k < it->searched; k++) {
        if (it->scored_move[k] == it->best_move || it->scored[k] <= it->best - s->limits.spread) continue;
        near->move[near->count] = it->scored_move[k];
        near->score[near->count] = it->scored[k];
        near->count++;
    }
}

// A line from an iteration's best move: its score, depth and variation.
static void set_line(RootLine* line, const Iteration* it, const PvLine* pv) {
    line->move = it->best_move;
    line->score = it->best;
    line->depth = it->depth;
    line->kept = true;
    line->pv = *pv;
}

// The root moves the lines may take: those of the limits, and when the tables ranked the root,
// after them the others the front end asked for (`other` set then). No line's move among them.
static void line_moves(SearchContext* s, int lines_before, MoveList* list, bool other) {
    gen_moves(&s->board, list);
    if (other) keep_moves(list, s->lines->asked, s->lines->asked_count);
    else filter_root_moves(list, &s->limits);
    int kept = 0;
    for (int i = 0; i < list->count; i++) {
        const Move m = list->move[i];
        bool taken = false;
        for (int j = 0; j < lines_before && !taken; j++) taken = s->lines->work[j].move == m;
        if (!taken) list->move[kept++] = m;
    }
    list->count = kept;
}

// The lines an iteration looks for: MultiPV, as many as the root has moves (all those asked
// for, also when the tables ranked it); one for a helper.
static int lines_wanted(SearchContext* s, const Iteration* it) {
    if (!s->lines || s->limits.multipv < 2) return 1;
    int moves = it->list.count;
    if (s->root_tb_score != VAL_NONE) {
        MoveList all;
        line_moves(s, 0, &all, true);
        moves = all.count;
    }
    return std::clamp(std::min(s->limits.multipv, moves), 1, MAX_SEARCH_LINES);
}

// The lines after the first of an iteration whose first line is done (in lines->work[0]): each
// the best of the root moves the lines before it leave, searched as the first is. The count is
// read before each, so that a change made meanwhile shows at this depth already. Then all of
// them best first, the best in *it; how many, or 0 when the search was stopped on the way.
static int search_more_lines(SearchContext* s, Iteration* it) {
    RootLines* lines = s->lines.get();
    const RootLines* before = lines->count > 0 && lines->depth == it->depth - 1 ? lines : nullptr;
    int count = 1;
    for (; count < lines_wanted(s, it); count++) {
        const int k = count;
        Iteration next;
        next.depth = it->depth;
        next.best = -MATE_SCORE;
        next.searched = 0;
        // The moves that keep the tables' result first, then the others.
        bool kept_moves = true;
        line_moves(s, k, &next.list, false);
        if (next.list.count == 0 && s->root_tb_score != VAL_NONE) {
            kept_moves = false;
            line_moves(s, k, &next.list, true);
        }
        const int kept = next.list.count;
        if (kept == 0) break;
        // The move the last depth found for this line first, when no line before has taken it.
        Move first = NULLMOVE;
        if (before)
            for (int j = k; j < before->count && first == NULLMOVE; j++)
                if (std::find(next.list.move, next.list.move + kept, before->line[j].move) != next.list.move + kept)
                    first = before->line[j].move;
        score_moves(&s->board, &s->killers, first, 0, &next.list);
        next.best_move = first;
        search_root_moves(s, &next, &lines->work[k].pv);
        if (s->sd.stop) return 0;
        RootLine* line = &lines->work[k];
        line->move = next.best_move;
        line->score = next.best;
        line->depth = next.depth;
        line->kept = kept_moves;
    }
    // Each line's score is exact, and a later line may have come out above an earlier one; the
    // moves that keep the tables' result stay above the others.
    std::stable_sort(lines->work, lines->work + count, [](const RootLine& a, const RootLine& b) {
        return a.kept != b.kept ? a.kept : a.score > b.score;
    });
    it->best = lines->work[0].score;
    it->best_move = lines->work[0].move;
    s->sd.pv = lines->work[0].pv;
    return count;
}

// A completed iteration: its result stored and kept, the clock's limits for the next one, the
// branching factor and the front end's report.
static void completed_iteration(SearchContext* s, const Board* root, bool helpers, const Iteration* it, int count,
                                RootResult* result) {
    SearchData* sd = &s->sd;
    hash_store(it->depth, it->best, HASH_EXACT, s->board.posp->key, it->best_move, sd->root_ply);
    // Past the soft limit the next iteration is cut off at its first clock check.
    if (get_ms() > sd->soft_limit && sd->hard_limit != sd->soft_limit) {
        sd->hard_limit = sd->soft_limit;
        watch_clock(s);
    }
    // There is a move to play now: the timer may stop the main search.
    if (!s->helper) s->stop_flag = s->clock_flag;
    const uint64_t before = sd->nodes_before_iteration;
    sd->branching_factor = before ? double(sd->nodes) / double(before) : double(sd->nodes);
    result->score = shown_score(s, it->best);
    result->move = it->best_move;
    result->completed = true;
    RootLines* lines = s->lines.get();
    if (lines) {
        if (count == 1) set_line(&lines->work[0], it, &sd->pv);
        std::copy(lines->work, lines->work + count, lines->line);
        lines->count = count;
        lines->depth = it->depth;
    }
    if (s->limits.spread > 0) keep_near_best(s, it);
    if (s->hooks.iteration) {
        const uint64_t nodes = sd->nodes + sd->qnodes + (helpers ? helper_nodes() : 0);
        const uint64_t tbhits = sd->tbhits + (helpers ? helper_tbhits() : 0);
        const int64_t elapsed = get_ms() - sd->start_time;
        const int multipv = std::max(1, s->limits.multipv);
        for (int k = 0; k < count; k++) {
            const RootLine* line = count > 1 ? &lines->line[k] : nullptr;
            const IterationInfo info = {root,    it->depth, sd->seldepth,
                                        line && !line->kept ? line->score
                                                            : shown_score(s, line ? line->score : it->best),
                                        elapsed, nodes,     tbhits,
                                        line ? &line->pv : &sd->pv,
                                        k + 1,   multipv};
            s->hooks.iteration(s->hooks.context, &info);
        }
    }
}

// The limits that end the search after a completed iteration.
static bool search_done(const SearchLimits* limits, const Iteration* it) {
    return (it->best_move != NULLMOVE && it->best_move == limits->stop_move) || it->depth + 1 > limits->depth ||
           (limits->mate > 0 && mates_within(it->best, limits->mate));
}

static void iterative_deepening(SearchContext* s, const Board* root, bool helpers, RootResult* result) {
    // Odd helpers start one ply deeper, so that the table holds deeper results early on.
    for (int depth = 1 + (s->helper & 1);; depth++) {
        Iteration it;
        begin_iteration(s, &it, depth, result->move);
        search_root_moves(s, &it, &s->sd.pv);
        if (s->sd.stop) {
            stopped_iteration(s, &it, result);
            return;
        }
        int count = 1;
        if (lines_wanted(s, &it) > 1) {
            set_line(&s->lines->work[0], &it, &s->sd.pv);
            count = search_more_lines(s, &it);
            if (count == 0) {
                // The first line has seen every root move: its move is the better informed.
                result->score = it.best;
                result->move = it.best_move;
                hash_store(it.depth, it.best, HASH_EXACT, s->board.posp->key, it.best_move, s->sd.root_ply);
                return;
            }
        }
        completed_iteration(s, root, helpers, &it, count, result);
        if (search_done(&s->limits, &it)) return;
    }
}

// A lesser move chosen over the best gets a line of its own, after the iterations': its depth and
// score as that iteration searched it, so that the last line shows the move played.
static void report_lesser_move(SearchContext* s, const Board* root) {
    const SearchData* sd = &s->sd;
    const NearBest* near = &sd->near;
    if (!s->hooks.iteration) return;
    for (int k = 1; k < near->count; k++) {
        if (near->move[k] != sd->best_move) continue;
        PvLine line;
        line.length = 1;
        line.move[0] = near->move[k];
        const IterationInfo info = {root, near->depth, sd->seldepth, near->score[k], get_ms() - sd->start_time,
                                    sd->nodes + sd->qnodes, sd->tbhits, &line, 1, 1};
        s->hooks.iteration(s->hooks.context, &info);
        return;
    }
}

int search_root(SearchContext* s, const Board* root) {
    if (!s->helper && !s->lines) s->lines.reset(new (std::nothrow) RootLines());
    if (s->lines) s->lines->count = 0;
    search_begin(s, root);
    if (s->limits.depth < 1) return 0;
    // Only the root moves go back: a front end may change the other limits during the search.
    Move asked_moves[MAX_NMOVES];
    int asked_count = 0;
    const bool ranked = rank_tablebase_root(s, root, asked_moves, &asked_count);
    if (ranked && s->lines) {
        s->lines->asked_count = asked_count;
        std::copy(asked_moves, asked_moves + MAX_NMOVES, s->lines->asked);
    }
    const bool helpers = start_helpers(s, root);
    RootResult result;
    iterative_deepening(s, root, helpers, &result);
    stop_helpers(s, helpers);
    if (ranked) {
        s->limits.root_count = asked_count;
        std::copy(asked_moves, asked_moves + MAX_NMOVES, s->limits.root_moves);
    }
    // The counts of the iteration are the whole search's now.
    s->sd.nodes_before_iteration = s->sd.qnodes_before_iteration = 0;
    s->sd.best_move = result.move;
    if (s->limits.spread > 0 && !s->helper) {
        s->sd.best_move = strength_choose(&s->sd.near, result.move, s->limits.spread, s->limits.lesser_pct);
        if (s->sd.best_move != result.move) report_lesser_move(s, root);
    }
    return root->color == BLACK ? -result.score : result.score;
}
