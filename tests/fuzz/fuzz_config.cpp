// The configuration reader on a file holding the input: whatever the file says, every setting
// ends up within its range, texts stay terminated, and reading the same file again gives the same
// settings.
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include "fuzz_support.h"
#include "core/settings.h"
#include "search/hash.h"
#include "shell/config.h"

namespace {

const char* const CONFIG = "brindle.conf";
constexpr uint64_t MB = 1048576;

void check_settings(const Settings* s) {
    FUZZ_CHECK(s->hash_entries >= MB / sizeof(HashEntry));
    FUZZ_CHECK(s->egbb_max_men == 4 || s->egbb_max_men == 5);
    FUZZ_CHECK(s->egbb_load_type >= EGBB_NONE && s->egbb_load_type <= EGBB_OFF);
    FUZZ_CHECK(s->egbb_cache_size >= int64_t(MB) && s->egbb_cache_size <= 2047 * int64_t(MB));
    FUZZ_CHECK(s->perft_threads == -1 || s->perft_threads >= 1);
    FUZZ_CHECK(s->book_mode >= BOOK_MEM && s->book_mode <= BOOK_OFF);
    FUZZ_CHECK(s->learn == 0 || s->learn == 1);
    FUZZ_CHECK(s->logfile == 0 || s->logfile == 1);
    FUZZ_CHECK(s->search_threads >= 1 && s->search_threads <= MAX_SEARCH_THREADS);
    FUZZ_CHECK(s->multipv >= 1 && s->multipv <= MAX_MULTIPV);
    FUZZ_CHECK(strnlen(s->book_path, TEXT_SIZE) < size_t(TEXT_SIZE));
    const size_t path = strnlen(s->egbb_path, TEXT_SIZE);
    FUZZ_CHECK(path < size_t(TEXT_SIZE));
    FUZZ_CHECK(path == 0 || s->egbb_path[path - 1] == '/');
    FUZZ_CHECK(strnlen(s->syzygy_path, TEXT_SIZE) < size_t(TEXT_SIZE));
    FUZZ_CHECK(s->syzygy_probe_depth >= 1 && s->syzygy_probe_depth <= 100);
    FUZZ_CHECK(s->syzygy_50_move_rule == 0 || s->syzygy_50_move_rule == 1);
    FUZZ_CHECK(s->syzygy_probe_limit >= 0 && s->syzygy_probe_limit <= 7);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_scratch_dir(argc, argv);
    fuzz_quiet_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_file(CONFIG, data, size);
    settings = default_settings;
    read_config(CONFIG);
    check_settings(&settings);
    const Settings first = settings;

    settings = default_settings;
    read_config(CONFIG);
    FUZZ_CHECK(memcmp(&first, &settings, sizeof settings) == 0);

    // "logfile = on" sends the reader's own reports to the event log: it must not pile up.
    settings = default_settings;
    unlink("errlog.txt");
    return 0;
}
