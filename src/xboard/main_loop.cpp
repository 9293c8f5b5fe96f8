#include "xboard/main_loop.h"

#include <cstdio>
#include "board/movegen.h"
#include "book/book.h"
#include "core/settings.h"
#include "diag/bench.h"
#include "notation/notation.h"
#include "shell/game.h"
#include "shell/options.h"
#include "xboard/ponder.h"
#include "xboard/search_input.h"
#include "xboard/thinking.h"
#include "xboard/xboard.h"

// A score beyond this, from the engine's own side, is a mate it cannot escape.
constexpr int RESIGN_SCORE = 29744;

// Resigns, or prints, logs and plays the engine's move, which it began to look for at t0; the
// move played, or NULLMOVE after a resignation.
static Move play_engine_move(Chess* chess, Move move, int score, int64_t t0) {
    Board* board = &chess->board;
    const int64_t elapsed = get_ms() - t0;
    BR_ASSERT(move != NULLMOVE);

    const char* resignation = nullptr;
    if (board->color == WHITE && score < -RESIGN_SCORE) resignation = "0-1 {White resigns}\n";
    if (board->color == BLACK && score > RESIGN_SCORE) resignation = "1-0 {Black resigns}\n";
    if (resignation) {
        fputs(resignation, stdout);
        end_game(chess, resignation);
        return NULLMOVE;
    }

    char text[TEXT_SIZE];
    xboard_move_to_word(move, text);
    printf("move %s\n", text);
    if (chess->debug && chess->search.sd.nodes) {
        print_search_stats(&chess->search.sd, elapsed);
        printf("Score: %d\n", score);
    }
    move_to_san(text, board, move);
    log_move(chess, text, score, chess->in_book != 0);
    make_game_move(chess, move);
    return move;
}

// A command cancelled the search for the engine's move: it plays neither side now.
static bool search_cancelled(Chess* chess) {
    if (chess->search.sd.stop_code != STOP_CANCEL) return false;
    chess->engine_color = COLOR_NONE;
    return true;
}

// The engine's own move: from the book or a search, then resign or play. The move played, or
// NULLMOVE.
static Move engine_move(Chess* chess) {
    Board* board = &chess->board;
    const int64_t t0 = get_ms();
    chess->search.sd.stop_code = STOP_NONE;

    // Only a set-up position can reach here without moves: end the game instead.
    MoveList list;
    gen_moves(board, &list);
    if (list.count == 0) {
        check_game_end(chess);
        return NULLMOVE;
    }
    if (!board_has_room(board)) {
        printf("Error (game too long, engine stops playing)\n");
        chess->engine_color = COLOR_NONE;
        return NULLMOVE;
    }

    // The book first; a book move scores 0 and saves the search's time for later.
    // No book in Chess960: the books hold standard chess positions.
    Move move = settings.book_mode == BOOK_OFF || board->chess960 ? NULLMOVE
                                                                  : posted_book_move(board, chess->book, chess->post);
    int score = 0;
    if (move != NULLMOVE) {
        chess->in_book = 1;
    } else {
        // The search reads in_book (the move after the book gets more time), so it is cleared after.
        score = think(chess, NULLMOVE);
        if (search_cancelled(chess)) return NULLMOVE;
        move = chess->search.sd.best_move;
        chess->in_book = 0;
    }
    return play_engine_move(chess, move, score, t0);
}

// Thinks on the opponent's time after the engine's move `played`; when the reply it thought about
// comes, the engine answers it from that search. The answer played, or NULLMOVE.
static Move ponder_move(Chess* chess, Move played) {
    int score = 0;
    int64_t hit_time = 0;
    if (ponder(chess, played, &score, &hit_time) != PONDER_HIT || search_cancelled(chess)) return NULLMOVE;
    chess->in_book = 0;
    return play_engine_move(chess, chess->search.sd.best_move, score, hit_time);
}

static const ConsoleHooks* console = nullptr;

void set_console_hooks(const ConsoleHooks* hooks) { console = hooks; }

const ConsoleHooks* console_hooks() {
    BR_ASSERT(console);
    return console;
}

int main_loop(Chess* chess) {
    // While it thinks the engine hears the input and shows its thinking as the protocol says.
    chess->search.hooks = {chess, console_xboard_poll, console_xboard_iteration};
    for (;;) {
        if (chess->board.color == chess->engine_color && !chess->game_over && !chess->position_refused) {
            Move played = engine_move(chess);
            option_run_pending(chess);
            while (played != NULLMOVE) {
                played = ponder_move(chess, played);
                option_run_pending(chess);
            }
            continue;
        }
        // Between the engine's own moves, one input line at a time.
        int result = console_hooks()->read_input(chess);
        option_run_pending(chess);
        if (result != 0) return result;
    }
}
