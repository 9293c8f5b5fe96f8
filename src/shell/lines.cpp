#include "shell/lines.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include "shell/chess.h"
#include "shell/output.h"

char input_line[TEXT_SIZE];
int pending_input = 0;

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

// Once standard output has gone the session ends as at the end of input. What was read ahead
// goes with it: no command runs for a reader that is not there.
static bool output_lost() {
    if (!output_closed()) return false;
    in_eof = true;
    in_start = in_end = 0;
    in_skipping = false;
    queue_count = 0;
    return true;
}

// Takes every line that has come into the queue, as far as it has room, without waiting. Long
// lines do not fit the queue: they wait in the buffer, which holds two of them.
static void pull_lines() {
    while (queue_count < QUEUE_LINES) {
        if (!line_buffered()) {
            // Standard output rides along, so that a search printing nothing still sees its
            // reader go away.
            pollfd fds[2] = {{0, POLLIN, 0}, {1, 0, 0}};
            if (poll(fds, 2, 0) <= 0) return;
            output_note_poll(fds[1].revents);
            if (output_lost() || !fds[0].revents || (read_more(false) == 0 && !in_eof)) return;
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
    if (output_lost()) return INPUT_END;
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
    if (output_lost()) return true;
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
    if (output_lost()) return true;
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

void input_set_job(bool on) { in_job = on; }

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


void split_command_line(CommandLine* line, const char* text) {
    BR_ASSERT(line != NULL);
    copy_string(line->text, text, TEXT_SIZE);
    copy_string(line->split, text, TEXT_SIZE);
    char* cursor = nullptr;
    line->word = next_word(line->split, " ", &cursor);
    line->rest = line->word ? cursor : line->split + strlen(line->split);
}

int next_command_line(const Chess* chess, CommandLine* line) {
    BR_ASSERT(chess != NULL);
    if (pending_input > 0 && input_line[0]) {
        pending_input--;
    } else {
        if (chess->protocol == PROTO_CONSOLE)
            printf("%s(%d): ", chess->board.color == WHITE ? "White" : "Black", chess->board.nmoves / 2 + 1);
        const int length = input_read_line(input_line, TEXT_SIZE);
        if (length == INPUT_END) return INPUT_END;
        if (length <= 0) return 0;
    }
    split_command_line(line, input_line);
    // A line of blanks only is ignored like an empty one.
    return line->word ? 1 : 0;
}
