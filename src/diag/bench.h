#pragma once
// The benchmark and EPD-style test positions and suites.
#include "search/search.h"

constexpr int BENCH_DEPTH = 8;
constexpr int BENCH_POSITIONS = 24;
extern const char* const bench_fens[BENCH_POSITIONS];

enum TestResult { TEST_INVALID = -1, TEST_UNSOLVED = 0, TEST_SOLVED = 1, TEST_CANCELLED = 2 };

struct BenchTotals {
    uint64_t nodes;  // main and quiescence: the search's signature
    int nps;
};

// They search on `search`, which listens and reports through the hooks its owner gave it, from
// positions set up on `board`; each search has its own limits and clock, never the game's. The
// benchmark searches BENCH_DEPTH plies on `threads`; it is false when cancelled, else gives its
// totals through `totals` (unless null). Its progress bar, redrawn on one line, is left out
// without `progress` (for a reader that takes whole lines). The test positions search up to
// `ms` milliseconds each, on one thread.
bool run_benchmark(SearchContext* search, Board* board, int threads, BenchTotals* totals = nullptr,
                   bool progress = true);
// The statistics report of a search (`sd`) that took `elapsed_ms`: time and speed (when
// measurable), node counts, the table's hit rate and the branching factor.
void print_search_stats(const SearchData* sd, int64_t elapsed_ms);
// One test line ("position bm move"): a TestResult.
int run_test_position(SearchContext* search, Board* board, const char* line, int64_t ms);
void run_test_suite(SearchContext* search, Board* board, const char* filename, int64_t ms);
