/*
 * Runs the console commands that take long and prints their outcome. PGN import and perft work
 * directly on the caller's book and board and are handed input_poll_quit, through which they can
 * be stopped. The benchmark and test commands search in a temporary Chess from private_context
 * instead, which borrows only the caller's hooks and, for the tests, its post setting. The hash
 * table and the bitbases are global all the same, so run_default_benchmark has to put both back
 * before it returns.
 */
#include "shell/console_jobs.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "book/pgn.h"
#include "core/settings.h"
#include "diag/bench.h"
#include "diag/perft.h"
#include "egbb/egbb.h"
#include "eval/eval.h"
#include "notation/notation.h"
#include "search/hash.h"
#include "search/threads.h"
#include "shell/lines.h"

// Nothing is printed when no game was cut or skipped, so a clean import reads as it always did.
static void print_cut_games(int cut, int skipped) {
    if (cut == 1) printf("1 game was cut short at an unreadable move.\n");
    else if (cut > 1) printf("%d games were cut short at an unreadable move.\n", cut);
    if (skipped == 1) printf("1 game was skipped: its FEN could not be read, or it is no standard chess game.\n");
    else if (skipped > 1)
        printf("%d games were skipped: their FEN could not be read, or they are no standard chess games.\n", skipped);
}

void cmd_readpgn(Chess* chess, const char* param) {
    BR_ASSERT(chess != nullptr);
    BR_ASSERT(param != nullptr);
    const int64_t start = get_ms();
    PgnStats stats;
    int n = pgn_read(param, &chess->book, &stats, input_poll_quit);
    printf("PGN file read in %.2f seconds.\n", double(get_ms() - start) / 1000.0);
    // A negative result from pgn_read is shown as 0 new positions; the time and the cut or skipped
    // games are still reported.
    printf("%d new positions were stored in the book.\n", n < 0 ? 0 : n);
    print_cut_games(stats.cut, stats.skipped);
}

void cmd_readpgnlist(Chess* chess, const char* param) {
    BR_ASSERT(chess != nullptr);
    BR_ASSERT(param != nullptr);
    FILE* fp = open_regular_file(param, "r");
    if (!fp) {
        // With errno at 0 there is no system error to describe, so the command ends without a
        // message of its own.
        if (errno != 0) report_sys_error("Can't open file %s", param);
        return;
    }
    const int64_t start = get_ms();
    int total = 0, cut = 0, skipped = 0;
    char line[TEXT_SIZE];
    // Zeroed because the loop condition reads stats.stopped before the first pgn_read has run.
    PgnStats stats{};
    while (!stats.stopped && fgetline(line, TEXT_SIZE, fp) != -1) {
        if (strlen(line) <= 2) continue;
        int n = pgn_read(line, &chess->book, &stats, input_poll_quit);
        // Only positive counts are added, so a negative result for one file takes nothing off the
        // total of the others.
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
    // Clamped before the cast: where long has 64 bits, 4294967297 would otherwise wrap to 1 and
    // run as a valid depth. As INT_MAX it is refused below as too large. Text without digits gives
    // 0 and is refused as too small.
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
    const uint64_t nodes = perft_root(&chess->board, depth, divide, settings.perft_threads, input_poll_quit, &stopped);
    // A cancel is told by the flag, not by the count, and returns before any node count or speed
    // is printed.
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

// The diag commands run on their own context so that the game in progress is not disturbed; it
// hears the input and reports its iterations through the caller's hooks, and lines typed during
// a run (printboard, post) act on it and the position it searches.
static std::unique_ptr<Chess> private_context(const Chess* caller, int post) {
    BR_ASSERT(caller != nullptr);
    std::unique_ptr<Chess> chess(new Chess());
    chess_init(chess.get());
    // The hooks keep a raw pointer to the new context. It stays valid after the return because
    // moving the unique_ptr does not move the object, but it must not be used once the caller's
    // unique_ptr is gone.
    chess->search.hooks = {chess.get(), caller->search.hooks.poll, caller->search.hooks.iteration};
    fen_to_board(&chess->board, INITIAL_FEN);
    chess->post = post;
    return chess;
}

void cmd_bench(const Chess* caller, char** param) {
    BR_ASSERT(*param != nullptr);
    const char* word = next_word(nullptr, " ", param);
    int threads = 1;
    if (word) {
        char* end;
        errno = 0;
        const long n = strtol(word, &end, 10);
        // The whole word has to be a number: "4x" stops at the x and is refused, as is a word
        // without digits. errno is cleared beforehand because strtol sets it on overflow but does
        // not reset it on success.
        if (*end || end == word || errno == ERANGE || n < 1 || n > MAX_SEARCH_THREADS) {
            printf("The thread count has to be between 1 and %d.\n", MAX_SEARCH_THREADS);
            return;
        }
        threads = int(n);
    }
    std::unique_ptr<Chess> chess = private_context(caller, 0);
    run_benchmark(&chess->search, &chess->board, threads);
}

bool run_default_benchmark(const Chess* caller) {
    const uint64_t entries = settings.hash_entries;
    // Noted before the unload, since it decides at the end whether the bitbases are loaded again.
    const bool bitbases = egbb_loaded;
    egbb_unload();
    // hash_init takes no size, so the setting has to be changed before the call, here and again
    // when the old size comes back.
    settings.hash_entries = default_settings.hash_entries;
    hash_init();
    hash_clear();
    clear_pawn_hash();
    std::unique_ptr<Chess> chess = private_context(caller, 0);
    BenchTotals totals;
    // A UCI interface reads whole lines: an isready answered meanwhile must not join the bar's.
    const bool done = run_benchmark(&chess->search, &chess->board, 1, &totals, caller->protocol != PROTO_UCI);
    if (done) printf("%" PRIu64 " nodes %d nps\n", totals.nodes, totals.nps);
    // A cancelled run passes through here too, so the table size and the bitbases are restored
    // whether or not the totals were printed.
    settings.hash_entries = entries;
    hash_init();
    if (bitbases) egbb_load(settings.egbb_path, settings.egbb_cache_size, settings.egbb_load_type);
    return done;
}

void bench_from_command_line(Chess* chess) {
    // The context comes first because the benchmark reads its hooks and protocol, and the tables
    // must be filled before anything searches or evaluates. The search threads are released before
    // the hash table they work with.
    chess_init(chess);
    init_engine_tables();
    run_default_benchmark(chess);
    search_threads_free();
    hash_free();
    free_eval();
}

// Seconds as milliseconds, kept within the clock field's range.
static int64_t seconds_to_ms(const char* word) {
    const long long seconds = strtoll(word, nullptr, 10);
    // The limits are checked before multiplying, so the product cannot overflow: 2147483 seconds
    // become 2147483000 ms, while 2147484 already gives INT_MAX. A word without digits counts as
    // 0, which time_and_rest refuses.
    if (seconds > INT_MAX / 1000) return INT_MAX;
    if (seconds < INT_MIN / 1000) return INT_MIN;
    return seconds * 1000;
}

// Returns everything after the blanks, inner spaces included, so a test position with several
// fields or a file name with spaces stays whole. The result points into the command line's own
// buffer; null stands for nothing left.
static char* rest_of_line(char** cursor) {
    char* rest = skip_blanks(*cursor);
    return *rest ? rest : nullptr;
}

// The "[seconds] [rest]" arguments of testpos and testsuite; null (after the message) when
// one is missing or the time is not positive.
static const char* time_and_rest(char** param, const char* missing_both, const char* missing_rest,
                                 int64_t* ms) {
    BR_ASSERT(*param != nullptr);
    const char* word = next_word(nullptr, " ", param);
    if (word == nullptr) {
        printf("%s", missing_both);
        return nullptr;
    }
    *ms = seconds_to_ms(word);
    const char* rest = rest_of_line(param);
    if (rest == nullptr) {
        printf("%s", missing_rest);
        return nullptr;
    }
    // Checked last, so a lone "0" is answered with the message about the missing argument, not the
    // one about the time.
    if (*ms <= 0) {
        printf("The time limit has to be greater than 0.\n");
        return nullptr;
    }
    return rest;
}

void cmd_testpos(const Chess* caller, char** param) {
    int64_t ms = 0;
    const char* line = time_and_rest(param, "A time limit (in seconds) and a valid test position are needed.\n",
                                     "A valid test position is needed.\n", &ms);
    if (line == nullptr) return;
    const int64_t start = get_ms();
    // The caller's post setting is passed on, where the benchmarks pass 0.
    std::unique_ptr<Chess> chess = private_context(caller, caller->post);
    switch (run_test_position(&chess->search, &chess->board, line, ms)) {
    case TEST_UNSOLVED:
        printf("Couldn't solve test\n");
        break;
    case TEST_SOLVED:
        printf("Test solved\n");
        break;
    case TEST_CANCELLED:
        printf("Test cancelled by user\n");
        return;
    default:
        printf("Invalid test position: %s\n", line);
        return;
    }
    // Only solved and unsolved runs get here. The figures belong to the private context, so they
    // must be printed before it is destroyed at the end of the function.
    print_search_stats(&chess->search.sd, get_ms() - start);
}

void cmd_testsuite(const Chess* caller, char** param) {
    int64_t ms = 0;
    const char* filename =
        time_and_rest(param, "A time limit (in seconds) and the filename of the test suite are needed.\n",
                      "The filename of the test suite is needed.\n", &ms);
    if (filename == nullptr) return;
    std::unique_ptr<Chess> chess = private_context(caller, caller->post);
    run_test_suite(&chess->search, &chess->board, filename, ms);
}
