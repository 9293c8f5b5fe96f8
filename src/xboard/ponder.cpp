#include "xboard/ponder.h"

#include <cstdio>
#include "board/makemove.h"
#include "board/movegen.h"
#include "book/book.h"
#include "core/settings.h"
#include "notation/notation.h"
#include "search/hash.h"
#include "shell/game.h"
#include "xboard/search_input.h"
#include "xboard/thinking.h"
#include "xboard/xboard.h"

// Only xboard mode ponders, and only when told to.
static bool pondering_allowed(const Chess* chess) {
    // A weakened level's budget is its strength: thinking on the opponent's time would lift it.
    return chess->ponder && chess->protocol == PROTO_XBOARD && !chess->analyze && !settings.limit_strength;
}

// What the hooks of one ponder search share.
struct PonderSearch {
    Chess* chess;
    Move reply;
    char reply_san[TEXT_SIZE];
    bool hint_shown;
    bool hit;          // the reply has come: the search is the engine's own
    int64_t hit_time;
};

static bool is_reply(const PonderSearch* p, const CommandLine* line) {
    const XbCommand* cmd = find_game_command(p->chess, line->word);
    return cmd == &xboard_commands[XB_MOVE] && xboard_move_from_word(&p->chess->board, line->word) == p->reply;
}

// Lines that change the game stop the thought, but the reply turns it into the engine's own
// search; the others are answered at once, as in any search.
static int ponder_poll(void* context, SearchLimits* limits) {
    PonderSearch* p = static_cast<PonderSearch*>(context);
    Chess* chess = p->chess;
    if (p->hit) return console_xboard_poll(chess, limits);
    if (!input_line_waiting()) return POLL_CONTINUE;
    CommandLine line;
    switch (read_search_line(chess, &line)) {
    case ACTION_IMMEDIATE:
    case ACTION_MOVE_NOW:  // the opponent is to move: a ? finds nothing to play
        run_pending_line(chess, &line);
        limits->multipv = settings.multipv;
        // easy, or leaving xboard mode, ends the thought at once.
        return pondering_allowed(chess) ? POLL_CONTINUE : POLL_CANCEL;
    case ACTION_CANCEL: {
        if (!line.word || !is_reply(p, &line)) return POLL_CANCEL;
        // Played as any move of the opponent's; the engine's clock runs from now.
        run_pending_line(chess, &line);
        p->hit = true;
        p->hit_time = get_ms();
        // The helpers already running stay: the count is the one the search started with.
        const int threads = limits->threads;
        *limits = game_search_limits(chess, p->hit_time, NULLMOVE);
        limits->threads = threads;
        return POLL_NEW_LIMITS;
    }
    default:
        return POLL_CONTINUE;
    }
}

// XBoard takes the move pondered on from a hint before the first thinking line, whose variation
// then starts after it.
static void ponder_iteration(void* context, const IterationInfo* info) {
    PonderSearch* p = static_cast<PonderSearch*>(context);
    if (!p->hit && !p->hint_shown && shows_thinking(p->chess, info->depth)) {
        printf("Hint: %s\n", p->reply_san);
        p->hint_shown = true;
    }
    console_xboard_iteration(p->chess, info);
}

int ponder(Chess* chess, Move played, int* score, int64_t* hit_time) {
    // The position after the reply: the root of the search before the hit and after it.
    static Board board;
    Board* game = &chess->board;
    if (!pondering_allowed(chess) || chess->game_over || chess->engine_color != (game->color ^ 1))
        return PONDER_NONE;
    const PvLine* pv = &chess->search.sd.pv;
    const Move reply = expected_reply(game, played, pv->move, pv->length);
    if (reply == NULLMOVE || !board_has_room(game)) return PONDER_NONE;
    board_copy(&board, game);
    make_move(&board, reply);
    // After the reply the engine must have a move to make, and one the book does not give.
    if (!board_has_room(&board) || game_end_line(&board)) return PONDER_NONE;
    if (settings.book_mode != BOOK_OFF && book_choose(&board, chess->book, nullptr) != NULLMOVE) return PONDER_NONE;

    PonderSearch p = {chess, reply, "", false, false, 0};
    move_to_san(p.reply_san, game, reply);
    SearchContext* s = &chess->search;
    const SearchHooks hooks = s->hooks;
    s->hooks = {&p, ponder_poll, ponder_iteration};
    // No clock until the reply comes.
    s->limits = unlimited_search(chess->max_depth);
    s->limits.threads = settings.search_threads;
    s->limits.multipv = settings.multipv;
    *score = search_root(s, &board);
    s->hooks = hooks;
    if (!p.hit) return PONDER_DROPPED;
    *hit_time = p.hit_time;
    return PONDER_HIT;
}
