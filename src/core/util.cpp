/*
 * Reports errors, appends to log files, opens and reads input files by name and handles bounded
 * text. The printf-like functions format into a TEXT_SIZE buffer, print to standard error where
 * they report, and pass the text to append_log_file while settings.logfile is set. A failed log
 * write goes straight to standard error and clears that flag, so reporting it can't lead back into
 * logging. Functions that report errno save it before calls that could change it.
 */
#include "core/util.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "core/settings.h"

static const char* const LOG_FILE = "errlog.txt";

// The arguments of the enclosing printf-like function, formatted into the array `buffer`.
#define FORMAT_ARGUMENTS(buffer, format)                \
    do {                                                \
        va_list ap;                                     \
        va_start(ap, format);                           \
        vsnprintf(buffer, sizeof buffer, format, ap);   \
        va_end(ap);                                     \
    } while (0)

int64_t get_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool format_local_time(char* out, const char* format) {
    time_t now = time(nullptr);
    struct tm local;
    if (now != time_t(-1) && localtime_r(&now, &local) && strftime(out, TEXT_SIZE, format, &local) != 0)
        return true;
    copy_string(out, "<no date>", TEXT_SIZE);
    return false;
}

const char* sys_error_text(int err) {
    switch (err) {
    case ENOENT: return "does not exist";
    case EACCES:
    case EPERM: return "access refused";
    default: return strerror(err);
    }
}

// The report goes to standard error only: the event log may be the file that failed.
static void switch_logging_off(const char* what, const char* path, int err) {
    fprintf(stderr, "Can't %s file %s: %s; file logging is off\n", what, path, sys_error_text(err));
    settings.logfile = 0;
}

bool append_log_file(const char* path, const char* text, size_t length) {
    BR_ASSERT(path != nullptr);
    BR_ASSERT(text != nullptr);
    if (!settings.logfile) return false;
    // Non-blocking, so that a FIFO of that name without a reader cannot stall the engine.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        switch_logging_off("open", path, errno);
        return false;
    }
    // One write: a partial one (a full disk) counts as failed rather than being completed by a
    // second write that another engine's line could come between.
    ssize_t written = write(fd, text, length);
    // A short write sets no errno, so the report takes it for a full disk.
    int err = written < 0 ? errno : ENOSPC;
    // close may bring a delayed write error. It runs in both cases, but its errno counts only
    // after a complete write, so an earlier error isn't replaced.
    if (close(fd) != 0 && written == ssize_t(length)) {
        written = -1;
        err = errno;
    }
    if (written != ssize_t(length)) {
        switch_logging_off("write to", path, err);
        return false;
    }
    return true;
}

static void append_to_log(const char* text) { append_log_file(LOG_FILE, text, strlen(text)); }

void log_event(const char* format, ...) {
    if (!settings.logfile) return;
    char text[TEXT_SIZE], stamp[TEXT_SIZE];
    FORMAT_ARGUMENTS(text, format);
    format_local_time(stamp, "%H:%M:%S %m/%d/%Y");
    // The stamp follows the text directly, so callers end theirs with a space, as in "Aborted at
    // ".
    append_string(text, stamp, sizeof text);
    append_string(text, "\n", sizeof text);
    append_to_log(text);
}

void log_text(const char* format, ...) {
    if (!settings.logfile) return;
    char text[TEXT_SIZE];
    FORMAT_ARGUMENTS(text, format);
    append_to_log(text);
}

// A report of the full 255 characters still keeps its line end in the log.
static void report_message(const char* message) {
    fprintf(stderr, "%s\n", message);
    if (!settings.logfile) return;
    char text[TEXT_SIZE + 1];
    copy_string(text, message, sizeof text);
    append_string(text, "\n", sizeof text);
    append_to_log(text);
}

void report_error(const char* format, ...) {
    BR_ASSERT(format != NULL);
    char message[TEXT_SIZE];
    FORMAT_ARGUMENTS(message, format);
    report_message(message);
}

void report_sys_error(const char* format, ...) {
    int err = errno;
    char message[TEXT_SIZE];
    FORMAT_ARGUMENTS(message, format);
    // The finished message goes in as an argument, so a percent sign in a file name isn't read as
    // a format.
    report_error("%s: %s", message, sys_error_text(err));
}

[[noreturn]] static void abort_with(const char* message) {
    report_message(message);
    fputs("Aborted.\n", stderr);
    log_event("Aborted at ");
    exit(1);
}

void fatal_error(const char* format, ...) {
    BR_ASSERT(format != NULL);
    char message[TEXT_SIZE];
    FORMAT_ARGUMENTS(message, format);
    abort_with(message);
}

void fatal_sys_error(const char* format, ...) {
    int err = errno;
    char message[TEXT_SIZE], full[TEXT_SIZE];
    FORMAT_ARGUMENTS(message, format);
    copy_string(full, message, sizeof full);
    append_string(full, ": ", sizeof full);
    append_string(full, sys_error_text(err), sizeof full);
    abort_with(full);
}

// Runs of delimiters count as one and empty words are never returned: "a,,b" split at "," gives
// "a", "b", then null. The text is overwritten, so it has to be writable.
char* next_word(char* text, const char* delimiters, char** cursor) {
    BR_ASSERT(cursor != nullptr);
    char* p = text ? text : *cursor;
    if (!p) return nullptr;
    while (*p && strchr(delimiters, *p)) p++;
    if (!*p) return nullptr;
    char* word = p;
    while (*p && !strchr(delimiters, *p)) p++;
    // At the end of the text the cursor stays on the terminator, so the next call finds no word
    // instead of running past it.
    if (*p) *p++ = '\0';
    *cursor = p;
    return word;
}

const char* skip_blanks(const char* text) {
    while (*text == ' ') text++;
    return text;
}

char* skip_blanks(char* text) {
    while (*text == ' ') text++;
    return text;
}

void copy_folder_path(char* dst, const char* path) {
    BR_ASSERT(path != nullptr && path[0]);
    copy_string(dst, path, TEXT_SIZE);
    if (path[strlen(path) - 1] != '/') append_string(dst, "/", TEXT_SIZE);
}

bool regular_file_exists(const char* path) {
    FILE* fp = open_regular_file(path, "rb");
    if (!fp) return false;
    fclose(fp);
    return true;
}

void close_file(FILE* fp, const char* filename) {
    BR_ASSERT(fp != nullptr);
    BR_ASSERT(filename != nullptr);
    if (fclose(fp) != 0) {
        report_sys_error("Can't close file %s", filename);
        exit(1);
    }
}

FILE* open_regular_file(const char* path, const char* mode) {
    BR_ASSERT(path != nullptr);
    BR_ASSERT(mode != nullptr);
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The open descriptor is examined, not the path, so the file checked is the one that will be
    // read.
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        report_error("Can't use %s: not a regular file", path);
        errno = 0;
        return nullptr;
    }
    // Reads of a regular file never block; the flag only had to keep the open from waiting.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* fp = fdopen(fd, mode);
    if (!fp) {
        // fdopen leaves the descriptor open when it fails, hence the close, whose own errno
        // mustn't hide the cause.
        int err = errno;
        close(fd);
        errno = err;
    }
    return fp;
}

int fgetline(char* line, int size, FILE* fp) {
    BR_ASSERT(fp != nullptr);
    BR_ASSERT(line != nullptr);
    // A line holds at most size - 2 characters: with size 256, the 255th makes it too long. A size
    // of 1 would never meet that test and would write past the buffer.
    BR_ASSERT(size >= 2);
    int got = read_bounded_line(line, size, [fp] {
        int c = getc(fp);
        return c == EOF ? -1 : c;
    }, [fp] { discard_line(fp); });
    // End of input and a line too long both come back as -1, while an empty line gives 0.
    return got == LINE_END_OF_INPUT ? -1 : got;
}

void discard_line(FILE* fp) {
    BR_ASSERT(fp != nullptr);
    int c;
    do {
        c = getc(fp);
    } while (c != EOF && c != '\n' && c != '\r');
}

// Returns the full source length, so a result of size or more means the text was cut: "abcdef"
// into 4 bytes leaves "abc" and returns 6.
size_t copy_string(char* dst, const char* src, size_t size) {
    size_t len = strlen(src);
    if (size > 0) {
        size_t n = len < size - 1 ? len : size - 1;
        memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

size_t append_string(char* dst, const char* src, size_t size) {
    size_t used = strnlen(dst, size);
    // With no terminator within size, dst is left alone and the result still signals the cut.
    if (used == size) return size + strlen(src);
    return used + copy_string(dst + used, src, size - used);
}

// `total` must not be 0, since it divides. With 24 steps and 6 done it shows 25%, six '=', one '>'
// and 17 spaces; a full bar has no '>'.
void draw_progress_bar(int total, int done) {
    printf("\r%3d%% [", done * 100 / total);
    for (int i = 0; i < total; i++) putchar(i < done ? '=' : i == done ? '>' : ' ');
    printf("]");
}
