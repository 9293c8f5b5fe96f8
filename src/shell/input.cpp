#include "shell/input.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include "book/pgn.h"
#include "diag/bench.h"
#include "diag/perft.h"
#include "eval/eval.h"
#include "shell/debug.h"
#include "xboard/xboard.h"

char input_line[TEXT_SIZE];
int pending_input = 0;

const ConsoleCommand console_commands[CONSOLE_COMMAND_COUNT] = {
    {CMD_XBOARD, "xboard", ACTION_IMMEDIATE},
    {CMD_QUIT, "quit", ACTION_CANCEL},
    {CMD_DEBUG, "debug", ACTION_IMMEDIATE},
    {CMD_PRINTBOARD, "printboard", ACTION_IMMEDIATE},
    {CMD_PRINTEVAL, "printeval", ACTION_IMMEDIATE},
    {CMD_PRINTMAT, "printmat", ACTION_IMMEDIATE},
    {CMD_PRINTKEY, "printkey", ACTION_IMMEDIATE},
    {CMD_PRINTMOVES, "printmoves", ACTION_IMMEDIATE},
    {CMD_TESTSEE, "testsee", ACTION_IMMEDIATE},
    {CMD_PERFT, "perft", ACTION_CANCEL},
    {CMD_DIVIDE, "divide", ACTION_CANCEL},
    {CMD_READPGNLIST, "readpgnlist", ACTION_CANCEL},
    {CMD_READPGN, "readpgn", ACTION_CANCEL},
    {CMD_BENCH, "bench", ACTION_CANCEL},
    {CMD_TESTPOS, "testpos", ACTION_CANCEL},
    {CMD_TESTSUITE, "testsuite", ACTION_CANCEL},
    {CMD_HELP, "help", ACTION_IMMEDIATE},
};

static const char* const HELP_TEXT =
    "Accepted commands:\n\n"
    "bench - runs Brindle's own benchmark\n"
    "debug - toggles debugging mode\n"
    "divide [depth] - perft with a node count for each root move\n"
    "help - shows this list\n"
    "perft [depth] - runs the perft test [depth] plies deep\n"
    "printboard - prints an ASCII chess board and the FEN string\n"
    "printeval - prints the static evaluation\n"
    "printkey - prints the hash key\n"
    "printmat - prints the material each player has on the board\n"
    "printmoves - prints a list of legal moves\n"
    "quit - quits the program\n"
    "readpgn [file] - imports a pgn file to the book\n"
    "readpgnlist [file] - imports a list of pgn files to the book\n"
    "testpos [time] [fen] - runs a test position (eg. WAC, WCSAC)\n"
    "testsee [move] [fen] - tests the Static Exchange Evaluator\n"
    "testsuite [time] [file] - runs a list of test positions\n"
    "xboard - switches to Xboard/Winboard mode\n\n";

// Standard input, read in blocks into a buffer of our own.
static char in_buf[4096];
static int in_start = 0, in_end = 0;
static bool in_eof = false;

// One read(2) into the free part of the buffer; false when nothing more will come.
static bool fill_input() {
    if (in_eof) return false;
    if (in_start > 0) {
        memmove(in_buf, in_buf + in_start, size_t(in_end - in_start));
        in_end -= in_start;
        in_start = 0;
    }
    if (in_end == int(sizeof in_buf)) return true;
    for (;;) {
        ssize_t got = read(0, in_buf + in_end, sizeof in_buf - size_t(in_end));
        if (got > 0) {
            in_end += int(got);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        // A non-blocking descriptor inherited from the parent: wait for data instead of ending.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd fd = {0, POLLIN, 0};
            poll(&fd, 1, -1);
            continue;
        }
        in_eof = true;
        return false;
    }
}

// Next character of standard input, or -1 at its end.
static int next_char() {
    if (in_start == in_end && !fill_input()) return -1;
    if (in_start == in_end) return -1;
    return (unsigned char)in_buf[in_start++];
}

static void discard_input_line() {
    int c;
    do {
        c = next_char();
    } while (c != -1 && c != '\n' && c != '\r');
}

int input_read_line(char* line, int size) {
    BR_ASSERT(line != NULL);
    BR_ASSERT(size >= 2);
    if (in_eof && in_start == in_end) return INPUT_END;
    int got = read_bounded_line(line, size, next_char, discard_input_line);
    return got == LINE_END_OF_INPUT ? INPUT_END : got;
}

static bool buffer_has_line() {
    if (in_eof || in_end - in_start == int(sizeof in_buf)) return true;
    return memchr(in_buf + in_start, '\n', size_t(in_end - in_start)) ||
           memchr(in_buf + in_start, '\r', size_t(in_end - in_start));
}

bool input_line_waiting() {
    // While standard input is readable a read cannot block: take in what is there (the end
    // of input included) until a line is complete.
    while (!buffer_has_line()) {
        struct pollfd pfd = {0, POLLIN, 0};
        if (poll(&pfd, 1, 0) <= 0) return false;
        fill_input();
    }
    return true;
}

void input_reset() {
    in_start = in_end = 0;
    in_eof = false;
    input_line[0] = '\0';
    pending_input = 0;
}

char* next_word(char* text, const char* delimiters, char** cursor) {
    BR_ASSERT(cursor != NULL);
    char* p = text ? text : *cursor;
    if (!p) return nullptr;
    while (*p && strchr(delimiters, *p)) p++;
    if (!*p) return nullptr;
    char* word = p;
    while (*p && !strchr(delimiters, *p)) p++;
    if (*p) *p++ = '\0';
    *cursor = p;
    return word;
}

const char* input_first_word(char* line) {
    char* cursor = nullptr;
    copy_string(line, input_line, TEXT_SIZE);
    return next_word(line, " ", &cursor);
}

const ConsoleCommand* find_command() {
    char line[TEXT_SIZE];
    const char* word = input_first_word(line);
    if (!word) return nullptr;
    for (const ConsoleCommand& cmd : console_commands)
        if (!strcmp(cmd.name, word)) return &cmd;
    return nullptr;
}

// Runs one console command; `cursor` is the text after the command word. Commands of modules
// that add their own case go on to the xboard interpreter until then.
static int run_console_command(Chess* chess, const ConsoleCommand* cmd, [[maybe_unused]] char* cursor) {
    Board* board = &chess->board;
    switch (cmd->id) {
    case CMD_XBOARD:
        chess->protocol = PROTO_XBOARD;
        printf("\n");
        return 0;
    case CMD_QUIT:
        return -1;
    case CMD_DEBUG:
        chess->debug = !chess->debug;
        if (chess->protocol == PROTO_CONSOLE) fputs(chess->debug ? "Debugging mode ON\n" : "Debugging mode OFF\n", stdout);
        return 0;
    case CMD_PRINTBOARD:
        print_board(board);
        return 0;
    case CMD_PRINTEVAL:
        printf("eval: %d\n", evaluate(board));
        return 0;
    case CMD_PRINTMAT:
        printf("eval: White %d, Black %d\n", board->material[WHITE], board->material[BLACK]);
        printf("Max phase: %d\n", max_phase);
        printf("Phase: %d\n", board->phase);
        return 0;
    case CMD_PRINTMOVES:
        print_moves(board);
        return 0;
    case CMD_PERFT:
    case CMD_DIVIDE:
        cmd_perft(chess, cursor, cmd->id == CMD_DIVIDE);
        return 0;
    case CMD_TESTSEE: {
        // The move comes first; the rest of the line is the FEN.
        const char* move = next_word(nullptr, " ", &cursor);
        test_see(move ? cursor : "", move);
        return 0;
    }
    case CMD_PRINTKEY:
        printf("Hash key: %" PRIu64 "\n", board->posp->key);
        return 0;
    case CMD_READPGN:
        cmd_readpgn(chess, cursor);
        return 0;
    case CMD_READPGNLIST:
        cmd_readpgnlist(chess, cursor);
        return 0;
    case CMD_BENCH:
        run_benchmark();
        return 0;
    case CMD_TESTPOS:
        cmd_testpos(&cursor, chess->post);
        return 0;
    case CMD_TESTSUITE:
        cmd_testsuite(&cursor, chess->post);
        return 0;
    case CMD_HELP:
        fputs(HELP_TEXT, stdout);
        return 0;
    default:
        return xboard_command(chess);
    }
}

int read_input(Chess* chess) {
    BR_ASSERT(chess != NULL);
    if (pending_input > 0 && input_line[0]) {
        pending_input--;
    } else {
        if (chess->protocol == PROTO_CONSOLE)
            printf("%s(%d): ", chess->board.color == WHITE ? "White" : "Black", chess->board.nmoves / 2 + 1);
        int length = input_read_line(input_line, TEXT_SIZE);
        // The end of input ends the run the way quit does.
        if (length == INPUT_END) return -1;
        if (length <= 0) return 0;
    }
    char line[TEXT_SIZE];
    char* cursor = nullptr;
    copy_string(line, input_line, sizeof line);
    // A line of blanks only is ignored like an empty one.
    if (!next_word(line, " ", &cursor)) return 0;
    if (chess->protocol == PROTO_XBOARD || chess->analyze) return xboard_command(chess);
    const ConsoleCommand* cmd = find_command();
    if (!cmd) return xboard_command(chess);
    return run_console_command(chess, cmd, cursor);
}
