#pragma once
// Options that outlive a game: compiled-in defaults, overridden by the configuration file.
#include <cstdint>
#include "core/util.h"

enum BookMode { BOOK_MEM = 0, BOOK_DISK = 1, BOOK_OFF = 2 };
// More perft threads than this are never asked for: each one costs a stack.
constexpr int MAX_THREADS = 1024;
// Search threads, the main one included.
constexpr int MAX_SEARCH_THREADS = 256;
// Analysis lines: more than a position has legal moves.
constexpr int MAX_MULTIPV = 256;
// The ends of the level's scale, as calibrated.
constexpr int STRENGTH_ELO_MIN = 1350;
constexpr int STRENGTH_ELO_MAX = 2000;
enum EgbbLoadType { EGBB_NONE = 0, EGBB_4MEN = 1, EGBB_SMART = 2, EGBB_5MEN = 3, EGBB_OFF = 4 };

struct Settings {
    uint64_t hash_entries;  // transposition table entries (24 bytes each), not megabytes
    int32_t egbb_max_men;
    int32_t egbb_load_type;
    int64_t egbb_cache_size;
    char book_path[TEXT_SIZE];
    char egbb_path[TEXT_SIZE];
    int32_t perft_threads;  // config key "threads"
    int32_t book_mode;
    int32_t learn;
    int32_t logfile;
    int32_t search_threads;  // the threads of a game or analysis search, from its next search on
    int32_t multipv;         // root lines a game or analysis search shows (config key "multipv")
    char polyglot_path[TEXT_SIZE];  // a Polyglot book read before our own; empty: none
    int32_t polyglot_best_move;     // take its heaviest move instead of a weighted random one
    // Syzygy tables: folders joined by ':' (empty: none), the least depth a node is probed at,
    // whether the fifty-move rule turns cursed wins and blessed losses into draws, and the most
    // men a probed position may have.
    char syzygy_path[TEXT_SIZE];
    int32_t syzygy_probe_depth;
    int32_t syzygy_50_move_rule;
    int32_t syzygy_probe_limit;
    int32_t limit_strength;  // game moves play at the level of `elo`
    int32_t elo;             // STRENGTH_ELO_MIN..STRENGTH_ELO_MAX
    uint64_t strength_seed;  // the weakened choice's generator; 0: seeded from the clock
};

extern Settings settings;
extern const Settings default_settings;

// Sets the search thread count: 0, or -1 (nothing changes) outside 1..MAX_SEARCH_THREADS.
int set_search_threads(int count);
