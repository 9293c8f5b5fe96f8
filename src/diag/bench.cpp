/*
 * Measures the search in two ways: a benchmark of built-in positions at a fixed depth, and a suite
 * of positions from a file, each with a known best move and a time limit. Both set up the caller's
 * board from text and go through search_on, which leaves its figures in search->sd. The figures of
 * each completed search are added to a separate total, since search->sd serves one search after
 * another. A nonzero stop code ends either run before its closing summary.
 */
#include "diag/bench.h"
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "notation/notation.h"
#include "search/limits.h"

// Each benchmark search has a minute; a depth-8 search never needs it.
constexpr int64_t BENCH_MS = 60000;
constexpr int TEST_DEPTH = 64;

// The totals are sums over these positions, so changing one changes the node counts that runs are
// compared by. There must be BENCH_POSITIONS entries: a missing one would be a null pointer, which
// run_benchmark hands to strlen.
const char* const bench_fens[BENCH_POSITIONS] = {
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",
    "r1k5/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1",
    "q1rr1k2/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1",
    "nbqkb1r1/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQ - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1",
    "1nk1r1r1/pp2n1pp/4p3/q2pPp1N/b1pP1P2/B1P2R2/2P1B1PP/R2Q2K1 w - - 0 1",
    "4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w - - 0 1",
    "2kr1bnr/pbpq4/2n1pp2/3p3p/3P1P1B/2N2N1Q/PPP3PP/2KR1B1R w - - 0 1",
    "3rr1k1/pp3pp1/1qn2np1/8/3p4/PP1R1P2/2P1NQPP/R1B3K1 b - - 0 1",
    "2r1nrk1/p2q1ppp/bp1p4/n1pPp3/P1P1P3/2PBB1N1/4QPPP/R4RK1 w - - 0 1",
    "r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b - - 0 1",
    "r2q1rk1/4bppp/p2p4/2pP4/3pP3/3Q4/PP1B1PPP/R3R1K1 w - - 0 1",
    "rnb2r1k/pp2p2p/2pp2p1/q2P1p2/8/1Pb2NP1/PB2PPBP/R2Q1RK1 w - - 0 1",
    "2r3k1/1p2q1pp/2b1pr2/p1pp4/6Q1/1P1PP1R1/P1PN2PP/5RK1 w - - 0 1",
    "r1bqkb1r/4npp1/p1p4p/1p1pP1B1/8/1B6/PPPN1PPP/R2Q1RK1 w kq - 0 1",
    "r1bq1rk1/pp2ppbp/2np2p1/2n5/P3PP2/N1P2N2/1PB3PP/R1B1QRK1 b - - 0 1",
    "3rr3/2pq2pk/p2p1pnp/8/2QBPP2/1P6/P5PP/4RRK1 b - - 0 1",
    "r4k2/pb2bp1r/1p1qp2p/3pNp2/3P1P2/2N3P1/PPP1Q2P/2KRR3 w - - 0 1",
    "3rn2k/ppb2rpp/2ppqp2/5N2/2P1P3/1P5Q/PB3PPP/3RR1K1 w - - 0 1",
    "2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b - - 0 1",
    "r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b kq - 0 1",
    "r2qnrnk/p2b2b1/1p1p2pp/2pPpp2/1PP1P3/PRNBB3/3QNPPP/5RK1 w - - 0 1",
    "r2q1rk1/1ppnbppp/p2p1nb1/3Pp3/2P1P1P1/2N2N1P/PPB1QP2/R1B2RK1 b - - 0 1",
};

// Each search runs under its own clock: `budget_ms` from its start, no time control.
static void search_on(SearchContext* search, const Board* board, int depth, int64_t budget_ms, Move stop_move,
                      int threads) {
    SearchLimits limits = unlimited_search(depth);
    limits.stop_move = stop_move;
    limits.threads = threads;
    // The node counts are the search's fingerprint: whatever tables a user has must not change them.
    limits.no_tablebases = true;
    // The whole budget is given as the increment of an otherwise empty clock, and time_limits
    // turns it into the soft and hard limits, counted from now.
    ClockState clock{};
    clock.increment = int(budget_ms);
    limits.infinite = false;
    time_limits(&clock, get_ms(), &limits.soft_limit, &limits.hard_limit);
    search->limits = limits;
    search_root(search, board);
}

void print_search_stats(const SearchData* sd, int64_t elapsed_ms) {
    if (elapsed_ms > 0) {
        const double seconds = double(elapsed_ms) / 1000.0;
        printf("Time elapsed: %.2f seconds.\n", seconds);
        printf("Total nodes per second: %d\n",
               int(std::llround(double(sd->nodes + sd->qnodes) / seconds)));
    }
    printf("Main nodes searched: %" PRIu64 "\n", sd->nodes);
    printf("Quiescence nodes searched: %" PRIu64 "\n", sd->qnodes);
    const double rate =
        sd->hash_probes ? 100.0 * double(sd->hash_hits) / double(sd->hash_probes) : 0.0;
    printf("Hash table hit rate: %.2f%%\n", rate);
    // Printed as it stands, so a caller with summed figures first divides this one by the number
    // of searches, as run_test_suite does.
    printf("Branching factor: %.2f\n", sd->branching_factor);
}

// Summing hits and probes weighs the later rate by probes: 50 of 100 and 90 of 900 give 14%, not
// the 30% of averaged rates. The branching factor has no such parts, so its sum means something
// only after division by the count.
static void add_totals(SearchData* totals, const SearchData* sd) {
    totals->nodes += sd->nodes;
    totals->qnodes += sd->qnodes;
    totals->hash_hits += sd->hash_hits;
    totals->hash_probes += sd->hash_probes;
    totals->branching_factor += sd->branching_factor;
}

// Returns false when a search is stopped, leaving `result` unwritten; `result` may be null.
bool run_benchmark(SearchContext* search, Board* board, int threads, BenchTotals* result, bool progress) {
    SearchData totals;
    clear_search_data(&totals);
    if (threads > 1) printf("Running benchmark at search depth %d on %d threads...\n", BENCH_DEPTH, threads);
    else printf("Running benchmark at search depth %d...\n", BENCH_DEPTH);
    const int64_t start = get_ms();
    if (progress) draw_progress_bar(BENCH_POSITIONS, 0);
    int count = 0;
    for (const char* fen : bench_fens) {
        if (strlen(fen) < 2) continue;
        if (fen_to_board(board, fen) != 0) {
            printf("\nInvalid FEN string: %s\n", fen);
            continue;
        }
        search_on(search, board, BENCH_DEPTH, BENCH_MS, NULLMOVE, threads);
        // Checked before adding, so a search cut short never enters the totals.
        if (search->sd.stop_code != 0) {
            printf("Benchmark cancelled by user\n");
            return false;
        }
        add_totals(&totals, &search->sd);
        count++;
        if (progress) draw_progress_bar(BENCH_POSITIONS, count);
    }
    const double s = double(get_ms() - start) / 1000.0;
    const uint64_t all = totals.nodes + totals.qnodes;
    const int nps = s > 0 ? int(std::llround(double(all) / s)) : 0;
    printf(progress ? "\n\nBenchmark finished in %.2f seconds.\n" : "\nBenchmark finished in %.2f seconds.\n", s);
    printf("Main nodes searched: %" PRIu64 "\n", totals.nodes);
    printf("Quiescence nodes searched: %" PRIu64 "\n", totals.qnodes);
    printf("Total nodes per second: %d\n", nps);
    printf("Average branching factor: %.2f\n", count ? totals.branching_factor / count : 0.0);
    printf("Hash table hit rate: %.2f%%\n",
           totals.hash_probes ? 100.0 * double(totals.hash_hits) / double(totals.hash_probes) : 0.0);
    if (result) *result = {all, nps};
    return true;
}

int run_test_position(SearchContext* search, Board* board, const char* line, int64_t ms) {
    char buf[TEXT_SIZE];
    // Cut up in a copy, because the caller still prints the whole line.
    copy_string(buf, line, sizeof buf);
    char* bm = strstr(buf, " bm ");
    if (bm == nullptr) {
        if (strstr(buf, " am ")) log_text("'Avoid move' positions not currently allowed\n");
        return TEST_INVALID;
    }
    *bm = '\0';
    if (fen_to_board(board, buf) != 0) return TEST_INVALID;

    char* cursor = bm + 4;
    // A null text makes next_word start at the cursor, just past " bm ". From "Nf3 Qd2; id 1" it
    // takes "Nf3 Qd2", which is then cut to "Nf3".
    char* solution = next_word(nullptr, ";", &cursor);
    if (solution == nullptr) return TEST_INVALID;
    // Only the first of several best moves counts.
    char* blank = strchr(solution, ' ');
    if (blank) *blank = '\0';
    // The move is read against the position, so the board has to be set up first.
    const Move move = san_to_move(board, solution);
    if (move == NULLMOVE) {
        printf("Illegal test solution: %s\n", solution);
        return TEST_INVALID;
    }

    search_on(search, board, TEST_DEPTH, ms, move, 1);
    if (search->sd.stop_code != 0) return TEST_CANCELLED;
    // The best move at the end of the search decides, not whether the solution came up on the way.
    return search->sd.best_move == move ? TEST_SOLVED : TEST_UNSOLVED;
}

void run_test_suite(SearchContext* search, Board* board, const char* filename, int64_t ms) {
    FILE* fp = open_regular_file(filename, "r");
    if (fp == nullptr) {
        // An errno of 0 means open_regular_file has already reported the file.
        if (errno != 0) report_sys_error("Can't open file %s", filename);
        return;
    }
    SearchData totals;
    clear_search_data(&totals);
    printf("Running test suite...\n");
    const int64_t start = get_ms();
    int number = 0, solved = 0, unsolved = 0;
    char line[TEXT_SIZE];
    while (true) {
        const int len = fgetline(line, sizeof line, fp);
        if (len == -1) break;
        // Skips blank lines, including the empty one that a CR LF line end produces, as fgetline
        // stops at either character.
        if (len < 2) continue;
        printf("%d.: ", ++number);
        const int rc = run_test_position(search, board, line, ms);
        if (rc == TEST_CANCELLED) {
            printf("Test suite cancelled by user\n");
            close_file(fp, filename);
            return;
        }
        if (rc == TEST_INVALID) {
            printf("Invalid test position: %s\n", line);
            continue;
        }
        if (rc == TEST_SOLVED) {
            printf("Solved test: %s\n", line);
            solved++;
        } else {
            printf("Couldn't solve test: %s\n", line);
            unsolved++;
        }
        // Reached only after a completed search: an invalid line would add the previous position's
        // figures again.
        add_totals(&totals, &search->sd);
    }
    close_file(fp, filename);
    // Turns the sum into a mean before it is printed; the check keeps a suite without a single
    // search from dividing by zero.
    if (solved + unsolved > 0) totals.branching_factor /= solved + unsolved;
    printf("\n");
    print_search_stats(&totals, get_ms() - start);
    printf("\n%d of %d tests were solved.\n", solved, solved + unsolved);
}
