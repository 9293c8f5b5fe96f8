#include "shell/lines.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include "shell/chess.h"
#include "shell/output.h"

char input_line[TEXT_SIZE];
int pending_input = 0;

// Standard input, read in blocks into a buffer of our own. This is the only reader of
// descriptor 0: the main loop, polling during a search and the quit check of long commands all
// take their lines from here, so no line can overtake another. In UCI mode the buffer grows
// until it holds a whole line, so that a search can tell without waiting that one has come.
constexpr size_t BUFFER_START = 64 * 1024;
static std::vector<char> in_buf(BUFFER_START);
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

// While a search listens, its listener thread reads and answers lines too: every entry point
// below takes this lock, and InputHold keeps it while a line taken from here runs.
static std::recursive_mutex reader_lock;

// Whether anything was left unread when the lock was last given back, for the search's polls
// while the listener reads: a thread that the CPUs run seldom must not take the lock for
// nothing, or the listener waits for it as long.
static std::atomic<bool> unread_input{false};
static bool listening = false;

InputHold::InputHold() { reader_lock.lock(); }
InputHold::~InputHold() {
    unread_input.store(in_start < in_end || queue_count > 0 || in_eof, std::memory_order_relaxed);
    reader_lock.unlock();
}

bool input_maybe_waiting() {
    return !listening || unread_input.load(std::memory_order_relaxed) || output_closed();
}

static bool has_line_end(int from, int to) {
    const char* p = in_buf.data();
    return memchr(p + from, '\n', size_t(to - from)) || memchr(p + from, '\r', size_t(to - from));
}

// Full of a line not yet ended that may still be kept: more room (UCI mode only, as the console's
// lines are short).
static bool grow_buffer() {
    const size_t most = size_t(line_size) + BUFFER_START;
    if (line_size <= TEXT_SIZE || in_buf.size() >= most || has_line_end(in_start, in_end)) return false;
    in_buf.resize(std::min(2 * in_buf.size(), most));
    return true;
}

// One read(2) into the free part of the buffer; the bytes added, 0 at the end of input. With
// `wait` unset the caller has seen the descriptor readable and no data means none yet.
static int read_more(bool wait) {
    if (in_eof) return 0;
    if (in_start > 0) {
        memmove(in_buf.data(), in_buf.data() + in_start, size_t(in_end - in_start));
        in_end -= in_start;
        in_start = 0;
    }
    if (in_end == int(in_buf.size()) && !grow_buffer()) return 0;
    for (;;) {
        ssize_t got = read(0, in_buf.data() + in_end, in_buf.size() - size_t(in_end));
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
    return has_line_end(in_start, in_end);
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

// The oldest queued line into `line` (TEXT_SIZE bytes); its length.
static int take_queued_line(char* line) {
    const QueuedLine* q = &line_queue[queue_head];
    memcpy(line, q->text, TEXT_SIZE);
    queue_head = (queue_head + 1) % QUEUE_LINES;
    queue_count--;
    return q->length;
}

int input_read_line(char* line, int size) {
    const InputHold hold;
    BR_ASSERT(line != nullptr);
    BR_ASSERT(size == line_size && size == TEXT_SIZE);
    if (output_lost()) return INPUT_END;
    if (queue_count > 0) return take_queued_line(line);
    return read_buffered_line(line);
}

// UCI lines are never queued: a long one is taken straight from the buffer. Lines the console
// queued before the switch to UCI come first.
int input_read_long_line(std::string* line) {
    const InputHold hold;
    BR_ASSERT(line_size == LONG_LINE_SIZE);
    line->clear();
    if (output_lost()) return INPUT_END;
    if (queue_count > 0) {
        char text[TEXT_SIZE];
        const int length = take_queued_line(text);
        if (length >= 0) line->assign(text, size_t(length));
        return length;
    }
    for (;;) {
        const int c = next_char();
        if (c == -1) return line->empty() ? INPUT_END : -1;
        if (c == '\n' || c == '\r') return int(line->size());
        line->push_back(char(c));
        if (int(line->size()) == line_size - 1) {
            fprintf(stderr, "fgetline: Input too long (max %d characters)\n", line_size);
            drop_rest_of_line();
            return -1;
        }
    }
}

bool input_line_waiting() {
    const InputHold hold;
    if (output_lost()) return true;
    pull_lines();
    return queue_count > 0 || in_eof || (line_size > TEXT_SIZE && line_buffered());
}

void input_use_long_lines() {
    const InputHold hold;
    line_size = LONG_LINE_SIZE;
}

static bool is_quit_line(const char* text) {
    char line[TEXT_SIZE];
    char* cursor = nullptr;
    copy_string(line, text, sizeof line);
    const char* word = next_word(line, " ", &cursor);
    return word && !strcmp(word, "quit");
}

bool input_poll_quit() {
    const InputHold hold;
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
            memcpy(line, in_buf.data() + at, size_t(end - at));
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
    const InputHold hold;
    in_buf.assign(BUFFER_START, '\0');
    in_buf.shrink_to_fit();
    in_start = in_end = 0;
    in_eof = false;
    in_skipping = false;
    queue_head = queue_count = 0;
    in_job = false;
    line_size = TEXT_SIZE;
    input_line[0] = '\0';
    pending_input = 0;
}

// The listener of a search: it reads what comes and answers the lines at the head of the
// input that `listen_answer` takes, as they come, however long the search's own threads keep
// it off the CPUs. A wake-up every few ms takes up lines whose turn has come since. Between
// searches it sleeps on its pipe: a thread started afresh may wait long for its first turn.
static bool listener_started = false;
static bool listen_on = false;  // under reader_lock
static int listen_pipe[2] = {-1, -1};
static bool (*listen_answer)(const char* line) = nullptr;
constexpr int LISTEN_MS = 5;

// Under reader_lock: the whole short lines at the head of the buffer, while they are answered.
static void answer_head_lines() {
    for (;;) {
        skip_dropped_rest();
        const char* at = in_buf.data() + in_start;
        const int n = in_end - in_start;
        int length = 0;
        while (length < n && length < TEXT_SIZE - 1 && at[length] != '\n' && at[length] != '\r') length++;
        if (length == n || length == TEXT_SIZE - 1) return;
        char line[TEXT_SIZE];
        memcpy(line, at, size_t(length));
        line[length] = '\0';
        if (strlen(line) != size_t(length) || !listen_answer(line)) return;
        in_start += length + 1;
    }
}

static void listen_main() {
    bool on = false;
    bool readable = true;  // whether standard input may give more
    for (;;) {
        pollfd fds[2] = {{listen_pipe[0], POLLIN, 0}, {0, POLLIN, 0}};
        // A full buffer or the end of input leaves only the wake-ups to wait for.
        poll(fds, on && readable ? 2 : 1, on ? LISTEN_MS : -1);
        char drain[64];
        if (fds[0].revents) while (read(listen_pipe[0], drain, sizeof drain) > 0) {}
        const InputHold hold;
        on = listen_on;
        if (!on) {
            readable = true;
            continue;
        }
        // A search that prints nothing must still hear that the output's reader has gone.
        pollfd out = {1, 0, 0};
        if (!output_closed() && poll(&out, 1, 0) > 0) output_note_poll(out.revents);
        // The search's polls may have taken what the poll above saw: look again under the lock.
        pollfd now = {0, POLLIN, 0};
        if (fds[1].revents && poll(&now, 1, 0) > 0) readable = read_more(false) > 0;
        else readable = true;
        readable = readable && !in_eof;
        if (queue_count == 0) answer_head_lines();
    }
}

bool input_listener_init() {
    if (listener_started) return true;
    if (pipe2(listen_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    try {
        std::thread(listen_main).detach();
    } catch (const std::exception&) {
        close(listen_pipe[0]);
        close(listen_pipe[1]);
        return false;
    }
    listener_started = true;
    return true;
}

bool input_listen_start(bool (*answer)(const char* line)) {
    BR_ASSERT(answer != nullptr);
    if (!input_listener_init()) return false;
    {
        const InputHold hold;
        listen_answer = answer;
        listen_on = true;
    }
    listening = true;
    const char wake = 0;
    if (write(listen_pipe[1], &wake, 1) < 0) {}  // a full pipe wakes it as well
    return true;
}

void input_listen_stop() {
    const InputHold hold;
    listen_on = false;
    listening = false;
}

void split_command_line(CommandLine* line, const char* text) {
    BR_ASSERT(line != nullptr);
    copy_string(line->text, text, TEXT_SIZE);
    copy_string(line->split, text, TEXT_SIZE);
    char* cursor = nullptr;
    line->word = next_word(line->split, " ", &cursor);
    line->rest = line->word ? cursor : line->split + strlen(line->split);
}

int next_command_line(const Chess* chess, CommandLine* line) {
    BR_ASSERT(chess != nullptr);
    if (pending_input > 0 && input_line[0]) {
        pending_input--;
    } else {
        if (chess->protocol == PROTO_CONSOLE)
            printf("%s(%d): ", chess->board.color == WHITE ? "White" : "Black", board_move_number(&chess->board));
        const int length = input_read_line(input_line, TEXT_SIZE);
        if (length == INPUT_END) return INPUT_END;
        if (length <= 0) return 0;
    }
    split_command_line(line, input_line);
    // A line of blanks only is ignored like an empty one.
    return line->word ? 1 : 0;
}
