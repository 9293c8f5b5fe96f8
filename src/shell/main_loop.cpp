#include "shell/main_loop.h"

#include <cstdio>
#include "board/movegen.h"
#include "book/book.h"
#include "notation/notation.h"
#include "shell/game.h"
#include "shell/input.h"
#include "shell/options.h"
#include "shell/search_input.h"
#include "shell/settings.h"
#include "shell/thinking.h"

// A score beyond this, from the engine's own side, is a mate it cannot escape.
constexpr int RESIGN_SCORE = 29744;

// The engine's own move: from the book or a search, then resign or play.
static void engine_move(Chess* chess) {
    Board* board = &chess->board;
    const int64_t t0 = get_ms();
    chess->search.sd.stop_code = 0;

    // Only a set-up position can reach here without moves: end the game instead.
    MoveList list;
    gen_moves(board, &list);
    if (list.count == 0) {
        check_game_end(chess);
        return;
    }
    if (!board_has_room(board)) {
        printf("Error (game too long, engine stops playing)\n");
        chess->engine_color = COLOR_NONE;
        return;
    }

    // The book first; a book move scores 0 and saves the search's time for later.
    Move move = settings.book_mode == BOOK_OFF ? NULLMOVE : book_move(board, chess->post, chess->book);
    int score = 0;
    if (move != NULLMOVE) {
        chess->in_book = 1;
    } else {
        // The search reads in_book (the move after the book gets more time), so it is cleared after.
        score = think(chess, NULLMOVE);
        if (chess->search.sd.stop_code == ACTION_CANCEL) {
            chess->engine_color = COLOR_NONE;
            return;
        }
        move = chess->search.sd.best_move;
        chess->in_book = 0;
    }
    const int64_t elapsed = get_ms() - t0;
    BR_ASSERT(move != NULLMOVE);

    const char* resignation = nullptr;
    if (board->color == WHITE && score < -RESIGN_SCORE) resignation = "0-1 {White resigns}\n";
    if (board->color == BLACK && score > RESIGN_SCORE) resignation = "1-0 {Black resigns}\n";
    if (resignation) {
        fputs(resignation, stdout);
        end_game(chess, resignation);
        return;
    }

    char text[TEXT_SIZE];
    move_to_str(move, text);
    printf("move %s\n", text);
    if (chess->debug && chess->search.sd.nodes) {
        print_search_stats(&chess->search.sd, elapsed);
        printf("Score: %d\n", score);
    }
    move_to_san(text, board, move);
    log_move(chess, text, score, chess->in_book != 0);
    make_game_move(chess, move);
}

int main_loop(Chess* chess) {
    BR_ASSERT(chess != NULL);
    // While it thinks the engine hears the input and shows its thinking as the protocol says.
    chess->search.hooks = {chess, console_xboard_poll, console_xboard_iteration};
    for (;;) {
        if (chess->board.color == chess->engine_color && !chess->game_over) {
            engine_move(chess);
            option_run_pending(chess);
            continue;
        }
        // Between the engine's own moves, one input line at a time.
        int result = read_input(chess);
        option_run_pending(chess);
        if (result != 0) return result;
    }
}

