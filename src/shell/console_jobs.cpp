#include "shell/console_jobs.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include "book/pgn.h"
#include "diag/perft.h"
#include "shell/lines.h"

// Nothing is printed when no game was cut or skipped, so a clean import reads as it always did.
static void print_cut_games(int cut, int skipped) {
    if (cut == 1) printf("1 game was cut short at an unreadable move.\n");
    else if (cut > 1) printf("%d games were cut short at an unreadable move.\n", cut);
    if (skipped == 1) printf("1 game was skipped: its FEN could not be read.\n");
    else if (skipped > 1) printf("%d games were skipped: their FEN could not be read.\n", skipped);
}

void cmd_readpgn(Chess* chess, const char* param) {
    BR_ASSERT(chess != NULL);
    BR_ASSERT(param != NULL);
    const int64_t start = get_ms();
    PgnStats stats;
    int n = pgn_read(param, &chess->book, &stats, input_poll_quit);
    printf("PGN file read in %.2f seconds.\n", double(get_ms() - start) / 1000.0);
    printf("%d new positions were stored in the book.\n", n < 0 ? 0 : n);
    print_cut_games(stats.cut, stats.skipped);
}

void cmd_readpgnlist(Chess* chess, const char* param) {
    BR_ASSERT(chess != NULL);
    BR_ASSERT(param != NULL);
    FILE* fp = open_regular_file(param, "r");
    if (!fp) {
        if (errno != 0) report_sys_error("Can't open file %s", param);
        return;
    }
    const int64_t start = get_ms();
    int total = 0, cut = 0, skipped = 0;
    char line[TEXT_SIZE];
    PgnStats stats{};
    while (!stats.stopped && fgetline(line, TEXT_SIZE, fp) != -1) {
        if (strlen(line) <= 2) continue;
        int n = pgn_read(line, &chess->book, &stats, input_poll_quit);
        if (n > 0) total += n;
        cut += stats.cut;
        skipped += stats.skipped;
    }
    fclose(fp);
    printf("PGN file(s) read in %.2f seconds.\n", double(get_ms() - start) / 1000.0);
    printf("%d new positions were stored in the book.\n", total);
    print_cut_games(cut, skipped);
}

void cmd_perft(Chess* chess, const char* param, bool divide) {
    if (!param || !*param) {
        printf("A parameter for perft is needed\n");
        return;
    }
    const long value = strtol(param, nullptr, 10);
    const int depth = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
    if (depth <= 0) {
        printf("Depth is too small: %d (minimum 1)\n", depth);
        return;
    }
    if (depth > MAX_PLY) {
        printf("Depth is too large: %d (maximum %d)\n", depth, MAX_PLY);
        return;
    }
    const int64_t start = get_ms();
    bool stopped = false;
    const uint64_t nodes = perft_root(&chess->board, depth, divide, input_poll_quit, &stopped);
    if (stopped) {
        printf("Perft cancelled by user\n");
        return;
    }
    int64_t elapsed = get_ms() - start;
    printf("Perft(%d): %" PRIu64 " nodes.\n", depth, nodes);
    printf("Time: %.2f seconds.\n", double(elapsed) / 1000.0);
    // A run too short to measure is reported as if it took one millisecond.
    if (elapsed <= 0) elapsed = 1;
    printf("Processing speed: %.0f nodes per second.\n", double(nodes) * 1000.0 / double(elapsed));
}
