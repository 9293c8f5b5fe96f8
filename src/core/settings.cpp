#include "core/settings.h"

const Settings default_settings = {
    2097152,       // hash_entries: 48 MB of 24-byte entries
    4,             // egbb_max_men
    EGBB_OFF,      // egbb_load_type
    4194304,       // egbb_cache_size: 4 MB
    "",            // book_path
    "",            // egbb_path
    -1,            // perft_threads: ask the system
    BOOK_MEM,      // book_mode
    1,             // learn
    0,             // logfile
    1,             // search_threads
    1,             // multipv
    "",            // polyglot_path
    0,             // polyglot_best_move
    "",            // syzygy_path
    1,             // syzygy_probe_depth
    1,             // syzygy_50_move_rule
    7,             // syzygy_probe_limit
    0,             // limit_strength
    STRENGTH_ELO_MIN,  // elo
    0,             // strength_seed
};

Settings settings = default_settings;

int set_search_threads(int count) {
    if (count < 1 || count > MAX_SEARCH_THREADS) return -1;
    settings.search_threads = count;
    return 0;
}
