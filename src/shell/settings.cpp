#include "shell/settings.h"

const Settings default_settings = {
    2097152,       // hash_size: 48 MB of 24-byte entries
    4,             // egbb_max_men
    EGBB_OFF,      // egbb_load_type
    4194304,       // egbb_cache_size: 4 MB
    "",            // book_path
    "",            // egbb_path
    -1,            // threads: ask the system
    BOOK_MEM,      // book_mode
    1,             // learn
    0,             // logfile
};

Settings settings = default_settings;
