// Perft speed: the engine's own perft (count table, 1, 2, 4, 8 and all threads), a raw leaf count
// without the table, and the same positions counted by Stockfish, with each figure's ratio to
// Stockfish. Each figure is the fastest of three runs (Stockfish's counts above a billion: one).
//   perft_bench            the standard run
//   perft_bench FEN DEPTH  raw count, engine count and divide of one position
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "diag/perft.h"
#include "notation/notation.h"
#include "shell/chess.h"

namespace {

const char* const STOCKFISH = "/usr/games/stockfish";

// The steady clock does not jump when the system time is set. Its starting point is arbitrary, so
// only differences between two readings mean anything.
double now_seconds() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// Counting leaves from the list at the last ply, with no table: the generator and make/unmake alone.
uint64_t raw_perft(Board* board, int depth) {
    MoveList list;
    gen_moves(board, &list);
    // Each move in the list is one leaf, so the last ply is counted without being played. From the
    // initial position, depth 1 returns 20, and depth 2 adds up 20 replies for each of 20 moves,
    // giving 400.
    if (depth <= 1) return uint64_t(list.count);
    uint64_t sum = 0;
    for (int i = 0; i < list.count; i++) {
        make_move(board, list.move[i]);
        sum += raw_perft(board, depth - 1);
        // The list belongs to the position before the move, so the board must be back there before
        // the next entry is played.
        undo_move(board);
    }
    return sum;
}

struct Timed {
    uint64_t nodes;
    double seconds;
};

// The count runs on a private copy, made before the clock starts, so chess->board stays as loaded
// for the runs that follow.
Timed time_raw(Chess* chess, int depth) {
    Board board;
    board_copy(&board, &chess->board);
    const double start = now_seconds();
    const uint64_t nodes = raw_perft(&board, depth);
    return {nodes, now_seconds() - start};
}

Timed time_engine(Chess* chess, int depth, int threads) {
    const double start = now_seconds();
    const uint64_t nodes = perft_root(&chess->board, depth, false, threads);
    return {nodes, now_seconds() - start};
}

// Wall time of one Stockfish run, less the time it takes to start and quit.
double run_stockfish(const std::string& commands, uint64_t* nodes) {
    // The commands are the format string of the shell's printf, which turns each backslash-n pair
    // into a newline. Callers therefore pass the two characters, not a real line break.
    const std::string cmd = "printf '" + commands + "quit\\n' | " + STOCKFISH + " 2>/dev/null";
    const double start = now_seconds();
    FILE* fp = popen(cmd.c_str(), "r");
    if (!fp) return -1;
    char line[512];
    *nodes = 0;
    while (fgets(line, sizeof line, fp)) {
        unsigned long long n;
        if (sscanf(line, "Nodes searched: %llu", &n) == 1) *nodes = n;
    }
    // pclose waits for the pipeline and yields the status of its last command, Stockfish, so a
    // missing program ends as -1. The time returned covers the whole process; time_stockfish takes
    // off the start-up share.
    const int status = pclose(fp);
    return status == 0 ? now_seconds() - start : -1;
}

bool time_stockfish(const char* fen, int depth, Timed* result) {
    uint64_t ignored;
    // With no commands the program only starts and quits, which gives the baseline.
    const double base = run_stockfish("", &ignored);
    if (base < 0) return false;
    const std::string cmds = std::string("position fen ") + fen + "\\ngo perft " + std::to_string(depth) + "\\n";
    const double total = run_stockfish(cmds, &result->nodes);
    if (total < 0 || result->nodes == 0) return false;
    // A baseline of 0.30 s and a total of 1.10 s give 0.80 s. Noise can make the difference tiny
    // or negative, so it is held to at least a millisecond, and report can divide by it.
    result->seconds = total - base > 1e-3 ? total - base : 1e-3;
    return true;
}

// The machine is shared: each figure is the fastest of a few runs.
constexpr int RUNS = 3;

// The node count and the time are kept together from the same run; on a tie the earlier run stays.
template <typename F>
Timed fastest(F run) {
    Timed best = run();
    for (int i = 1; i < RUNS; i++) {
        const Timed t = run();
        if (t.seconds < best.seconds) best = t;
    }
    return best;
}

void report(const char* label, const Timed& t, const Timed* reference) {
    const double nps = double(t.nodes) / (t.seconds > 1e-6 ? t.seconds : 1e-6);
    printf("  %-34s %12" PRIu64 " nodes %8.3f s %14.0f nps", label, t.nodes, t.seconds, nps);
    if (reference) {
        const double ref_nps = double(reference->nodes) / reference->seconds;
        printf("  %6.2fx stockfish", nps / ref_nps);
    }
    printf("\n");
}

// Counts above this are not repeated (Stockfish) or not taken without the table (raw count).
constexpr uint64_t LONG_COUNT = 1000000000;

void bench_position(Chess* chess, const char* name, const char* fen, int depth, const std::vector<int>& threads) {
    if (fen_to_board(&chess->board, fen) != 0) {
        printf("bad FEN: %s\n", fen);
        return;
    }
    printf("%s, depth %d\n", name, depth);
    Timed sf{0, 1e9};
    bool have_sf = false;
    for (int i = 0; i < RUNS && (i == 0 || sf.nodes < LONG_COUNT); i++) {
        Timed t{};
        if (!time_stockfish(fen, depth, &t)) break;
        have_sf = true;
        if (t.seconds < sf.seconds) sf = t;
    }
    if (have_sf) report("stockfish go perft (1 thread)", sf, nullptr);
    else printf("  stockfish not available (%s)\n", STOCKFISH);
    const Timed* ref = have_sf ? &sf : nullptr;
    if (!have_sf || sf.nodes < LONG_COUNT)
        report("raw leaf count, no table, 1 thread", fastest([&] { return time_raw(chess, depth); }), ref);
    double one = 0;
    for (int n : threads) {
        char label[64];
        snprintf(label, sizeof label, "engine perft, table, %d thread%s", n, n == 1 ? "" : "s");
        const Timed t = fastest([&] { return time_engine(chess, depth, n); });
        report(label, t, ref);
        if (n == 1) one = t.seconds;
        else if (one > 0) printf("  %-34s %.2fx faster than 1 thread\n", "", one / t.seconds);
    }
}

void single_position(Chess* chess, const char* fen, int depth) {
    if (fen_to_board(&chess->board, fen) != 0) {
        printf("bad FEN: %s\n", fen);
        return;
    }
    const Timed raw = time_raw(chess, depth);
    printf("raw %" PRIu64 " (%.3f s)\n", raw.nodes, raw.seconds);
    perft_root(&chess->board, depth, true, 1);
}

}  // namespace

int main(int argc, char** argv) {
    init_attack_tables();
    init_zobrist();
    auto chess = std::make_unique<Chess>();
    if (argc == 3) {
        single_position(chess.get(), argv[1], atoi(argv[2]));
        return 0;
    }
    // Thread counts: 1, 2, 4, 8, ... up to the processors there are, and their number itself.
    const int cpus = int(std::thread::hardware_concurrency()) > 0 ? int(std::thread::hardware_concurrency()) : 1;
    std::vector<int> threads;
    for (int n = 1; n < cpus && n <= 8; n *= 2) threads.push_back(n);
    threads.push_back(cpus);
    printf("nproc: %d\n", cpus);
    const char* const kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    bench_position(chess.get(), "initial position", INITIAL_FEN, 6, threads);
    bench_position(chess.get(), "initial position", INITIAL_FEN, 7, threads);
    bench_position(chess.get(), "Kiwipete", kiwipete, 5, threads);
    bench_position(chess.get(), "Kiwipete", kiwipete, 6, threads);
    return 0;
}
