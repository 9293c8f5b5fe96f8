#include "xboard/xboard.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstring>
#include "board/makemove.h"
#include "board/movegen.h"
#include "book/book.h"
#include "core/settings.h"
#include "egbb/egbb.h"
#include "notation/notation.h"
#include "search/hash.h"
#include "shell/game.h"
#include "shell/lines.h"
#include "shell/options.h"
#include "syzygy/syzygy.h"
#include "shell/records.h"
#include "xboard/thinking.h"

// Far beyond any int, and small enough that scaling it cannot overflow.
static constexpr int64_t NUMBER_CAP = INT64_C(1) << 50;

// A decimal number times `unit`: leading blanks and a sign, digits up to the first other
// character; with `fraction` also a decimal point and digits down to the unit's precision.
// No digits (or no word) read as 0; large values saturate.
static int64_t read_number(const char* text, int64_t unit, bool fraction) {
    if (!text) return 0;
    const char* p = text;
    while (isspace((unsigned char)*p)) p++;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') p++;
    int64_t value = 0;
    for (; isdigit((unsigned char)*p); p++) value = std::min(value * 10 + (*p - '0'), NUMBER_CAP);
    value = value > NUMBER_CAP / unit ? NUMBER_CAP : value * unit;
    if (fraction && *p == '.') {
        int64_t place = unit;
        for (p++; isdigit((unsigned char)*p) && (place /= 10) > 0; p++) value += (*p - '0') * place;
    }
    return negative ? -value : value;
}

static int read_int(const char* text) {
    return int(std::clamp<int64_t>(read_number(text, 1, false), INT_MIN, INT_MAX));
}

// A time budget in milliseconds: never negative.
static int budget(int64_t ms) {
    return int(std::clamp<int64_t>(ms, 0, INT_MAX));
}

// The argument text without its leading blanks.
static const char* rest_of_line(const char* cursor) {
    return cursor ? skip_blanks(cursor) : "";
}

// One feature line per option, its default the value in force.
static void print_option_features() {
    for (const EngineOption& opt : engine_options) {
        if (!option_offered(&opt)) continue;
        printf("feature option=\"%s -", opt.name);
        switch (opt.type) {
        case OPTION_CHECK:
            printf("check %d", option_current(&opt));
            break;
        case OPTION_SPIN:
            printf("spin %d %d %d", option_current(&opt), opt.min, opt.max);
            break;
        case OPTION_COMBO: {
            const int current = option_current(&opt);
            printf("combo");
            for (int k = 0; k < OPTION_MAX_CHOICES && opt.choices[k]; k++)
                printf("%s %s%s", k ? " ///" : "", k == current ? "*" : "", opt.choices[k]);
            break;
        }
        case OPTION_FILE:
        case OPTION_PATH: {
            char text[TEXT_SIZE];
            option_text(&opt, text);
            printf("%s %s", opt.type == OPTION_FILE ? "file" : "path", text);
            break;
        }
        default:
            printf("button");
            break;
        }
        printf("\"\n");
    }
}

// The options come between done=0 and the done=1 that ends the feature line.
static void print_feature_line() {
    printf("feature done=0\n");
    print_option_features();
    printf("feature myname=\"%s-%s\" ping=1 setboard=1 playother=1 san=0 usermove=0 time=1 draw=0 "
           "variants=\"normal,fischerandom\" colors=0 sigint=0 sigterm=0 reuse=1 analyze=1 ics=0 name=1 pause=0 "
           "nps=0 debug=0 memory=1 smp=0 egt=\"%s\" done=1\n",
           ENGINE_NAME, ENGINE_VERSION, syzygy_built() ? "scorpio,syzygy" : "scorpio");
}

// level MPS BASE INC; fields set before a missing word keep their new values.
static int run_level(Chess* chess, CommandLine* line) {
    char* word = next_word(nullptr, " ", &line->rest);
    if (!word) {
        printf("MOVES_PER_TC parameter is needed.\n");
        return 0;
    }
    chess->moves_per_tc = budget(read_number(word, 1, false));
    word = next_word(nullptr, " ", &line->rest);
    if (!word) {
        printf("TIME_PER_TC parameter is needed.\n");
        return 0;
    }
    // minutes, or minutes:seconds with a missing side read as 0
    char* colon = strchr(word, ':');
    if (colon) {
        *colon = '\0';
        chess->time_per_tc = budget(read_number(word, 60000, false) + read_number(colon + 1, 1000, false));
    } else {
        chess->time_per_tc = budget(read_number(word, 60000, false));
    }
    word = next_word(nullptr, " ", &line->rest);
    if (!word) {
        printf("TIME_INCREMENT parameter is needed.\n");
        return 0;
    }
    chess->time_increment = budget(read_number(word, 1000, true));
    return 0;
}

// Each move gets N seconds less 200 ms.
static int run_st(Chess* chess, CommandLine* line) {
    int ms = budget(read_number(next_word(nullptr, " ", &line->rest), 1000, true) - 200);
    chess->moves_per_tc = 0;
    chess->time_per_tc = ms;
    chess->clock_deadline = 0;
    chess->time_increment = ms;
    return 0;
}

// The record is written with the word as it came; the engine learns only from a game it lost.
static int run_result(Chess* chess, CommandLine* command) {
    // The word and its comment as they came, for go to repeat.
    char line[TEXT_SIZE];
    copy_string(line, rest_of_line(command->rest), sizeof line);
    append_string(line, "\n", sizeof line);
    const char* word = next_word(nullptr, " ", &command->rest);
    if (!word) {
        printf("A result string is needed.\n");
        return 0;
    }
    // After a refused setboard the board is not the interface's game: neither record nor learn it.
    const bool ours = !chess->position_refused;
    if (ours && chess->engine_color == WHITE) write_pgn(chess, word, ENGINE_NAME, chess->opponent_name);
    else if (ours) write_pgn(chess, word, chess->opponent_name, ENGINE_NAME);
    end_game(chess, line);
    int winner = COLOR_NONE;
    if (!strcmp(word, "1-0")) winner = WHITE;
    else if (!strcmp(word, "0-1")) winner = BLACK;
    else if (strcmp(word, "1/2-1/2")) printf("Invalid result string: %s\n", word);
    const int opponent = chess->engine_color == WHITE ? BLACK : WHITE;
    // One game is learned once, however often its result comes, until a new game starts.
    if (ours && winner == opponent && !chess->game_learned && book_learning_active()) {
        book_learn(&chess->board, winner, &chess->book);
        chess->game_learned = 1;
    }
    return 0;
}

// A book move first, else the table's move for the position; the legality test guards
// against a key collision.
static int run_hint(Chess* chess, CommandLine*) {
    Board* board = &chess->board;
    if (chess->position_refused) return 0;
    Move move = settings.book_mode == BOOK_OFF ? NULLMOVE : book_choose(board, chess->book, nullptr);
    if (move == NULLMOVE) {
        move = hash_probe_move(board->posp->key);
        if (move == NULLMOVE || !is_legal_move(board, move)) return 0;
    }
    char san[TEXT_SIZE];
    move_to_san(san, board, move);
    printf("Hint: %s\n", san);
    return 0;
}

static int run_bk(Chess* chess, CommandLine*) {
    if (chess->position_refused) return 0;
    if (settings.book_mode == BOOK_OFF) printf("Opening book is disabled\n");
    else book_list(&chess->board, chess->book);
    return 0;
}

// A take-back never goes past the first position of the game: its record holds no move.
static bool can_undo(const Board* board, int plies) {
    if (board->nmoves < plies) return false;
    for (int k = 0; k < plies; k++)
        if ((board->posp - k)->move == NULLMOVE) return false;
    return true;
}

static void take_back(Chess* chess, int plies) {
    if (!can_undo(&chess->board, plies)) return;
    for (int k = 0; k < plies; k++) undo_move(&chess->board);
    reopen_game(chess);
}

static int run_undo(Chess* chess, CommandLine*) {
    take_back(chess, 1);
    return 0;
}

static int run_remove(Chess* chess, CommandLine*) {
    take_back(chess, 2);
    return 0;
}

static int run_memory(Chess*, CommandLine* line) {
    int mb = read_int(next_word(nullptr, " ", &line->rest));
    if (mb < 8 || mb > 1024) {
        printf("Hash size must be between 8 and 1024 MB.\n");
        return 0;
    }
    hash_set_size_mb(mb);
    hash_init();
    return 0;
}

// egtpath syzygy PATH: the rest of the line, so that folders may have blanks in their names.
// Silent when the tables are in use.
static void set_syzygy_path(Chess* chess, const char* path) {
    if (!strcmp(path, settings.syzygy_path) && syzygy_men > 0) return;
    copy_string(settings.syzygy_path, path, TEXT_SIZE);
    start_syzygy(chess, false);
}

static int run_egtpath(Chess* chess, CommandLine* line) {
    const char* type = next_word(nullptr, " ", &line->rest);
    if (!type) {
        printf("Egt type and path are needed.\n");
        return 0;
    }
    if (syzygy_built() && !strcmp(type, "syzygy")) {
        char path[TEXT_SIZE];
        copy_string(path, rest_of_line(line->rest), sizeof path);
        for (size_t n = strlen(path); n > 0 && (path[n - 1] == ' ' || path[n - 1] == '\t'); n--) path[n - 1] = '\0';
        if (!path[0]) printf("Egt path is needed.\n");
        else set_syzygy_path(chess, path);
        return 0;
    }
    if (strcmp(type, "scorpio")) {
        printf("Unknown egt type: %s\n", type);
        return 0;
    }
    const char* path = next_word(nullptr, " ", &line->rest);
    if (!path) {
        printf("Egt path is needed.\n");
        return 0;
    }
    load_bitbases_at(path);
    return 0;
}

// option NAME=VALUE, or option NAME for a button; the name may hold blanks, a check's value
// is 0 or 1.
static int run_option(Chess*, CommandLine* line) {
    const char* text = rest_of_line(line->rest);
    char name[TEXT_SIZE];
    copy_string(name, text, sizeof name);
    const char* value = nullptr;
    if (char* equals = strchr(name, '=')) {
        *equals = '\0';
        value = equals + 1;
    }
    const EngineOption* opt = find_option(name);
    if (opt && opt->type == OPTION_CHECK && value) {
        if (!strcmp(value, "1")) value = "on";
        else if (!strcmp(value, "0")) value = "off";
        else opt = nullptr;
    }
    if (!opt || option_set(opt, value) != 0) printf("Error (bad option value): %s\n", text);
    return 0;
}

// cores N: the search threads from the next search on, as the Search Threads option sets them;
// more than the engine runs gives its most.
static int run_cores(Chess*, CommandLine* line) {
    char text[TEXT_SIZE];
    copy_string(text, rest_of_line(line->rest), sizeof text);
    const int count = read_int(next_word(nullptr, " ", &line->rest));
    if (count < 1) printf("Error (bad core count): %s\n", text);
    else set_search_threads(std::min(count, MAX_SEARCH_THREADS));
    return 0;
}

// Checked in this order: a position to play in, end of game, legality, room on the stack.
void play_opponent_move(Chess* chess, Move move, const char* word) {
    Board* board = &chess->board;
    if (chess->position_refused) {
        printf("Illegal move: %s\n", word);
    } else if (chess->game_over) {
        printf("Error (the game is over, move rejected)\n");
    } else if (move == NULLMOVE) {
        printf("Illegal move: %s\n", word);
    } else if (!board_has_room(board)) {
        printf("Error (game too long, move rejected)\n");
    } else {
        char san[TEXT_SIZE];
        move_to_san(san, board, move);
        log_opponent_move(chess, san);
        make_game_move(chess, move);
    }
}

static bool is_castle_word(const char* word) { return !strcmp(word, "O-O") || !strcmp(word, "O-O-O"); }

Move xboard_move_from_word(const Board* board, const char* word) {
    if (!is_castle_word(word)) return move_from_str(board, word);
    // Castling only: with no castling of that side the word names no king step either.
    MoveList list;
    gen_moves(board, &list);
    const bool queen_side = word[3] == '-';
    for (int i = 0; i < list.count; i++)
        if (move_is_castle(list.move[i]) && move_is_qs_castle(list.move[i]) == queen_side) return list.move[i];
    return NULLMOVE;
}

void xboard_move_to_word(Move move, char* text) {
    if (move_is_castle960(move)) copy_string(text, move_is_qs_castle(move) ? "O-O-O" : "O-O", TEXT_SIZE);
    else move_to_str(move, text);
}

// The opponent's move in coordinates; a word of that shape that is no move is no command either.
static int run_move(Chess* chess, CommandLine* line) {
    const char* word = line->word;
    Move move = xboard_move_from_word(&chess->board, word);
    if (move == MOVE_ERROR) printf("Error (unknown command): %s\n", word);
    else play_opponent_move(chess, move, word);
    return 0;
}


// At the console the board shown is the one played on, refused setboard or not.
static int run_xboard(Chess* chess, CommandLine*) {
    chess->protocol = PROTO_CONSOLE;
    chess->position_refused = 0;
    printf("Xboard mode disabled.\n");
    return 0;
}

static int run_protover(Chess* chess, CommandLine* line) {
    if (read_int(next_word(nullptr, " ", &line->rest)) >= 2) {
        print_feature_line();
    } else {
        chess->protocol = PROTO_CONSOLE;
        chess->position_refused = 0;
        printf("Xboard protocol 2 or newer is needed.\n");
    }
    return 0;
}

// accepted, rejected, otim, ?, computer and the extras interfaces send.
static int run_nothing(Chess*, CommandLine*) { return 0; }

static int run_new(Chess* chess, CommandLine*) {
    chess->chess960 = 0;
    new_game(chess, INITIAL_FEN, BLACK);
    return 0;
}

static int run_quit(Chess*, CommandLine*) { return -1; }

static int run_force(Chess* chess, CommandLine*) {
    chess->engine_color = COLOR_NONE;
    return 0;
}

static int run_go(Chess* chess, CommandLine*) {
    if (chess->position_refused) return 0;
    // A client that waits for a move after the end hears again how the game ended.
    if (chess->game_over) fputs(chess->result_line, stdout);
    chess->engine_color = chess->board.color;
    return 0;
}

static int run_playother(Chess* chess, CommandLine*) {
    chess->engine_color = chess->board.color == WHITE ? BLACK : WHITE;
    return 0;
}

static int run_sd(Chess* chess, CommandLine* line) {
    int depth = read_int(next_word(nullptr, " ", &line->rest));
    if (depth > 0) chess->max_depth = depth;
    return 0;
}

static int run_time(Chess* chess, CommandLine* line) {
    int centis = read_int(next_word(nullptr, " ", &line->rest));
    chess->clock_deadline = centis > 0 ? get_ms() + int64_t(centis) * 10 : 0;
    return 0;
}

static int run_ping(Chess*, CommandLine* line) {
    const char* number = next_word(nullptr, " ", &line->rest);
    if (number) printf("pong %s\n", number);
    else printf("A ping number is needed.\n");
    return 0;
}

// A refused position is told to the user as the protocol asks; the interface's board is then not
// ours, so nothing is played on it until a new game or a position that is taken.
static int run_setboard(Chess* chess, CommandLine* line) {
    const char* fen = rest_of_line(line->rest);
    bool taken = false;
    if (*fen) taken = new_game(chess, fen, COLOR_UNSET) == 0;
    else printf("A valid FEN string is needed.\n");
    if (taken || chess->protocol != PROTO_XBOARD) return 0;
    printf("tellusererror Illegal position\n");
    chess->position_refused = 1;
    return 0;
}

static int run_post(Chess* chess, CommandLine*) {
    chess->post = 1;
    return 0;
}

static int run_nopost(Chess* chess, CommandLine*) {
    chess->post = 0;
    return 0;
}

static int run_analyze(Chess* chess, CommandLine*) {
    chess->analyze = 1;
    return analyze_loop(chess);
}

static int run_name(Chess* chess, CommandLine* line) {
    copy_string(chess->opponent_name, rest_of_line(line->rest), TEXT_SIZE);
    return 0;
}

// A change of variant starts its game from the initial position; the setboard that follows
// in a Chess960 game sets up its own.
static int run_variant(Chess* chess, CommandLine* line) {
    const char* name = next_word(nullptr, " ", &line->rest);
    if (!name) return 0;
    int chess960;
    if (!strcmp(name, "normal")) chess960 = 0;
    else if (!strcmp(name, "fischerandom")) chess960 = 1;
    else {
        printf("Error (unsupported variant): %s\n", name);
        return 0;
    }
    if (chess960 == chess->chess960) return 0;
    chess->chess960 = chess960;
    new_game(chess, INITIAL_FEN, chess->engine_color);
    return 0;
}

static int run_hard(Chess* chess, CommandLine*) {
    chess->ponder = 1;
    return 0;
}

static int run_easy(Chess* chess, CommandLine*) {
    chess->ponder = 0;
    return 0;
}

static int run_exit(Chess* chess, CommandLine*) {
    chess->analyze = 0;
    return 0;
}

static int run_status(Chess* chess, CommandLine*) {
    const SearchData* sd = &chess->search.sd;
    // The analysis searches the game board; a move of another position is not shown.
    char san[TEXT_SIZE] = "";
    if (sd->root_move != NULLMOVE && is_legal_move(&chess->board, sd->root_move))
        move_to_san(san, &chess->board, sd->root_move);
    printf("stat01: %d %" PRIu64 " %d %d %d %s\n", int((get_ms() - sd->start_time) / 10),
           iteration_nodes(sd), sd->depth, sd->root_moves_left, sd->root_moves, san);
    return 0;
}

constexpr XbCommand xboard_commands[XB_COMMAND_COUNT] = {
    {"xboard", ACTION_IMMEDIATE, XBMODE_NORMAL, run_xboard, nullptr},
    {"protover", ACTION_IMMEDIATE, XBMODE_NORMAL, run_protover, nullptr},
    {"accepted", ACTION_IMMEDIATE, XBMODE_NORMAL, run_nothing, nullptr},
    {"rejected", ACTION_IMMEDIATE, XBMODE_NORMAL, run_nothing, nullptr},
    {"new", ACTION_CANCEL, XBMODE_ALL, run_new, " - starts a new game with the engine as Black"},
    // Ends the program in analyze mode too: the analysis must not outlive its interface.
    {"quit", ACTION_CANCEL, XBMODE_ALL, run_quit, nullptr},
    {"force", ACTION_CANCEL, XBMODE_NORMAL, run_force, " - makes the engine play neither side"},
    {"go", ACTION_CANCEL, XBMODE_NORMAL, run_go, " - makes the engine play the side to move"},
    {"playother", ACTION_CANCEL, XBMODE_NORMAL, run_playother,
     " - makes the engine play the side not to move"},
    {"level", ACTION_CANCEL, XBMODE_NORMAL, run_level,
     " [moves] [minutes] [increment] - sets the time control"},
    {"st", ACTION_CANCEL, XBMODE_NORMAL, run_st, " [seconds] - gives the engine [seconds] seconds per move"},
    {"sd", ACTION_CANCEL, XBMODE_NORMAL, run_sd, " [depth] - limits the search to [depth] plies"},
    {"time", ACTION_IMMEDIATE, XBMODE_NORMAL, run_time, nullptr},
    {"otim", ACTION_IMMEDIATE, XBMODE_NORMAL, run_nothing, nullptr},
    {"?", ACTION_MOVE_NOW, XBMODE_NORMAL, run_nothing, nullptr},
    {"ping", ACTION_IMMEDIATE, XBMODE_ALL, run_ping, nullptr},
    {"result", ACTION_CANCEL, XBMODE_NORMAL, run_result, nullptr},
    {"setboard", ACTION_CANCEL, XBMODE_ALL, run_setboard, " [fen] - sets up the position [fen]"},
    {"hint", ACTION_IMMEDIATE, XBMODE_ALL, run_hint, " - suggests a move"},
    {"bk", ACTION_IMMEDIATE, XBMODE_ALL, run_bk, " - lists the book moves of the position"},
    {"undo", ACTION_CANCEL, XBMODE_ALL, run_undo, " - takes back the last half-move"},
    {"remove", ACTION_CANCEL, XBMODE_NORMAL, run_remove, " - takes back the last two half-moves"},
    {"post", ACTION_IMMEDIATE, XBMODE_NORMAL, run_post, " - shows the engine's thinking"},
    {"nopost", ACTION_IMMEDIATE, XBMODE_NORMAL, run_nopost, " - hides the engine's thinking"},
    {"analyze", ACTION_CANCEL, XBMODE_NORMAL, run_analyze, " - analyzes the position until \"exit\""},
    {"name", ACTION_IMMEDIATE, XBMODE_NORMAL, run_name, nullptr},
    {"computer", ACTION_IMMEDIATE, XBMODE_NORMAL, run_nothing, nullptr},
    {"memory", ACTION_CANCEL, XBMODE_ALL, run_memory, " [MB] - sets the hash table size"},
    {"egtpath", ACTION_CANCEL, XBMODE_ALL, run_egtpath, " [type] [path] - loads endgame tables"},
    {"exit", ACTION_CANCEL, XBMODE_ANALYZE, run_exit, nullptr},
    {".", ACTION_IMMEDIATE, XBMODE_ANALYZE, run_status, nullptr},
    // At XB_MOVE: found by the shape of the word, not by a name.
    {nullptr, ACTION_CANCEL, XBMODE_ALL, run_move, nullptr},
    {"random", ACTION_IMMEDIATE, XBMODE_ALL, run_nothing, nullptr},
    {"easy", ACTION_IMMEDIATE, XBMODE_NORMAL, run_easy, " - stops thinking on the opponent's time"},
    {"hard", ACTION_IMMEDIATE, XBMODE_NORMAL, run_hard, " - thinks on the opponent's time"},
    {"rating", ACTION_IMMEDIATE, XBMODE_ALL, run_nothing, nullptr},
    {"ics", ACTION_IMMEDIATE, XBMODE_ALL, run_nothing, nullptr},
    {"variant", ACTION_CANCEL, XBMODE_ALL, run_variant, " [normal|fischerandom] - sets the variant of the games to come"},
    // Never cancels a search: what the search depends on waits until it has returned.
    {"option", ACTION_IMMEDIATE, XBMODE_ALL, run_option, nullptr},
    {"cores", ACTION_IMMEDIATE, XBMODE_NORMAL, run_cores, nullptr},
};
// The count holds every entry and no empty one; the move entry is where XB_MOVE says.
static_assert(xboard_commands[XB_COMMAND_COUNT - 1].name != nullptr);
static_assert(xboard_commands[XB_MOVE].name == nullptr && xboard_commands[XB_MOVE].run == run_move);

const XbCommand* find_xboard_command(const char* word) {
    if (!word) return nullptr;
    for (const XbCommand& cmd : xboard_commands)
        if (cmd.name && !strcmp(cmd.name, word)) return &cmd;
    if (is_move_str(word)) return &xboard_commands[XB_MOVE];
    return nullptr;
}

const XbCommand* find_game_command(const Chess* chess, const char* word) {
    if (word && chess->board.chess960 && is_castle_word(word)) return &xboard_commands[XB_MOVE];
    return find_xboard_command(word);
}

void xboard_analyze_command(Chess* chess, const XbCommand* xbcmd, CommandLine* line) {
    BR_ASSERT(chess != NULL);
    BR_ASSERT(xbcmd != NULL);
    BR_ASSERT(xbcmd->mode == XBMODE_ANALYZE);
    xbcmd->run(chess, line);
}

int analyze_loop(Chess* chess) {
    BR_ASSERT(chess != NULL);
    SearchData* sd = &chess->search.sd;
    chess->engine_color = COLOR_NONE;
    sd->stop_code = STOP_NONE;
    while (chess->analyze) {
        if (!chess->game_over && !chess->position_refused) {
            think(chess, NULLMOVE);
            // Done by itself (the depth limit): wait for a command.
            if (sd->stop_code == STOP_NONE) sd->stop_code = STOP_CANCEL;
        }
        option_run_pending(chess);
        // The position stays until a command arrives; any command then restarts the analysis.
        while (chess->analyze && (chess->game_over || chess->position_refused || sd->stop_code == STOP_CANCEL)) {
            // quit and the end of input end the run from here.
            CommandLine line;
            const int got = next_command_line(chess, &line);
            if (got == INPUT_END || (got > 0 && xboard_command(chess, &line) != 0)) {
                chess->analyze = 0;
                return -1;
            }
            option_run_pending(chess);
            sd->stop_code = STOP_NONE;
        }
    }
    // A `new` during the analysis made the engine Black; after `exit` it plays neither side.
    chess->engine_color = COLOR_NONE;
    return 0;
}

bool xboard_command_allowed(const Chess* chess, const XbCommand* cmd) {
    return cmd && (chess->analyze ? cmd->mode != XBMODE_NORMAL : cmd->mode != XBMODE_ANALYZE);
}

int xboard_command(Chess* chess, CommandLine* line) {
    BR_ASSERT(chess != nullptr);
    if (!line->word) return 0;
    const XbCommand* cmd = find_game_command(chess, line->word);
    if (!xboard_command_allowed(chess, cmd)) {
        printf("Error (unknown command): %s\n", line->word);
        return 0;
    }
    if (cmd->mode == XBMODE_ANALYZE) {
        xboard_analyze_command(chess, cmd, line);
        return 0;
    }
    return cmd->run(chess, line);
}
