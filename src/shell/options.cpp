#include "shell/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "book/polyglot.h"
#include "core/settings.h"
#include "search/hash.h"
#include "search/limits.h"
#include "search/threads.h"
#include "shell/config.h"
#include "syzygy/syzygy.h"

const EngineOption engine_options[ENGINE_OPTION_COUNT] = {
    {"Book Mode", OPTION_COMBO, "bookmode", 0, 0, {"mem", "disk", "off"}, WORK_RELOAD_BOOK, false},
    {"Book Learning", OPTION_CHECK, "learn", 0, 1, {}, WORK_NONE, false},
    {"Log File", OPTION_CHECK, "logfile", 0, 1, {}, WORK_NONE, false},
    {"Egbb Load Type", OPTION_COMBO, "egbb_load_type", 0, 0, {"4men", "5men", "smart", "none", "off"},
     WORK_RELOAD_EGBB, true},
    {"Egbb Five Men", OPTION_CHECK, "egbb_5men", 0, 1, {}, WORK_RELOAD_EGBB, true},
    {"Egbb Cache", OPTION_SPIN, "egbb_cache", 1, 2047, {}, WORK_RELOAD_EGBB, false},
    {"Perft Threads", OPTION_SPIN, "threads", 1, 1024, {}, WORK_NONE, false},
    // A search reads the count when it starts, so a change during one waits for the next.
    {"Search Threads", OPTION_SPIN, "search_threads", 1, MAX_SEARCH_THREADS, {}, WORK_NONE, false},
    // Read at each iteration's start in console and xboard mode, at the next go in UCI mode.
    {"MultiPV", OPTION_SPIN, "multipv", 1, MAX_MULTIPV, {}, WORK_NONE, false},
    {"Clear Hash", OPTION_BUTTON, nullptr, 0, 0, {}, WORK_CLEAR_HASH, false},
    // The names other engines give a Polyglot book's options.
    {"BookFile", OPTION_FILE, "polyglot_book", 0, 0, {}, WORK_OPEN_POLYGLOT, false},
    {"BookBestMove", OPTION_CHECK, "polyglot_best_move", 0, 1, {}, WORK_NONE, false},
    // The names other engines and adapters give these; the tables change only between searches.
    {"SyzygyPath", OPTION_PATH, "syzygy_path", 0, 0, {}, WORK_RELOAD_SYZYGY, true},
    {"SyzygyProbeDepth", OPTION_SPIN, "syzygy_probe_depth", 1, 100, {}, WORK_NONE, true},
    {"Syzygy50MoveRule", OPTION_CHECK, "syzygy_50_move_rule", 0, 1, {}, WORK_NONE, true},
    {"SyzygyProbeLimit", OPTION_SPIN, "syzygy_probe_limit", 0, 7, {}, WORK_NONE, true},
    // The names UCI gives a level, which interfaces look for; read when a search starts.
    {"UCI_LimitStrength", OPTION_CHECK, "limit_strength", 0, 1, {}, WORK_NONE, false},
    {"UCI_Elo", OPTION_SPIN, "elo", STRENGTH_ELO_MIN, STRENGTH_ELO_MAX, {}, WORK_NONE, false},
};

static_assert(MAX_MULTIPV <= MAX_SEARCH_LINES);

// Commands read during a benchmark or a test suite run on those commands' own contexts, so the
// waiting work is kept here rather than in one of them.
static int pending_work = WORK_NONE;
// Held changes, in their key's words (an empty path is a value too).
static char held_values[ENGINE_OPTION_COUNT][TEXT_SIZE];
static bool held_set[ENGINE_OPTION_COUNT];

static int index_of(const EngineOption* opt) {
    BR_ASSERT(opt >= engine_options && opt < engine_options + ENGINE_OPTION_COUNT);
    return int(opt - engine_options);
}

bool option_offered(const EngineOption* opt) {
    const int i = index_of(opt);
    return syzygy_built() || i < OPT_SYZYGY_PATH || i > OPT_SYZYGY_PROBE_LIMIT;
}

const EngineOption* find_option(const char* name) {
    BR_ASSERT(name != nullptr);
    for (const EngineOption& opt : engine_options)
        if (!strcmp(opt.name, name)) return option_offered(&opt) ? &opt : nullptr;
    return nullptr;
}

void option_text(const EngineOption* opt, char* text) {
    const int i = index_of(opt);
    if (held_set[i]) copy_string(text, held_values[i], TEXT_SIZE);
    else config_value(opt->config_key, text);
}

int option_current(const EngineOption* opt) {
    if (opt->type == OPTION_BUTTON || opt->type == OPTION_FILE || opt->type == OPTION_PATH) return 0;
    char text[TEXT_SIZE];
    option_text(opt, text);
    switch (opt->type) {
    case OPTION_CHECK:
        return !strcmp(text, "on");
    case OPTION_SPIN:
        return int(std::clamp(strtol(text, nullptr, 10), long(opt->min), long(opt->max)));
    default:
        for (int k = 0; k < OPTION_MAX_CHOICES && opt->choices[k]; k++)
            if (!strcmp(text, opt->choices[k])) return k;
        return 0;
    }
}

// A spin's number is read as the key reads it, and must also lie in the range shown.
static bool in_range(const EngineOption* opt, const char* value) {
    errno = 0;
    const long long n = strtoll(value, nullptr, 10);
    return errno != ERANGE && n >= opt->min && n <= opt->max;
}

int option_set(const EngineOption* opt, const char* value) {
    const int i = index_of(opt);
    if (opt->type == OPTION_BUTTON) {
        if (value) return -1;
        pending_work |= opt->work;
        return 0;
    }
    if (!value || (opt->type == OPTION_SPIN && !in_range(opt, value))) return -1;
    if (opt->type == OPTION_FILE) {
        // The same name again leaves an open book as it is, and tries one that failed anew.
        char before[TEXT_SIZE], after[TEXT_SIZE];
        option_text(opt, before);
        if (config_apply(opt->config_key, value) != 0) return -1;
        option_text(opt, after);
        if (strcmp(before, after) || (after[0] && !polyglot_loaded())) pending_work |= opt->work;
        return 0;
    }
    const int before = option_current(opt);
    char before_text[TEXT_SIZE];
    option_text(opt, before_text);
    if (opt->held) {
        // Checked and written down in the key's words now; applied once no search runs.
        const Settings live = settings;
        if (config_apply(opt->config_key, value) != 0) return -1;
        config_value(opt->config_key, held_values[i]);
        held_set[i] = true;
        settings = live;
    } else if (config_apply(opt->config_key, value) != 0) {
        return -1;
    }
    char after_text[TEXT_SIZE];
    option_text(opt, after_text);
    if (option_current(opt) != before || strcmp(before_text, after_text)) pending_work |= opt->work;
    if (i == OPT_BOOK_LEARNING) check_book_learning();
    return 0;
}

bool option_work_waiting() {
    if (pending_work != WORK_NONE) return true;
    for (const bool held : held_set)
        if (held) return true;
    return false;
}

void option_run_pending(Chess* chess) {
    for (int i = 0; i < ENGINE_OPTION_COUNT; i++) {
        if (!held_set[i]) continue;
        config_apply(engine_options[i].config_key, held_values[i]);
        held_set[i] = false;
    }
    const int work = pending_work;
    pending_work = WORK_NONE;
    if (work & WORK_RELOAD_BOOK) reload_book(chess);
    if (work & WORK_RELOAD_EGBB) reload_bitbases(chess);
    if (work & WORK_OPEN_POLYGLOT) start_polyglot(chess);
    if (work & WORK_RELOAD_SYZYGY) start_syzygy(chess, true);
    if (work & WORK_CLEAR_HASH) hash_clear();
    // Threads are started when their count is set, not on the clock of the next search.
    search_threads_prepare(settings.search_threads);
}
