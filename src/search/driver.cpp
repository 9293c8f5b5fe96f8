#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include "board/makemove.h"
#include "board/movegen.h"
#include "notation/notation.h"
#include "search/hash.h"
#include "search/search.h"
#include "shell/chess.h"

// Safety margin kept on the real clock.
constexpr int64_t CLOCK_RESERVE_MS = 800;
// Share of the remaining time when the whole game is one period.
constexpr int64_t MOVES_TO_GO_GUESS = 45;

void set_time_limits(const Chess* chess, SearchData* sd, int64_t now) {
    if (chess->analyze) {
        sd->soft_limit = sd->hard_limit = INT64_MAX;
        return;
    }
    const int64_t reserve =
        chess->clock_deadline - CLOCK_RESERVE_MS > 0 ? chess->clock_deadline - CLOCK_RESERVE_MS : 0;
    const int64_t available = reserve > 0 ? reserve - now : 0;
    int64_t share;
    if (chess->moves_per_tc < 1) {
        share = available / MOVES_TO_GO_GUESS;
    } else {
        const int moves_left =
            chess->moves_per_tc - (chess->board.nmoves / 2) % chess->moves_per_tc;
        share = available / moves_left;
    }
    // The first search after the book has saved time to spend.
    if (chess->in_book) share *= 2;
    sd->soft_limit = now + share + chess->time_increment;
    sd->hard_limit = now + 6 * share + chess->time_increment;
    if (reserve > 0 && reserve < sd->hard_limit) sd->hard_limit = reserve;
}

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

static bool is_legal(const Board* board, Move move) {
    MoveList list;
    gen_moves(board, &list);
    for (int i = 0; i < list.count; i++)
        if (list.move[i] == move) return true;
    return false;
}

int xboard_score(int score) {
    if (score > MATE_BOUND) return XBOARD_MATE + (MATE_SCORE - score + 1) / 2;
    if (score < -MATE_BOUND) return -(XBOARD_MATE + (MATE_SCORE + score) / 2);
    return score;
}

// The thinking line of a completed iteration: its PV, continued from the table.
static void print_thinking(Chess* chess, int depth, int score, uint64_t nodes) {
    static Board scratch;
    const SearchData* sd = &chess->sd;
    const int64_t elapsed = get_ms() - sd->start_time;
    if (chess->protocol == PROTO_XBOARD) {
        printf("%d %d %d %" PRIu64, depth, xboard_score(score), int(elapsed / 10), nodes);
    } else {
        printf("%2d  ", depth);
        if (score >= 0) printf("+");
        printf("%.2f  ", score / 100.0);
        printf("%.2d:%.2d  ", int(elapsed / 60000), int(elapsed % 60000 / 1000));
        printf("%10" PRIu64 " ", nodes);
    }
    board_copy(&scratch, &chess->board);
    for (int k = 0; k < depth && board_has_room(&scratch); k++) {
        Move m = k < sd->pv.length ? sd->pv.move[k] : hash_probe_move(scratch.posp->key);
        // A table move is checked: another position may share the slot's key.
        if (m == NULLMOVE || !is_legal(&scratch, m)) break;
        char san[TEXT_SIZE];
        move_to_san(san, &scratch, m);
        printf(" %s", san);
        make_move(&scratch, m);
    }
    printf("\n");
}

static int child_depth(Move m, int depth) {
    const int row = row_of(get_to(m));
    if (move_gives_check(m) || (get_pc(m) == PAWN && (row == 1 || row == 6))) return depth;
    return depth - 1;
}

int search_root(Chess* chess, Move stop_move) {
    SearchData* sd = &chess->sd;
    Board* board = &chess->search_board;

    const int64_t now = get_ms();
    sd->stop = 0;
    sd->start_time = now;
    set_time_limits(chess, sd, now);

    board_copy(board, &chess->board);
    BR_CHECK(board_is_ok(board));
    sd->stop_code = 0;
    sd->root_ply = chess->board.nmoves;
    sd->best_move = NULLMOVE;
    clear_killers();

    if (chess->max_depth < 1) {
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

    for (int depth = 1;; depth++) {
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
        sd->root_moves = list.count;
        score_moves(board, hash_move, 0, &list);

        int best = -MATE_SCORE;
        Move iteration_best = hash_move;
        int i = 0;
        for (; i < list.count; i++) {
            const Move m = select_move(&list, i);
            sd->root_moves_left = sd->root_moves - i;
            move_to_san(sd->root_move_san, board, m);
            make_move(board, m);
            const int d = child_depth(m, depth);
            PvLine line;
            line.length = 0;
            int v;
            if (i == 0) {
                v = -search(chess, -MATE_SCORE, -best, d, 1, &line);
            } else {
                v = -search(chess, -best - 1, -best, d, 0, nullptr);
                if (best < v && v < MATE_SCORE) v = -search(chess, -MATE_SCORE, -best, d, 1, &line);
            }
            undo_move(board);
            BR_CHECK(board_is_ok(board) && board->posp->key == root_key);
            if (sd->stop) break;
            if (v > best) {
                best = v;
                iteration_best = m;
                sd->pv.move[0] = m;
                for (int k = 0; k < line.length; k++) sd->pv.move[k + 1] = line.move[k];
                sd->pv.length = line.length + 1;
            }
        }

        if (sd->stop) {
            stopped = true;
            if (completed) {
                // The unfinished iteration knows better once one of its root moves is done.
                if (result_move != NULLMOVE && i > 0) {
                    result_move = iteration_best;
                    hash_store(depth, best, HASH_LOWER, root_key, iteration_best, sd->root_ply);
                }
            } else if (i > 0) {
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
        if (get_ms() > sd->soft_limit) sd->hard_limit = sd->soft_limit;
        nodes_before = total_nodes;
        total_nodes += sd->nodes;
        total_qnodes += sd->qnodes;
        total_hits += sd->hash_hits;
        total_probes += sd->hash_probes;
        result_score = best;
        result_move = iteration_best;
        previous_best = iteration_best;
        completed = true;
        if (chess->post && depth > 1) print_thinking(chess, depth, best, total_nodes + total_qnodes);
        if ((iteration_best != NULLMOVE && iteration_best == stop_move) || depth + 1 > chess->max_depth)
            break;
    }

    sd->branching_factor =
        nodes_before ? double(total_nodes) / double(nodes_before) : double(total_nodes);
    if (stopped) total_nodes += sd->nodes;
    sd->nodes = total_nodes;
    sd->qnodes = total_qnodes;
    sd->hash_probes = total_probes;
    sd->hash_hits = total_hits;
    sd->best_move = result_move;
    return chess->board.color == BLACK ? -result_score : result_score;
}
