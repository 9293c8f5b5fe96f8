#pragma once
// Error reporting, the event log, bounded text, words, line input, the clock and the progress
// bar of long commands: the one layer every module may include.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#if defined(__GNUC__)
#define BR_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define BR_PRINTF(a, b)
#endif

constexpr int TEXT_SIZE = 256;  // every text buffer of the engine

void log_event(const char* format, ...) BR_PRINTF(1, 2);
void log_text(const char* format, ...) BR_PRINTF(1, 2);
void report_error(const char* format, ...) BR_PRINTF(1, 2);
// report_sys_error and fatal_sys_error append ": " and sys_error_text(errno).
void report_sys_error(const char* format, ...) BR_PRINTF(1, 2);
[[noreturn]] void fatal_error(const char* format, ...) BR_PRINTF(1, 2);
[[noreturn]] void fatal_sys_error(const char* format, ...) BR_PRINTF(1, 2);

// The system's text for an error number, in our own words where the system's words would make
// a GUI drop the engine ("No such file or directory", "Permission denied").
const char* sys_error_text(int err);

void close_file(FILE* fp, const char* filename);

// Opens a file the engine reads by name (config, book, PGN, PGN list, test suite). The open never
// waits on a FIFO or a device, and only a regular file is taken: anything else is reported here
// as "Can't use %s: not a regular file" and treated as absent. Null when the file cannot be used;
// errno is then the open's error for the caller to report, or 0 after that report.
FILE* open_regular_file(const char* path, const char* mode);
// Whether open_regular_file would give the file: anything but a regular file is reported and
// counts as missing.
bool regular_file_exists(const char* path);

// Appends text to a file the engine logs to (the event log, the game log, the game file) with one
// write on an O_APPEND descriptor, so two engines sharing a folder never interleave their lines.
// Does nothing while file logging is off. A failure never stops the engine: it is reported once
// on standard error and switches file logging off. False when nothing was written.
bool append_log_file(const char* path, const char* text, size_t length);
int fgetline(char* line, int size, FILE* fp);

// fgetline's rules over any character source (`next` gives a character or -1 at the end,
// `discard` drops the rest of the line): the count, -1 for a line too long or cut off by the
// end, LINE_END_OF_INPUT when the end came before any character.
constexpr int LINE_END_OF_INPUT = -2;
template <class Next, class Discard>
int read_bounded_line(char* line, int size, Next next, Discard discard) {
    int count = 0;
    for (;;) {
        int c = next();
        if (c == -1) {
            line[count] = '\0';
            return count > 0 ? -1 : LINE_END_OF_INPUT;
        }
        if (c == '\n' || c == '\r') {
            line[count] = '\0';
            return count;
        }
        line[count++] = char(c);
        if (count == size - 1) {
            line[count] = '\0';
            fprintf(stderr, "fgetline: Input too long (max %d characters)\n", size);
            discard();
            return -1;
        }
    }
}
void discard_line(FILE* fp);

// Splits words in place; a null text continues at *cursor.
char* next_word(char* text, const char* delimiters, char** cursor);
size_t copy_string(char* dst, const char* src, size_t size);
size_t append_string(char* dst, const char* src, size_t size);
// The text from its first character that is not a space.
const char* skip_blanks(const char* text);
char* skip_blanks(char* text);
// A folder name copied into a TEXT_SIZE buffer with one trailing slash, so that file names can
// be appended to it; `path` is not empty.
void copy_folder_path(char* dst, const char* path);

// Monotonic milliseconds: every use is a difference, a limit or a seed.
int64_t get_ms();
// splitmix64: the next number of a stream whose whole state is `*state`; every state gives a
// well-mixed output, so any seed serves. For the streams that must leave rand_state alone.
inline uint64_t splitmix64_next(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
// The local time in a strftime format into a TEXT_SIZE buffer; false, with "<no date>" there,
// when the clock or the format fails.
bool format_local_time(char* out, const char* format);

// Asked by a long job between its steps: true when it should stop.
using StopCheck = bool (*)();

// A bar of `total` steps, `done` of them done, drawn over the current line (no line end).
void draw_progress_bar(int total, int done);

// Assertions are always on: a broken invariant ends the run the documented way.
// A pointer about to be dereferenced needs none (the fault shows it); the few `!= NULL` left are
// checks whose text callers and tests know.
#define BR_ASSERT(cond)                                                                   \
    do {                                                                                  \
        if (!(cond)) fatal_error("%s:%u: Assertion '%s' failed.", __FILE_NAME__, __LINE__, #cond); \
    } while (0)

// Expensive consistency checks (board_is_ok around make/unmake) only in checked builds.
#ifdef BRINDLE_CHECKS
#define BR_CHECK(cond) BR_ASSERT(cond)
#else
#define BR_CHECK(cond) ((void)0)
#endif
