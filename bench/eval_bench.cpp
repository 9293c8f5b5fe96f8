// Evaluations per second over a fixed set of positions, with pawn-hash hits and with misses.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "notation/notation.h"

namespace {

// The first 400 positions: all of wac.epd and the start of ecm.epd.
const char* const EPD_FILES[] = {"wac.epd", "ecm.epd"};
constexpr size_t MAX_POSITIONS = 400;

// The first four fields of an EPD line are a FEN without the move counters.
bool load_epd_line(Board* board, const char* line) {
    char fen[256];
    const char* p = line;
    for (int field = 0; field < 4 && *p; field++) {
        while (*p && *p != ' ') p++;
        while (*p == ' ') p++;
    }
    // The loop leaves p after the fourth field and the spaces behind it, or at the terminator when
    // the line has fewer fields.
    size_t len = static_cast<size_t>(p - line);
    // The margin of 8 covers the longest suffix, a space and "0 1" with its terminator, 5 bytes:
    // the longest prefix let through is 247, and 247 + 5 fits in 256.
    if (len == 0 || len >= sizeof(fen) - 8) return false;
    std::memcpy(fen, line, len);
    // memcpy left no terminator, so this call also ends the string; the space is added only when
    // the prefix does not already finish with one.
    std::snprintf(fen + len, sizeof(fen) - len, "%s0 1", line[len - 1] == ' ' ? "" : " ");
    return fen_to_board(board, fen) == 0;
}

void add_epd_positions(std::vector<std::unique_ptr<Board>>* boards) {
    for (const char* name : EPD_FILES) {
        std::string path = std::string(BRINDLE_DATA_DIR) + "/epd/" + name;
        FILE* fp = std::fopen(path.c_str(), "r");
        if (fp == nullptr) continue;
        char line[1024];
        while (boards->size() < MAX_POSITIONS && std::fgets(line, sizeof(line), fp)) {
            auto board = std::make_unique<Board>();
            // A line that does not parse is dropped and does not count towards the limit.
            if (load_epd_line(board.get(), line)) boards->push_back(std::move(board));
        }
        std::fclose(fp);
    }
}

// Without the data files: positions from seeded random games.
void add_random_positions(std::vector<std::unique_ptr<Board>>* boards) {
    // A fixed seed gives the same games on every run, so figures stay comparable.
    uint32_t seed = 12345;
    auto game = std::make_unique<Board>();
    while (boards->size() < MAX_POSITIONS) {
        fen_to_board(game.get(), INITIAL_FEN);
        for (int ply = 0; ply < 80 && boards->size() < MAX_POSITIONS; ply++) {
            MoveList list;
            gen_moves(game.get(), &list);
            if (list.count == 0) break;
            seed = seed * 1103515245u + 12345u;
            // The move is picked from the upper 16 bits, because the low bits of such a generator
            // repeat with short periods.
            make_move(game.get(), list.move[(seed >> 16) % static_cast<uint32_t>(list.count)]);
            // Plies 0 to 9 are played but not kept, so one game gives at most 70 positions and
            // filling an empty list to 400 takes at least six games.
            if (ply >= 10) {
                auto copy = std::make_unique<Board>();
                board_copy(copy.get(), game.get());
                boards->push_back(std::move(copy));
            }
        }
    }
}

// Built once, on the first call, and shared by both benchmarks; the tables are set up before any
// board is made.
const std::vector<std::unique_ptr<Board>>& positions() {
    static const std::vector<std::unique_ptr<Board>> boards = [] {
        init_attack_tables();
        init_zobrist();
        init_eval();
        std::vector<std::unique_ptr<Board>> list;
        add_epd_positions(&list);
        // With 199 positions loaded, 201 random ones are added; with 200 the list stays as it is.
        if (list.size() < MAX_POSITIONS / 2) add_random_positions(&list);
        return list;
    }();
    return boards;
}

void BM_EvaluatePawnHashHits(benchmark::State& state) {
    const auto& boards = positions();
    int sum = 0;
    // An untimed pass fills the pawn hash before measuring starts.
    for (const auto& b : boards) sum += evaluate(b.get());
    for (auto _ : state) {
        for (const auto& b : boards) sum += evaluate(b.get());
    }
    benchmark::DoNotOptimize(sum);
    // Items are single evaluations: 10 iterations over 400 boards count as 4000.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * boards.size()));
    state.counters["positions"] = static_cast<double>(boards.size());
}

void BM_EvaluatePawnHashMisses(benchmark::State& state) {
    const auto& boards = positions();
    int sum = 0;
    for (auto _ : state) {
        for (const auto& b : boards) {
            // The slot is spoiled inside the timed loop, just before each call, so this small cost
            // is part of the figure.
            uint64_t key = b->posp->pawn_key;
            // A slot holding another key forces the structure terms to be computed again.
            pawn_hash[key % PAWN_HASH_SIZE].key = key ^ 2;
            sum += evaluate(b.get());
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * boards.size()));
    state.counters["positions"] = static_cast<double>(boards.size());
}

BENCHMARK(BM_EvaluatePawnHashHits);
BENCHMARK(BM_EvaluatePawnHashMisses);

}  // namespace

BENCHMARK_MAIN();
