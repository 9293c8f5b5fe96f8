/*
 * Takes one line of input from reading to its effect. read_input fetches the line and
 * run_command_line hands it to the console table, to the SAN reader or to the xboard front end;
 * the result travels back as 0 to go on or -1 to quit. While a search runs, console_search_action
 * answers beforehand what a word would do to it, so its choice has to follow the same order as
 * run_command_line. console_install passes these three functions to the main loop, which calls
 * them through the hooks.
 */
#include "app/console.h"

#include <algorithm>
#include <cstring>
#include "book/pgn.h"
#include "diag/bench.h"
#include "diag/perft.h"
#include "notation/notation.h"
#include "shell/console_jobs.h"
#include "shell/debug.h"
#include "uci/uci.h"
#include "xboard/search_input.h"
#include "xboard/xboard.h"

// Once the protocol is set, run_command_line sends later lines straight to xboard_command, so the
// names in the console table no longer work.
static int run_xboard_mode(Chess* chess, CommandLine*) {
    chess->protocol = PROTO_XBOARD;
    printf("\n");
    return 0;
}

static int run_quit(Chess*, CommandLine*) { return -1; }

static int run_debug(Chess* chess, CommandLine*) {
    chess->debug = !chess->debug;
    if (chess->protocol == PROTO_CONSOLE) fputs(chess->debug ? "Debugging mode ON\n" : "Debugging mode OFF\n", stdout);
    return 0;
}

static int run_printboard(Chess* chess, CommandLine*) {
    print_board(&chess->board);
    return 0;
}

static int run_printeval(Chess* chess, CommandLine*) {
    print_eval(&chess->board);
    return 0;
}

static int run_printmat(Chess* chess, CommandLine*) {
    const Board* board = &chess->board;
    printf("eval: White %d, Black %d\n", board->material[WHITE], board->material[BLACK]);
    // Phase rises as pieces leave: board_from_parts gives 0 for the full starting set and
    // max_phase when no knight, bishop, rook or queen is left.
    printf("Max phase: %d\n", max_phase);
    printf("Phase: %d\n", board->phase);
    return 0;
}

static int run_printkey(Chess* chess, CommandLine*) {
    print_key(&chess->board);
    return 0;
}

static int run_printmoves(Chess* chess, CommandLine*) {
    print_moves(&chess->board);
    return 0;
}

// The move comes first; the rest of the line is the FEN.
static int run_testsee(Chess*, CommandLine* line) {
    // next_word moves rest past the move, so rest is the FEN only after this call. With no move,
    // the test gets an empty text and a null move.
    const char* move = next_word(nullptr, " ", &line->rest);
    test_see(move ? line->rest : "", move);
    return 0;
}

static int run_perft(Chess* chess, CommandLine* line) {
    cmd_perft(chess, line->rest, false);
    return 0;
}

static int run_divide(Chess* chess, CommandLine* line) {
    cmd_perft(chess, line->rest, true);
    return 0;
}

static int run_readpgnlist(Chess* chess, CommandLine* line) {
    cmd_readpgnlist(chess, line->rest);
    return 0;
}

static int run_readpgn(Chess* chess, CommandLine* line) {
    cmd_readpgn(chess, line->rest);
    return 0;
}

static int run_bench(Chess* chess, CommandLine* line) {
    cmd_bench(chess, &line->rest);
    return 0;
}

static int run_testpos(Chess* chess, CommandLine* line) {
    cmd_testpos(chess, &line->rest);
    return 0;
}

static int run_testsuite(Chess* chess, CommandLine* line) {
    cmd_testsuite(chess, &line->rest);
    return 0;
}

// Declared ahead because the table needs its address, while its body prints that same table.
static int run_help(Chess*, CommandLine*);

// The result of uci_start is passed on, so it decides whether the program goes on or quits.
static int run_uci_mode(Chess* chess, CommandLine*) { return uci_start(chess); }

// Entry order is free: lookup goes by exact name and the help is sorted. Each long_job entry is
// also ACTION_CANCEL, so a running search gives way to it; quit and uci cancel without being long
// jobs.
constexpr ConsoleCommand console_commands[CONSOLE_COMMAND_COUNT] = {
    {"xboard", ACTION_IMMEDIATE, false, run_xboard_mode, " - switches to Xboard/Winboard mode"},
    {"quit", ACTION_CANCEL, false, run_quit, " - quits the program"},
    {"debug", ACTION_IMMEDIATE, false, run_debug, " - toggles debugging mode"},
    {"printboard", ACTION_IMMEDIATE, false, run_printboard,
     " - prints an ASCII chess board and the FEN string"},
    {"printeval", ACTION_IMMEDIATE, false, run_printeval, " - prints the static evaluation"},
    {"printmat", ACTION_IMMEDIATE, false, run_printmat,
     " - prints the material each player has on the board"},
    {"printkey", ACTION_IMMEDIATE, false, run_printkey, " - prints the hash key"},
    {"printmoves", ACTION_IMMEDIATE, false, run_printmoves, " - prints a list of legal moves"},
    {"testsee", ACTION_IMMEDIATE, false, run_testsee, " [move] [fen] - tests the Static Exchange Evaluator"},
    {"perft", ACTION_CANCEL, true, run_perft, " [depth] - runs the perft test [depth] plies deep"},
    {"divide", ACTION_CANCEL, true, run_divide, " [depth] - perft with a node count for each root move"},
    {"readpgnlist", ACTION_CANCEL, true, run_readpgnlist,
     " [file] - imports a list of pgn files to the book"},
    {"readpgn", ACTION_CANCEL, true, run_readpgn, " [file] - imports a pgn file to the book"},
    {"bench", ACTION_CANCEL, true, run_bench, " [threads] - runs Brindle's own benchmark, on [threads] search threads (default 1)"},
    {"testpos", ACTION_CANCEL, true, run_testpos, " [time] [fen] - runs a test position (eg. WAC, WCSAC)"},
    {"testsuite", ACTION_CANCEL, true, run_testsuite, " [time] [file] - runs a list of test positions"},
    {"help", ACTION_IMMEDIATE, false, run_help, " - shows this list"},
    // A search in progress is dropped: UCI runs its own.
    {"uci", ACTION_CANCEL, false, run_uci_mode, " - switches to UCI mode"},
};
// Too few entries would leave null names at the end, which find_command would hand to strcmp. Too
// many already fail to compile.
static_assert(console_commands[CONSOLE_COMMAND_COUNT - 1].name != nullptr, "the count holds every entry");

// The help lines of a table, by name.
template <typename Command, size_t N>
static void print_help_lines(const Command (&table)[N]) {
    // The tables are const, so pointers to the rows are sorted instead. N is the upper limit, as
    // rows without a name or help text are left out.
    const Command* rows[N];
    size_t count = 0;
    for (const Command& cmd : table)
        if (cmd.name && cmd.help) rows[count++] = &cmd;
    std::sort(rows, rows + count, [](const Command* a, const Command* b) { return strcmp(a->name, b->name) < 0; });
    for (size_t i = 0; i < count; i++) printf("%s%s\n", rows[i]->name, rows[i]->help);
}

static int run_help(Chess*, CommandLine*) {
    printf("Accepted commands:\n\n");
    print_help_lines(console_commands);
    printf("\nGame commands:\n\n");
    print_help_lines(xboard_commands);
    printf("Moves are typed in SAN (Nf3, O-O) or in coordinates (g1f3).\n\n");
    return 0;
}

// The match is exact, including case, and a null word finds nothing.
const ConsoleCommand* find_command(const char* word) {
    if (!word) return nullptr;
    for (const ConsoleCommand& cmd : console_commands)
        if (!strcmp(cmd.name, word)) return &cmd;
    return nullptr;
}

bool input_is_san_move(const char* word) {
    return word && !find_command(word) && !find_xboard_command(word) && is_san_str(word);
}

int console_search_action(const Chess* chess, const char* word) {
    // Analysis skips the console table and SAN here just as run_command_line does; if the two
    // differed, a search could be stopped for a line that is then handled another way.
    if (!chess->analyze) {
        const ConsoleCommand* cmd = find_command(word);
        if (cmd) return cmd->action;
        // A move in SAN changes the game like one in coordinates.
        if (input_is_san_move(word)) return xboard_commands[XB_MOVE].action;
    }
    return xboard_search_action(chess, word);
}

// A move in SAN takes the road of one in coordinates. SAN reading wants the "=" of a
// promotion, which a typist may leave out (e8Q).
static void play_san_move(Chess* chess, const char* word) {
    char san[TEXT_SIZE];
    copy_string(san, word, sizeof san);
    size_t length = strlen(san), end = length;
    // A check or mate sign is stepped over, so that end marks the piece letter, but it stays in
    // the text.
    if (end > 0 && (san[end - 1] == '+' || san[end - 1] == '#')) end--;
    // A piece letter right after a rank digit is a promotion without "=". Text that has the sign,
    // such as e8=Q, fails the digit test and stays as it is. The last test leaves room for one
    // more character.
    if (end >= 3 && strchr("QRBN", san[end - 1]) && san[end - 2] >= '1' && san[end - 2] <= '8' &&
        length + 1 < sizeof san) {
        // The tail moves with its terminating zero. For "e8Q+", length is 4 and end is 3, so 3
        // bytes move from index 2 to 3 and "=" fills index 2, giving "e8=Q+".
        memmove(san + end, san + end - 1, length - end + 2);
        san[end - 1] = '=';
    }
    play_opponent_move(chess, san_to_move(&chess->board, san), word);
}

int run_command_line(Chess* chess, CommandLine* line) {
    BR_ASSERT(chess != nullptr);
    if (!line->word) return 0;
    if (chess->protocol == PROTO_XBOARD || chess->analyze) return xboard_command(chess, line);
    const ConsoleCommand* cmd = find_command(line->word);
    if (cmd) {
        // The flag is saved and put back because a command may be run while a job is under way: a
        // short one must neither clear the mark of the outer job nor leave its own behind.
        const bool outer_job = input_in_job();
        input_set_job(outer_job || cmd->long_job);
        const int result = cmd->run(chess, line);
        input_set_job(outer_job);
        return result;
    }
    if (input_is_san_move(line->word)) {
        play_san_move(chess, line->word);
        return 0;
    }
    // Words that nothing above has claimed end here, unknown ones included.
    return xboard_command(chess, line);
}

int read_input(Chess* chess) {
    BR_ASSERT(chess != nullptr);
    CommandLine line;
    const int got = next_command_line(chess, &line);
    // The end of input ends the run the way quit does.
    if (got == INPUT_END) return -1;
    // No line to handle is not the end of input, so the loop goes on.
    if (got == 0) return 0;
    return run_command_line(chess, &line);
}

void console_install() {
    // Static, so that the pointer handed over stays valid after this function returns. The
    // initializers go by position and must keep the member order of ConsoleHooks.
    static const ConsoleHooks hooks = {read_input, run_command_line, console_search_action};
    set_console_hooks(&hooks);
}
