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
#include "notation/notation.h"
#include "shell/debug.h"
#include "uci/uci.h"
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
    // A search in progress is dropped: UCI runs its own.
    {CMD_UCI, "uci", ACTION_CANCEL},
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
    "xboard - switches to Xboard/Winboard mode\n\n"
    "Game commands:\n\n"
    "analyze - analyzes the position until \"exit\"\n"
    "bk - lists the book moves of the position\n"
    "force - makes the engine play neither side\n"
    "go - makes the engine play the side to move\n"
    "hint - suggests a move\n"
    "level [moves] [minutes] [increment] - sets the time control\n"
    "new - starts a new game with the engine as Black\n"
    "nopost - hides the engine's thinking\n"
    "playother - makes the engine play the side not to move\n"
    "post - shows the engine's thinking\n"
    "remove - takes back the last two half-moves\n"
    "sd [depth] - limits the search to [depth] plies\n"
    "setboard [fen] - sets up the position [fen]\n"
    "st [seconds] - gives the engine [seconds] seconds per move\n"
    "undo - takes back the last half-move\n"
    "Moves are typed in SAN (Nf3, O-O) or in coordinates (g1f3).\n\n";

// Standard input, read in blocks into a buffer of our own. This is the only reader of
// descriptor 0: the main loop, polling during a search and the quit check of long commands all
// take their lines from here, so no line can overtake another.
static char in_buf[2 * LONG_LINE_SIZE];
static int in_start = 0, in_end = 0;
static bool in_eof = false;
// The rest of an over-long line is dropped as it arrives, so that dropping it never waits.
static bool in_skipping = false;

// Lines read ahead without waiting (by polling), kept in order for input_read_line. A line that
// does not fit waits in the buffer.
struct QueuedLine {
    int length;  // as input_read_line gives it: -1 for a dropped line
    char text[TEXT_SIZE];
};
constexpr int QUEUE_LINES = 8;
static QueuedLine line_queue[QUEUE_LINES];
static int queue_head = 0, queue_count = 0;

// Set while a long console command runs (perft, an import, bench, a test suite).
static bool in_job = false;
// The longest line kept (its NUL included): TEXT_SIZE, or LONG_LINE_SIZE once UCI lines are read.
static int line_size = TEXT_SIZE;

// One read(2) into the free part of the buffer; the bytes added, 0 at the end of input. With
// `wait` unset the caller has seen the descriptor readable and no data means none yet.
static int read_more(bool wait) {
    if (in_eof) return 0;
    if (in_start > 0) {
        memmove(in_buf, in_buf + in_start, size_t(in_end - in_start));
        in_end -= in_start;
        in_start = 0;
    }
    if (in_end == int(sizeof in_buf)) return 0;
    for (;;) {
        ssize_t got = read(0, in_buf + in_end, sizeof in_buf - size_t(in_end));
        if (got > 0) {
            in_end += int(got);
            return int(got);
        }
        if (got < 0 && errno == EINTR) continue;
        // A non-blocking descriptor inherited from the parent: wait for data instead of ending.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait) return 0;
            pollfd fd = {0, POLLIN, 0};
            poll(&fd, 1, -1);
            continue;
        }
        in_eof = true;
        return 0;
    }
}

static void skip_dropped_rest() {
    while (in_skipping && in_start < in_end) {
        const char c = in_buf[in_start++];
        if (c == '\n' || c == '\r') in_skipping = false;
    }
}

// Next character of standard input, waiting for it; -1 at the end of input.
static int next_char() {
    for (;;) {
        skip_dropped_rest();
        if (in_start < in_end) return (unsigned char)in_buf[in_start++];
        if (read_more(true) == 0) return -1;
    }
}

static void drop_rest_of_line() {
    in_skipping = true;
    skip_dropped_rest();
}

static int read_buffered_line(char* line) {
    int got = read_bounded_line(line, line_size, next_char, drop_rest_of_line);
    return got == LINE_END_OF_INPUT ? INPUT_END : got;
}

// True when the next line can be taken without waiting: its line end is buffered, it is
// already too long to keep (fgetline's rule, so it is dropped now), or the input has ended.
static bool line_buffered() {
    skip_dropped_rest();
    const int n = in_end - in_start;
    if (in_eof || n >= line_size - 1) return true;
    return memchr(in_buf + in_start, '\n', size_t(n)) || memchr(in_buf + in_start, '\r', size_t(n));
}

// Takes every line that has come into the queue, as far as it has room, without waiting. Long
// lines do not fit the queue: they wait in the buffer, which holds two of them.
static void pull_lines() {
    while (queue_count < QUEUE_LINES) {
        if (!line_buffered()) {
            pollfd fd = {0, POLLIN, 0};
            if (poll(&fd, 1, 0) <= 0 || (read_more(false) == 0 && !in_eof)) return;
            continue;
        }
        if (in_eof && in_start == in_end) return;  // the end itself stays for input_read_line
        if (line_size > TEXT_SIZE) return;
        QueuedLine* q = &line_queue[(queue_head + queue_count) % QUEUE_LINES];
        q->length = read_buffered_line(q->text);
        queue_count++;
    }
}

int input_read_line(char* line, int size) {
    BR_ASSERT(line != NULL);
    BR_ASSERT(size == line_size);
    if (queue_count > 0) {
        const QueuedLine* q = &line_queue[queue_head];
        memcpy(line, q->text, TEXT_SIZE);
        queue_head = (queue_head + 1) % QUEUE_LINES;
        queue_count--;
        return q->length;
    }
    return read_buffered_line(line);
}

bool input_line_waiting() {
    pull_lines();
    return queue_count > 0 || in_eof || (line_size > TEXT_SIZE && line_buffered());
}

void input_use_long_lines() { line_size = LONG_LINE_SIZE; }

static bool is_quit_line(const char* text) {
    char line[TEXT_SIZE];
    char* cursor = nullptr;
    copy_string(line, text, sizeof line);
    const char* word = next_word(line, " ", &cursor);
    return word && !strcmp(word, "quit");
}

bool input_poll_quit() {
    pull_lines();
    for (int i = 0; i < queue_count; i++) {
        const QueuedLine* q = &line_queue[(queue_head + i) % QUEUE_LINES];
        if (q->length >= 0 && is_quit_line(q->text)) return true;
    }
    if (queue_count < QUEUE_LINES) return false;
    // The queue is full: look at the whole lines still waiting in the buffer behind it.
    skip_dropped_rest();
    for (int at = in_start; at < in_end;) {
        int end = at;
        while (end < in_end && in_buf[end] != '\n' && in_buf[end] != '\r') end++;
        if (end == in_end) break;
        if (end - at < TEXT_SIZE - 1) {
            char line[TEXT_SIZE];
            memcpy(line, in_buf + at, size_t(end - at));
            line[end - at] = '\0';
            if (is_quit_line(line)) return true;
        }
        at = end + 1;
    }
    return false;
}

bool input_in_job() { return in_job; }

void input_reset() {
    in_start = in_end = 0;
    in_eof = false;
    in_skipping = false;
    queue_head = queue_count = 0;
    in_job = false;
    line_size = TEXT_SIZE;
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

bool input_is_san_move() {
    char line[TEXT_SIZE];
    const char* word = input_first_word(line);
    return word && !find_command() && !find_xboard_command() && is_san_str(word);
}

// A move in SAN takes the road of one in coordinates. SAN reading wants the "=" of a
// promotion, which a typist may leave out (e8Q).
static void play_san_move(Chess* chess, const char* word) {
    char san[TEXT_SIZE];
    copy_string(san, word, sizeof san);
    size_t length = strlen(san), end = length;
    if (end > 0 && (san[end - 1] == '+' || san[end - 1] == '#')) end--;
    // Example: "e8Q+" has length 4 and `end` 3 once the check sign is set aside. A piece letter
    // right after a rank digit marks the missing "=", so "Q+" and its NUL move up one place and
    // the gap is filled, giving "e8=Q+". "e8=Q" stays as it is, since "=" is no digit. The length
    // test keeps room for the extra character.
    if (end >= 3 && strchr("QRBN", san[end - 1]) && san[end - 2] >= '1' && san[end - 2] <= '8' &&
        length + 1 < sizeof san) {
        memmove(san + end, san + end - 1, length - end + 2);
        san[end - 1] = '=';
    }
    play_opponent_move(chess, san_to_move(&chess->board, san), word);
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
        run_benchmark(chess);
        return 0;
    case CMD_TESTPOS:
        cmd_testpos(chess, &cursor);
        return 0;
    case CMD_TESTSUITE:
        cmd_testsuite(chess, &cursor);
        return 0;
    case CMD_HELP:
        fputs(HELP_TEXT, stdout);
        return 0;
    case CMD_UCI:
        return uci_start(chess);
    default:
        return xboard_command(chess);
    }
}

// The commands that run long. Lines typed behind one wait until it ends, except quit, which
// stops it; the end of input lets it finish.
static bool is_long_job(int id) {
    switch (id) {
    case CMD_PERFT:
    case CMD_DIVIDE:
    case CMD_READPGNLIST:
    case CMD_READPGN:
    case CMD_BENCH:
    case CMD_TESTPOS:
    case CMD_TESTSUITE:
        return true;
    default:
        return false;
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
    const char* word = next_word(line, " ", &cursor);
    if (!word) return 0;
    if (chess->protocol == PROTO_XBOARD || chess->analyze) return xboard_command(chess);
    const ConsoleCommand* cmd = find_command();
    if (cmd) {
        const bool outer_job = in_job;
        in_job = in_job || is_long_job(cmd->id);
        const int result = run_console_command(chess, cmd, cursor);
        in_job = outer_job;
        return result;
    }
    if (input_is_san_move()) {
        play_san_move(chess, word);
        return 0;
    }
    return xboard_command(chess);
}
