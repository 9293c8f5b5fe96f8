// Search threads: time to depth on the benchmark positions and nodes per second, by thread count.
// Each round searches every position once per thread count, from an empty table, and the
// figures are the medians over the rounds (the machine may be shared: other load shows as
// spread, which the median keeps out).
//   threads_bench [--depth D] [--rounds R] [--threads 1,2,4,8] [--hash MB]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "board/attacks.h"
#include "core/settings.h"
#include "diag/bench.h"
#include "eval/eval.h"
#include "notation/notation.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/threads.h"

namespace {

struct Run {
    double seconds = 0;  // summed over the positions
    uint64_t nodes = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Run run_positions(int depth, int threads, std::vector<double>* per_position) {
    Run run;
    auto s = std::make_unique<SearchContext>();
    auto root = std::make_unique<Board>();
    for (int i = 0; i < BENCH_POSITIONS; i++) {
        if (fen_to_board(root.get(), bench_fens[i]) != 0) continue;
        hash_clear();
        clear_pawn_hash();
        clear_search_data(&s->sd);
        s->limits = unlimited_search(depth);
        s->limits.threads = threads;
        s->hooks = SearchHooks{};
        const int64_t start = get_ms();
        search_root(s.get(), root.get());
        const double seconds = double(get_ms() - start) / 1000.0;
        run.seconds += seconds;
        run.nodes += s->sd.nodes + s->sd.qnodes;
        (*per_position)[size_t(i)] += seconds;
    }
    return run;
}

std::vector<int> parse_list(const char* text) {
    std::vector<int> list;
    for (const char* p = text; *p;) {
        const int n = atoi(p);
        if (n >= 1 && n <= MAX_SEARCH_THREADS) list.push_back(n);
        p = strchr(p, ',');
        if (!p) break;
        p++;
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    int depth = BENCH_DEPTH, rounds = 5, hash_mb = 48;
    std::vector<int> counts = {1, 2, 4, 8};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--depth")) depth = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--rounds")) rounds = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--threads")) counts = parse_list(argv[i + 1]);
        else if (!strcmp(argv[i], "--hash")) hash_mb = atoi(argv[i + 1]);
    }
    if (depth < 1 || rounds < 1 || hash_mb < 1 || counts.empty()) {
        fprintf(stderr, "usage: threads_bench [--depth D] [--rounds R] [--threads 1,2,4,8] [--hash MB]\n");
        return 2;
    }
    init_attack_tables();
    init_eval();
    init_zobrist();
    hash_set_size_mb(hash_mb);
    hash_init();

    printf("Depth %d on the %d benchmark positions, %d MB table cleared before each, %d rounds\n", depth,
           BENCH_POSITIONS, hash_mb, rounds);
    std::vector<std::vector<double>> seconds(counts.size()), nps(counts.size());
    std::vector<std::vector<double>> per_position(counts.size(), std::vector<double>(BENCH_POSITIONS, 0.0));
    for (int r = 0; r < rounds; r++) {
        // Every count once per round, so that a busy spell of the machine hits them all alike.
        for (size_t k = 0; k < counts.size(); k++) {
            const Run run = run_positions(depth, counts[k], &per_position[k]);
            seconds[k].push_back(run.seconds);
            nps[k].push_back(run.seconds > 0 ? double(run.nodes) / run.seconds : 0.0);
            fprintf(stderr, "round %d, %d threads: %.2f s, %.0f nodes/s\n", r + 1, counts[k], run.seconds,
                    nps[k].back());
        }
    }
    search_threads_free();

    const double base_time = median(seconds[0]), base_nps = median(nps[0]);
    printf("%8s %12s %14s %10s %14s  %s\n", "threads", "time (s)", "time speed-up", "nodes/s", "nodes/s ratio",
           "positions reaching the depth sooner");
    for (size_t k = 0; k < counts.size(); k++) {
        const double t = median(seconds[k]), n = median(nps[k]);
        // Positions that reached the depth sooner than with the first count, over all rounds.
        int faster = 0;
        for (int i = 0; i < BENCH_POSITIONS; i++) faster += per_position[k][size_t(i)] < per_position[0][size_t(i)];
        printf("%8d %12.2f %13.2fx %9.2fM %13.2fx  %d of %d\n", counts[k], t, base_time / t, n / 1e6,
               n / base_nps, faster, BENCH_POSITIONS);
    }
    return 0;
}
