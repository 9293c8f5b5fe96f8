/*
 * Turns the state of a game into limits for a search, and the search's reports into printed lines.
 * A normal search enters through think, which stores fresh limits in the search context before
 * starting at the game board; ponder builds its limits here too, once the expected reply has come.
 * During the search the iteration hook prints each completed depth in the form of the protocol in
 * force.
 */
#include "xboard/thinking.h"

#include <cinttypes>
#include <cstdio>
#include "board/makemove.h"
#include "book/book.h"
#include "core/settings.h"
#include "notation/notation.h"
#include "search/hash.h"
#include "syzygy/syzygy.h"
#include "search/strength.h"

// Safety margin kept on the real clock.
constexpr int64_t CLOCK_RESERVE_MS = 800;

ClockState clock_state(const Chess* chess) {
    // With 40 moves per period, moves_to_go is 40 at move 1, 1 at move 40 and 40 again at move 41.
    ClockState clock{};
    clock.deadline = chess->clock_deadline;
    clock.reserve_ms = CLOCK_RESERVE_MS;
    clock.increment = chess->time_increment;
    // moves_per_tc below 1: the rest of the game is one period.
    if (chess->moves_per_tc >= 1)
        clock.moves_to_go = chess->moves_per_tc - (board_move_number(&chess->board) - 1) % chess->moves_per_tc;
    clock.after_book = chess->in_book != 0;
    return clock;
}

int xboard_score(int score) {
    if (score > MATE_BOUND) return XBOARD_MATE + mate_moves(score);
    // mate_moves is negative here, so being mated in 3 gives -100000 + -3 = -100003.
    if (score < -MATE_BOUND) return -XBOARD_MATE + mate_moves(score);
    return score;
}

bool shows_thinking(const Chess* chess, int depth) {
    return chess->post && depth > 1;
}

// The thinking line of a completed iteration: its PV, continued from the table.
void console_xboard_iteration(void* context, const IterationInfo* info) {
    // The variation is played out on this copy, so the search's root stays as it is. It is static,
    // so calls must not overlap.
    static Board scratch;
    const Chess* chess = static_cast<const Chess*>(context);
    if (!shows_thinking(chess, info->depth)) return;
    const int depth = info->depth, score = info->score;
    const int64_t elapsed = info->elapsed_ms;
    if (chess->protocol == PROTO_XBOARD) {
        printf("%d %d %d %" PRIu64, depth, xboard_score(score), int(elapsed / 10), info->nodes);
        // With tables in use, the protocol's longer form: selective depth, speed and table hits,
        // then a tab before the variation.
        if (syzygy_men > 0) {
            // An iteration that took less than a millisecond would otherwise divide by zero.
            const uint64_t nps = elapsed > 0 ? info->nodes * 1000 / uint64_t(elapsed) : 0;
            printf(" %d %" PRIu64 " %" PRIu64 "\t", info->seldepth, nps, info->tbhits);
        }
    } else {
        printf("%2d  ", depth);
        if (score >= 0) printf("+");
        printf("%.2f  ", score / 100.0);
        // Minutes and seconds: 83500 ms prints as 01:23.
        printf("%.2d:%.2d  ", int(elapsed / 60000), int(elapsed % 60000 / 1000));
        printf("%10" PRIu64 " ", info->nodes);
    }
    Move moves[MAX_PLY];
    const int count = iteration_pv(info->root, info->pv, depth, moves);
    board_copy(&scratch, info->root);
    for (int k = 0; k < count; k++) {
        char san[TEXT_SIZE];
        // SAN depends on the position before the move, so the text is made before the move is
        // played.
        move_to_san(san, &scratch, moves[k]);
        printf(" %s", san);
        make_move(&scratch, moves[k]);
    }
    printf("\n");
}

Move posted_book_move(Board* board, BookNode* tree, bool post) {
    static char choice[BOOK_CHOICE_SIZE];
    const Move move = book_choose(board, tree, post ? choice : nullptr);
    if (post && move != NULLMOVE) printf("0 0 0 0 (%s)\n", choice);
    return move;
}

SearchLimits game_search_limits(const Chess* chess, int64_t now, Move stop_move) {
    SearchLimits limits = unlimited_search(chess->max_depth);
    limits.stop_move = stop_move;
    limits.threads = settings.search_threads;
    limits.multipv = settings.multipv;
    // Analyze mode has no clock.
    if (!chess->analyze) {
        const ClockState clock = clock_state(chess);
        limits.infinite = false;
        time_limits(&clock, now, &limits.soft_limit, &limits.hard_limit);
        // Comes after time_limits, which would otherwise overwrite soft and hard limits set here.
        strength_limit(&limits);
    }
    return limits;
}

int think(Chess* chess, Move stop_move) {
    chess->search.limits = game_search_limits(chess, get_ms(), stop_move);
    return search_root(&chess->search, &chess->board);
}
