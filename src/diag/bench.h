#pragma once
// The benchmark and EPD-style test positions and suites, each on a private engine context.
#include "shell/chess.h"

constexpr int BENCH_DEPTH = 8;
constexpr int BENCH_POSITIONS = 24;
extern const char* const bench_fens[BENCH_POSITIONS];

enum TestResult { TEST_INVALID = -1, TEST_UNSOLVED = 0, TEST_SOLVED = 1, TEST_CANCELLED = 2 };

struct BenchTotals {
    uint64_t nodes;  // main and quiescence: the search's signature
    int nps;
};

// The commands search on a private context that listens and reports through the hooks of
// `caller` (the game's context), as itself; testpos and testsuite print thinking with its post.
// They search on one thread, whatever the setting; the benchmark on `threads`. It is false when
// cancelled, else gives its totals through `totals` (unless null).
bool run_benchmark(const Chess* caller, int threads, BenchTotals* totals = nullptr);
// The benchmark on one thread, then "Bench: N nodes M nps": the last line is what testing
// frameworks read.
void run_benchmark_once(const Chess* caller);
// param is the word cursor after the command word.
void cmd_bench(const Chess* caller, char** param);
void cmd_testpos(const Chess* caller, char** param);
void cmd_testsuite(const Chess* caller, char** param);

// One test line ("position bm move"): a TestResult.
int run_test_position(Chess* chess, const char* line);
void run_test_suite(Chess* chess, const char* filename);
