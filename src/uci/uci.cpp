#include "uci/uci.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include "board/makemove.h"
#include "notation/notation.h"
#include "shell/game.h"
#include "shell/input.h"
#include "uci/uci_options.h"

// Where a search stands: the lines read while it runs are taken by what they do to it.
enum UciPhase {
    UCI_IDLE,       // no search
    UCI_SEARCHING,  // go is searching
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
    char line[LONG_LINE_SIZE];  // the line as read
    char work[LONG_LINE_SIZE];  // the line being run, split into words
    // A line that ended the search, run once the bestmove is out.
    bool line_pending;
    char pending[LONG_LINE_SIZE];
    // Game changes that arrived during the search.
    bool new_game_waits;
    bool position_waits;
    char position[LONG_LINE_SIZE];
};

static UciSession session;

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

static int run_isready(UciSession*, char*) {
    printf("readyok\n");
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
    new_game(s->chess, INITIAL_FEN, COLOR_NONE);
    return UCI_GO_ON;
}

// position startpos|fen FEN [moves ...]: the moves are made on the game board so that the
// repetition and fifty-move rules see the whole game, but nothing announces its end. A bad FEN
// leaves the position as it was; an illegal move, or the end of the room for the game, leaves
// the position before it.
static int run_position(UciSession* s, char* args) {
    static Board board;
    char* cursor = args;
    const char* word = next_word(nullptr, " ", &cursor);
    if (word && !strcmp(word, "startpos")) {
        fen_to_board(&board, INITIAL_FEN);
        word = next_word(nullptr, " ", &cursor);
    } else if (word && !strcmp(word, "fen")) {
        char fen[TEXT_SIZE] = "";
        size_t length = 0;
        while ((word = next_word(nullptr, " ", &cursor)) && strcmp(word, "moves")) {
            if (fen[0]) length = append_string(fen, " ", sizeof fen);
            length = append_string(fen, word, sizeof fen);
        }
        if (length >= sizeof fen || fen_to_board(&board, fen) != 0) {
            printf("info string Invalid FEN string: %s\n", fen);
            return UCI_GO_ON;
        }
    } else {
        printf("info string position needs startpos or fen\n");
        return UCI_GO_ON;
    }
    if (word && !strcmp(word, "moves")) {
        while ((word = next_word(nullptr, " ", &cursor))) {
            if (!board_has_room(&board)) {
                printf("info string Game too long: the moves from %s on are left out\n", word);
                break;
            }
            const Move move = move_from_str(&board, word);
            if (move == NULLMOVE || move == MOVE_ERROR) {
                printf("info string Illegal move: %s\n", word);
                break;
            }
            make_move(&board, move);
        }
    }
    board_copy(&s->chess->board, &board);
    reopen_game(s->chess);
    return UCI_GO_ON;
}

static int run_stop(UciSession* s, char*) {
    return s->phase == UCI_IDLE ? UCI_GO_ON : UCI_STOP;
}

static int run_ponderhit(UciSession* s, char*) {
    return s->phase == UCI_IDLE ? UCI_GO_ON : UCI_PONDER_HIT;
}

static int run_quit(UciSession*, char*) { return UCI_QUIT; }

const UciCommand uci_commands[] = {
    {"uci", run_uci, RUN_NOW},
    {"isready", run_isready, RUN_NOW},
    {"debug", run_debug, RUN_NOW},
    {"setoption", run_setoption, RUN_NOW},
    {"register", run_register, RUN_NOW},
    {"ucinewgame", run_ucinewgame, RUN_AFTER},
    {"position", run_position, RUN_AFTER},
    {"stop", run_stop, RUN_NOW},
    {"ponderhit", run_ponderhit, RUN_NOW},
    {"quit", run_quit, RUN_NOW},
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
        copy_string(s->position, text, sizeof s->position);
        s->position_waits = true;
    }
}

static int dispatch(UciSession* s, const char* text) {
    copy_string(s->work, text, sizeof s->work);
    char* cursor = nullptr;
    const char* first = next_word(s->work, " ", &cursor);
    if (!first) return UCI_GO_ON;
    // Words before a command are skipped, as the protocol asks.
    const UciCommand* cmd = find_uci_command(first);
    for (const char* word; !cmd && (word = next_word(nullptr, " ", &cursor));) cmd = find_uci_command(word);
    if (!cmd) {
        printf("info string Unknown command: %s\n", first);
        return UCI_GO_ON;
    }
    if (s->phase != UCI_IDLE && cmd->while_searching == RUN_AFTER) {
        defer(s, cmd, text);
        return UCI_GO_ON;
    }
    if (s->phase != UCI_IDLE && cmd->while_searching == STOP_FIRST) {
        copy_string(s->pending, text, sizeof s->pending);
        s->line_pending = true;
        return UCI_STOP;
    }
    return cmd->run(s, cursor);
}

int uci_command(Chess* chess, const char* text) {
    BR_ASSERT(chess != NULL);
    BR_ASSERT(text != NULL);
    session.chess = chess;
    const int result = dispatch(&session, text);
    uci_options_run_pending(chess);
    return result;
}

static int uci_loop(Chess* chess) {
    UciSession* s = &session;
    s->chess = chess;
    for (;;) {
        if (s->line_pending) {
            s->line_pending = false;
            copy_string(s->line, s->pending, sizeof s->line);
        } else {
            const int length = input_read_line(s->line, LONG_LINE_SIZE);
            if (length == INPUT_END) return -1;
            if (length <= 0) continue;
        }
        if (uci_command(chess, s->line) == UCI_QUIT) return -1;
    }
}

int uci_start(Chess* chess) {
    BR_ASSERT(chess != NULL);
    chess->protocol = PROTO_UCI;
    chess->engine_color = COLOR_NONE;
    input_use_long_lines();
    uci_options_init();
    session.phase = UCI_IDLE;
    session.line_pending = session.new_game_waits = session.position_waits = false;
    // The console's prompt stays on a line of its own.
    printf("\n");
    print_identity();
    return uci_loop(chess);
}
