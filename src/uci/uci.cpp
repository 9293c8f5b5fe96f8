#include "uci/uci.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include "board/makemove.h"
#include "board/movegen.h"
#include "book/book.h"
#include "core/settings.h"
#include "diag/perft.h"
#include "notation/notation.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/threads.h"
#include "shell/console_jobs.h"
#include "shell/debug.h"
#include "shell/game.h"
#include "shell/lines.h"
#include "uci/go.h"
#include "uci/info.h"
#include "uci/uci_options.h"

// Where a search stands: the lines read while it runs are taken by what they do to it.
enum UciPhase {
    UCI_IDLE,       // no search
    UCI_SEARCHING,  // go is searching, or a long diagnostic command (bench, go perft) runs
    UCI_HOLDING,    // the search of go infinite or go ponder has ended; bestmove waits for stop
};

// What a command does when it arrives while a search runs (or its bestmove is held).
enum WhileSearching {
    RUN_NOW,     // answered at once; the search goes on
    RUN_AFTER,   // changes the game: applied once the search has ended (the last position wins)
    STOP_FIRST,  // ends the search as stop does, then runs
};

struct UciSession {
    Chess* chess;
    int phase;
    std::string line;  // the line as read
    std::string work;  // the line being run, split into words
    // A line that ended the search, run once the bestmove is out.
    bool line_pending;
    std::string pending;
    // Game changes that arrived during the search; a position that waits with no text is one
    // too long to read.
    bool new_game_waits;
    bool position_waits;
    std::string position;
    // isready lines that wait for the search's end: a new table, or other option work, came
    // before them and is applied only then.
    int ready_waits;
    // Why the last position could not be set up, printed by go; empty while one is set.
    char refusal[TEXT_SIZE];
    // The go being answered.
    GoArgs go;
    bool held;       // its bestmove waits for stop (go infinite, go ponder) or ponderhit
    bool pondering;  // go ponder before its ponderhit
    bool quit;       // quit, or the end of input, came meanwhile
    bool input_ended;  // during a diagnostic command, which finishes first
    int64_t last_info_ms;
    Move pv[MAX_PLY];  // the variation of the last completed iteration
    int pv_count;
};

static UciSession session;

static int dispatch(UciSession* s, const char* text);
static int read_uci_line(UciSession* s);

static void print_identity() {
    printf("id name %s %s\n", ENGINE_NAME, ENGINE_VERSION);
    printf("id author the %s developers\n", ENGINE_NAME);
    print_uci_options();
    printf("uciok\n");
}

static int run_uci(UciSession*, char*) {
    print_identity();
    return UCI_GO_ON;
}

// readyok follows the option changes before it: during a search those that wait for its end.
static int run_isready(UciSession* s, char*) {
    if (s->phase != UCI_IDLE && (s->ready_waits > 0 || uci_options_waiting())) s->ready_waits++;
    else printf("readyok\n");
    return UCI_GO_ON;
}

static int run_debug(UciSession* s, char* args) {
    const char* word = next_word(nullptr, " ", &args);
    if (word && !strcmp(word, "on")) s->chess->debug = 1;
    else if (word && !strcmp(word, "off")) s->chess->debug = 0;
    else printf("info string debug takes on or off\n");
    return UCI_GO_ON;
}

static int run_register(UciSession*, char*) { return UCI_GO_ON; }

static int run_setoption(UciSession*, char* args) {
    uci_setoption(args);
    return UCI_GO_ON;
}

// As xboard's new: the initial position; the transposition table stays.
static int run_ucinewgame(UciSession* s, char*) {
    s->chess->chess960 = uci_settings.chess960;
    new_game(s->chess, INITIAL_FEN, COLOR_NONE);
    s->refusal[0] = '\0';
    return UCI_GO_ON;
}

static const char* const POSITION_TOO_LONG = "The position line is too long to read";

// A position that cannot be set up leaves none: go must not answer for the one before it, which
// may have the other side to move. The reason is reported now and again by go.
static int refuse_position(UciSession* s, const char* format, const char* word) {
    snprintf(s->refusal, sizeof s->refusal, format, word);
    printf("info string %s\n", s->refusal);
    return UCI_GO_ON;
}

// position startpos|fen FEN [moves ...]: the moves are made on the game board so that the
// repetition and fifty-move rules see the game, but nothing announces its end. A game of any
// length is taken: when the record stack is full its oldest records go, keeping those the
// repetition rule can still reach. A bad FEN, a word other than moves after startpos or an
// illegal move sets no position.
static int run_position(UciSession* s, char* args) {
    static Board board;
    char* cursor = args;
    const char* word = next_word(nullptr, " ", &cursor);
    const bool chess960 = uci_settings.chess960;
    if (word && !strcmp(word, "startpos")) {
        fen_to_board(&board, INITIAL_FEN, chess960);
        word = next_word(nullptr, " ", &cursor);
        if (word && strcmp(word, "moves")) return refuse_position(s, "Not a move list: %s", word);
    } else if (word && !strcmp(word, "fen")) {
        char fen[TEXT_SIZE] = "";
        size_t length = 0;
        while ((word = next_word(nullptr, " ", &cursor)) && strcmp(word, "moves")) {
            if (fen[0]) length = append_string(fen, " ", sizeof fen);
            length = append_string(fen, word, sizeof fen);
        }
        if (length >= sizeof fen || fen_to_board(&board, fen, chess960) != 0)
            return refuse_position(s, "Invalid FEN string: %s", fen);
    } else {
        return refuse_position(s, "%s", "position needs startpos or fen");
    }
    if (word) {
        while ((word = next_word(nullptr, " ", &cursor))) {
            if (!board_has_room(&board)) board_drop_history(&board, MAX_GAME_PLY / 2);
            const Move move = move_from_str(&board, word);
            if (move == NULLMOVE || move == MOVE_ERROR) return refuse_position(s, "Illegal move: %s", word);
            make_move(&board, move);
        }
    }
    board_copy(&s->chess->board, &board);
    s->chess->chess960 = chess960;
    reopen_game(s->chess);
    s->refusal[0] = '\0';
    return UCI_GO_ON;
}

static int run_stop(UciSession* s, char*) {
    return s->phase == UCI_IDLE ? UCI_GO_ON : UCI_STOP;
}

static int run_ponderhit(UciSession* s, char*) {
    return s->phase == UCI_IDLE ? UCI_GO_ON : UCI_PONDER_HIT;
}

static int run_quit(UciSession*, char*) { return UCI_QUIT; }

// Time between the progress lines of a long iteration.
constexpr int64_t PROGRESS_MS = 1000;

static void print_progress_info(UciSession* s, int64_t now) {
    Chess* chess = s->chess;
    const SearchData* sd = &chess->search.sd;
    const Move move = sd->root_move;
    char text[INFO_LINE_SIZE];
    format_progress_info(sd->nodes + sd->qnodes + helper_nodes(), now - sd->start_time,
                         hash_full_permille(sd->root_ply), move, sd->root_moves - sd->root_moves_left + 1, text,
                         sizeof text);
    fputs(text, stdout);
}

// The clock of the go ponder line, counted from the ponder hit; the search goes on under it.
static void ponder_hit(UciSession* s, SearchLimits* limits) {
    Chess* chess = s->chess;
    s->pondering = false;
    s->go.ponder = false;
    s->held = s->go.infinite;
    const SearchLimits timed = go_limits(&s->go, chess->board.color, uci_settings.move_overhead,
                                         chess->in_book != 0, chess->max_depth, get_ms());
    limits->infinite = timed.infinite;
    limits->soft_limit = timed.soft_limit;
    limits->hard_limit = timed.hard_limit;
}

// The search's input hook: every line is run as it comes, by what it does to a search.
static int uci_poll(void* context, SearchLimits* limits) {
    UciSession* s = static_cast<UciSession*>(context);
    const int64_t now = get_ms();
    if (now - s->last_info_ms >= PROGRESS_MS) {
        print_progress_info(s, now);
        s->last_info_ms = now;
    }
    // The listener answers nothing while a line is taken and run here.
    if (!input_maybe_waiting()) return POLL_CONTINUE;
    const InputHold hold;
    if (!input_line_waiting()) return POLL_CONTINUE;
    const int length = read_uci_line(s);
    // Once the search is told to end, an isready behind the line waits for its bestmove.
    if (length == INPUT_END) {
        s->quit = true;
        input_listen_stop();
        return POLL_CANCEL;
    }
    if (length <= 0) return POLL_CONTINUE;
    switch (dispatch(s, s->line.c_str())) {
    case UCI_STOP:
        s->held = false;
        input_listen_stop();
        return POLL_MOVE_NOW;
    case UCI_QUIT:
        s->quit = true;
        input_listen_stop();
        return POLL_CANCEL;
    case UCI_PONDER_HIT:
        if (!s->pondering) return POLL_CONTINUE;
        ponder_hit(s, limits);
        return POLL_NEW_LIMITS;
    default:
        return POLL_CONTINUE;
    }
}

static void uci_iteration(void* context, const IterationInfo* info) {
    UciSession* s = static_cast<UciSession*>(context);
    // The ponder move comes from the first line, that of the move played.
    Move other[MAX_PLY];
    Move* moves = info->line == 1 ? s->pv : other;
    const int count = iteration_pv(info->root, info->pv, info->depth, moves);
    if (info->line == 1) s->pv_count = count;
    char text[INFO_LINE_SIZE];
    format_iteration_info(info, hash_full_permille(info->root->nmoves), moves, count, text, sizeof text);
    fputs(text, stdout);
    s->last_info_ms = get_ms();
}

static const UciCommand* find_uci_command(const char* word);

// The input listener's part during a search, under the input's lock: isready, unless option
// work that readyok must follow waits; a line of blanks, which nothing would run.
static bool answer_at_once(const char* text) {
    char work[TEXT_SIZE];
    copy_string(work, text, sizeof work);
    char* cursor = nullptr;
    const char* word = next_word(work, " ", &cursor);
    if (!word) return true;
    const UciCommand* cmd = find_uci_command(word);
    while (!cmd && (word = next_word(nullptr, " ", &cursor))) cmd = find_uci_command(word);
    if (!cmd || cmd->run != run_isready) return false;
    UciSession* s = &session;
    if (s->ready_waits > 0 || uci_options_waiting()) return false;
    fputs("readyok\n", stdout);
    return true;
}

// The book answers a game move on the clock, never an analysis.
static bool book_wanted(const UciSession* s) {
    const GoArgs* go = &s->go;
    return uci_settings.own_book && !uci_settings.analyse_mode && settings.book_mode != BOOK_OFF &&
           !s->chess->board.chess960 &&
           go->root_count == 0 && !go->infinite && (go->movetime >= 0 || go->time[s->chess->board.color] >= 0);
}

static Move book_answer(UciSession* s) {
    static char choice[BOOK_CHOICE_SIZE];
    Chess* chess = s->chess;
    const Move move = book_choose(&chess->board, chess->book, choice);
    if (move == NULLMOVE) return NULLMOVE;
    char text[8];
    move_to_str(move, text);
    printf("info string Book move %s, the book's choice of %s\n", text, choice);
    chess->in_book = 1;
    return move;
}

static void print_debug_stats(const SearchData* sd) {
    const double rate = sd->hash_probes ? 100.0 * double(sd->hash_hits) / double(sd->hash_probes) : 0.0;
    printf("info string time %" PRId64 " ms, main nodes %" PRIu64 ", quiescence nodes %" PRIu64
           ", hash hit rate %.2f%%, branching factor %.2f\n",
           get_ms() - sd->start_time, sd->nodes, sd->qnodes, rate, sd->branching_factor);
}

// Searches the game position through this session's hooks; the chosen move, always a legal one
// (of searchmoves when they were given).
static Move search_answer(UciSession* s, const MoveList* legal) {
    Chess* chess = s->chess;
    SearchContext* search = &chess->search;
    const int64_t now = get_ms();
    search->limits = go_limits(&s->go, chess->board.color, uci_settings.move_overhead, chess->in_book != 0,
                               chess->max_depth, now);
    search->limits.threads = settings.search_threads;
    search->limits.multipv = settings.multipv;
    // An analysis sees the position at full strength.
    if (!uci_settings.analyse_mode && !s->go.infinite) strength_limit(&search->limits);
    const SearchHooks others = search->hooks;
    search->hooks = {s, uci_poll, uci_iteration};
    s->last_info_ms = now;
    // isready is answered as it comes, not when the search threads let this one poll.
    const bool listening = input_listen_start(answer_at_once);
    search_root(search, &chess->board);
    if (listening) input_listen_stop();
    search->hooks = others;
    chess->in_book = 0;
    if (chess->debug) print_debug_stats(&search->sd);
    const Move best = search->sd.best_move;
    if (best != NULLMOVE && list_has_move(legal, best))
        return best;
    return s->go.root_count > 0 ? s->go.root_moves[0] : legal->move[0];
}

// The move to answer go with: NULLMOVE when there is none, else a book move or a searched one.
static Move choose_move(UciSession* s) {
    Chess* chess = s->chess;
    MoveList legal;
    gen_moves(&chess->board, &legal);
    if (legal.count == 0) {
        printf(chess->board.posp->in_check ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n");
        return NULLMOVE;
    }
    const Move book = book_wanted(s) ? book_answer(s) : NULLMOVE;
    return book != NULLMOVE ? book : search_answer(s, &legal);
}

// A search that ended by itself while go infinite or go ponder lasts: the bestmove waits for
// stop or the ponder hit, and the lines meanwhile are run as during the search.
static void hold_bestmove(UciSession* s) {
    s->phase = UCI_HOLDING;
    while (s->held) {
        const int length = read_uci_line(s);
        if (length == INPUT_END) {
            s->quit = true;
            return;
        }
        if (length <= 0) continue;
        switch (dispatch(s, s->line.c_str())) {
        case UCI_STOP:
            s->held = false;
            break;
        case UCI_PONDER_HIT:
            if (s->pondering) s->held = s->go.infinite;
            s->pondering = false;
            break;
        case UCI_QUIT:
            s->quit = true;
            return;
        default:
            break;
        }
    }
}

// The reply the interface expects after bestmove M, as the xboard ponder expects it.
static Move ponder_move(const UciSession* s, Move best) {
    static Board after;
    board_copy(&after, &s->chess->board);
    make_move(&after, best);
    return expected_reply(&after, best, s->pv, s->pv_count);
}

static void print_bestmove(const UciSession* s, Move best) {
    if (best == NULLMOVE) {
        printf("bestmove 0000\n");
        return;
    }
    char text[8], reply[8];
    move_to_str(best, text);
    const Move ponder = ponder_move(s, best);
    if (ponder == NULLMOVE) {
        printf("bestmove %s\n", text);
        return;
    }
    move_to_str(ponder, reply);
    printf("bestmove %s ponder %s\n", text, reply);
}

// What came during the search to change the game, in its order.
static void apply_deferred(UciSession* s) {
    if (s->new_game_waits) {
        s->new_game_waits = false;
        run_ucinewgame(s, nullptr);
    }
    if (s->position_waits) {
        s->position_waits = false;
        if (s->position.empty()) refuse_position(s, "%s", POSITION_TOO_LONG);
        else dispatch(s, s->position.c_str());
    }
}

// The console's diagnostics. They print the game position, also while a search runs.
static int run_d(UciSession* s, char*) {
    print_board(&s->chess->board);
    print_key(&s->chess->board);
    return UCI_GO_ON;
}

static int run_eval(UciSession* s, char*) {
    print_eval(&s->chess->board);
    return UCI_GO_ON;
}

// While bench or go perft runs, the lines that come are taken as during a search: isready is
// answered at once, game changes wait for the end, and stop, quit or a go end the command. The
// end of input lets it finish. True when it must stop.
static bool diag_stop_asked(UciSession* s) {
    if (s->input_ended || !input_maybe_waiting()) return false;
    const InputHold hold;
    if (!input_line_waiting()) return false;
    const int length = read_uci_line(s);
    if (length == INPUT_END) s->input_ended = true;
    if (length <= 0) return false;
    const int result = dispatch(s, s->line.c_str());
    if (result == UCI_QUIT) s->quit = true;
    if (result != UCI_STOP && result != UCI_QUIT) return false;
    input_listen_stop();
    return true;
}

// The benchmark hands its poll a context of its own; the session is the one there is.
static int diag_poll(void*, SearchLimits*) { return diag_stop_asked(&session) ? POLL_CANCEL : POLL_CONTINUE; }
static bool diag_stop() { return diag_stop_asked(&session); }

static void diag_begin(UciSession* s) {
    s->phase = UCI_SEARCHING;
    s->quit = false;
    s->input_ended = false;
    input_listen_start(answer_at_once);
}

// The UciResult of the command that ends now.
static int diag_end(UciSession* s) {
    input_listen_stop();
    s->phase = UCI_IDLE;
    if (s->quit) return UCI_QUIT;
    apply_deferred(s);
    return UCI_GO_ON;
}

// As brindle bench runs it; the options in force come back afterwards.
static int run_bench(UciSession* s, char*) {
    SearchHooks* hooks = &s->chess->search.hooks;
    const SearchHooks others = *hooks;
    *hooks = {s, diag_poll, nullptr};
    diag_begin(s);
    run_default_benchmark(s->chess);
    *hooks = others;
    return diag_end(s);
}

// go perft N in the form other engines give it: "e2e4: 20" for each root move, then the total.
static int run_go_perft(UciSession* s) {
    const int depth = s->go.perft_depth;
    if (depth < 1 || depth > MAX_PLY) {
        printf("info string go perft needs a depth from 1 to %d\n", MAX_PLY);
        return UCI_GO_ON;
    }
    if (s->refusal[0]) {
        printf("info string No position to search (%s)\n", s->refusal);
        return UCI_GO_ON;
    }
    diag_begin(s);
    bool stopped = false;
    const uint64_t nodes = perft_root(&s->chess->board, depth, true, settings.perft_threads, diag_stop, &stopped, ": ");
    if (stopped) printf("info string Perft cancelled\n");
    else printf("\nNodes searched: %" PRIu64 "\n\n", nodes);
    return diag_end(s);
}

// Without a position the answer is the null move, given when a search would give its move.
static int run_go(UciSession* s, char* args) {
    char refused[TEXT_SIZE];
    parse_go(&s->chess->board, args, &s->go, refused);
    if (s->go.unknown[0]) printf("info string Unknown go word: %s\n", s->go.unknown);
    if (s->go.perft) return run_go_perft(s);
    const bool has_position = !s->refusal[0];
    if (!has_position) printf("info string No position to search (%s)\n", s->refusal);
    else if (refused[0]) printf("info string Not a legal move for searchmoves: %s\n", refused);
    s->held = s->go.infinite || s->go.ponder;
    s->pondering = s->go.ponder;
    s->quit = false;
    s->pv_count = 0;
    s->phase = UCI_SEARCHING;
    const Move best = has_position ? choose_move(s) : NULLMOVE;
    if (!s->quit && s->held) hold_bestmove(s);
    s->phase = UCI_IDLE;
    if (s->quit) return UCI_QUIT;
    print_bestmove(s, best);
    apply_deferred(s);
    return UCI_GO_ON;
}

const UciCommand uci_commands[] = {
    {"uci", run_uci, RUN_NOW},
    {"isready", run_isready, RUN_NOW},
    {"debug", run_debug, RUN_NOW},
    {"setoption", run_setoption, RUN_NOW},
    {"register", run_register, RUN_NOW},
    {"ucinewgame", run_ucinewgame, RUN_AFTER},
    {"position", run_position, RUN_AFTER},
    {"go", run_go, STOP_FIRST},
    {"stop", run_stop, RUN_NOW},
    {"ponderhit", run_ponderhit, RUN_NOW},
    {"quit", run_quit, RUN_NOW},
    {"d", run_d, RUN_NOW},
    {"eval", run_eval, RUN_NOW},
    {"bench", run_bench, STOP_FIRST},
};
const int UCI_COMMAND_COUNT = int(std::size(uci_commands));

static const UciCommand* find_uci_command(const char* word) {
    for (int i = 0; i < UCI_COMMAND_COUNT; i++)
        if (!strcmp(uci_commands[i].name, word)) return &uci_commands[i];
    return nullptr;
}

// A game change that arrives during a search waits for its end: a new game drops the position
// that came before it, a position replaces the one before.
static void defer(UciSession* s, const UciCommand* cmd, const char* text) {
    if (cmd->run == run_ucinewgame) {
        s->new_game_waits = true;
        s->position_waits = false;
    } else {
        s->position = text;
        s->position_waits = true;
    }
}

// The command of a line, split into s->work: words before a command are skipped, as the
// protocol asks. `first` gets the first word (null for a blank line), `cursor` the arguments.
static const UciCommand* line_command(UciSession* s, const char* text, const char** first, char** cursor) {
    s->work = text;
    *cursor = nullptr;
    *first = next_word(s->work.data(), " ", cursor);
    if (!*first) return nullptr;
    const UciCommand* cmd = find_uci_command(*first);
    for (const char* word; !cmd && (word = next_word(nullptr, " ", cursor));) cmd = find_uci_command(word);
    return cmd;
}

static int dispatch(UciSession* s, const char* text) {
    const char* first;
    char* cursor;
    const UciCommand* cmd = line_command(s, text, &first, &cursor);
    if (!first) return UCI_GO_ON;
    if (!cmd) {
        printf("info string Unknown command: %s\n", first);
        return UCI_GO_ON;
    }
    if (s->phase != UCI_IDLE && cmd->while_searching == RUN_AFTER) {
        defer(s, cmd, text);
        return UCI_GO_ON;
    }
    if (s->phase != UCI_IDLE && cmd->while_searching == STOP_FIRST) {
        s->pending = text;
        s->line_pending = true;
        return UCI_STOP;
    }
    return cmd->run(s, cursor);
}

// Only the start of a line too long to read is left. When it was a position, none is set: at
// once, or as the last game change of the search under way.
static void line_dropped(UciSession* s) {
    const char* first;
    char* cursor;
    const UciCommand* cmd = line_command(s, s->line.c_str(), &first, &cursor);
    if (!cmd || cmd->run != run_position) return;
    if (s->phase == UCI_IDLE) {
        refuse_position(s, "%s", POSITION_TOO_LONG);
    } else {
        s->position.clear();
        s->position_waits = true;
    }
}

// The next line into s->line: its length, 0 for a line dropped, or INPUT_END.
static int read_uci_line(UciSession* s) {
    const int length = input_read_long_line(&s->line);
    if (length != -1) return length;
    line_dropped(s);
    return 0;
}

int uci_command(Chess* chess, const char* text) {
    BR_ASSERT(chess != nullptr);
    BR_ASSERT(text != nullptr);
    session.chess = chess;
    const int result = dispatch(&session, text);
    uci_options_run_pending(chess);
    for (; session.ready_waits > 0; session.ready_waits--) printf("readyok\n");
    return result;
}

static int uci_loop(Chess* chess) {
    UciSession* s = &session;
    s->chess = chess;
    for (;;) {
        if (s->line_pending) {
            s->line_pending = false;
            s->line = s->pending;
        } else {
            const int length = read_uci_line(s);
            if (length == INPUT_END) return -1;
            if (length <= 0) continue;
        }
        if (uci_command(chess, s->line.c_str()) == UCI_QUIT) return -1;
    }
}

constexpr size_t LINE_ROOM = 64 * 1024;

int uci_start(Chess* chess) {
    chess->protocol = PROTO_UCI;
    chess->engine_color = COLOR_NONE;
    input_use_long_lines();
    input_listener_init();
    uci_options_init();
    session.phase = UCI_IDLE;
    session.line_pending = session.new_game_waits = session.position_waits = false;
    session.ready_waits = 0;
    session.refusal[0] = '\0';
    // Room for the lines of a long game, so that reading one during a search seldom allocates.
    for (std::string* text : {&session.line, &session.work, &session.pending, &session.position})
        text->reserve(LINE_ROOM);
    // The console's prompt stays on a line of its own.
    printf("\n");
    print_identity();
    return uci_loop(chess);
}
