#include "uci/uci_options.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "core/settings.h"
#include "egbb/egbb.h"
#include "search/hash.h"
#include "shell/config.h"
#include "shell/lines.h"
#include "shell/options.h"
#include "uci/go.h"

UciSettings uci_settings;

// What an option row stands for: one of the shared engine options, or a setting of its own.
enum UciOptionKind { UCI_SHARED, UCI_HASH, UCI_OWN_BOOK, UCI_EGBB_PATH, UCI_MOVE_OVERHEAD, UCI_PONDER, UCI_ANALYSE_MODE, UCI_CHESS960 };

struct UciOption {
    int kind;
    int shared;        // OptionIndex of a shared option
    const char* name;  // for a shared option, null when its own name serves
};

static const UciOption UCI_OPTIONS[] = {
    {UCI_HASH, 0, "Hash"},
    // The name GUIs give the search's thread count.
    {UCI_SHARED, OPT_SEARCH_THREADS, "Threads"},
    {UCI_SHARED, OPT_MULTIPV, nullptr},
    {UCI_SHARED, OPT_CLEAR_HASH, nullptr},
    {UCI_OWN_BOOK, 0, "OwnBook"},
    {UCI_EGBB_PATH, 0, "Egbb Path"},
    {UCI_SHARED, OPT_EGBB_LOAD_TYPE, nullptr},
    {UCI_SHARED, OPT_EGBB_FIVE_MEN, nullptr},
    {UCI_SHARED, OPT_EGBB_CACHE, nullptr},
    {UCI_SHARED, OPT_PERFT_THREADS, nullptr},
    {UCI_SHARED, OPT_BOOK_FILE, nullptr},
    {UCI_SHARED, OPT_BOOK_BEST_MOVE, nullptr},
    {UCI_SHARED, OPT_SYZYGY_PATH, nullptr},
    {UCI_SHARED, OPT_SYZYGY_PROBE_DEPTH, nullptr},
    {UCI_SHARED, OPT_SYZYGY_50_MOVE_RULE, nullptr},
    {UCI_SHARED, OPT_SYZYGY_PROBE_LIMIT, nullptr},
    {UCI_MOVE_OVERHEAD, 0, "Move Overhead"},
    {UCI_PONDER, 0, "Ponder"},
    {UCI_ANALYSE_MODE, 0, "UCI_AnalyseMode"},
    {UCI_CHESS960, 0, "UCI_Chess960"},
    {UCI_SHARED, OPT_LIMIT_STRENGTH, nullptr},
    {UCI_SHARED, OPT_ELO, nullptr},
};

// The largest table a build can address: 64 GB, or under 2 GB in a 32-bit build.
static const int HASH_MAX_MB = sizeof(void*) == 8 ? 65536 : 2047;
static const int MOVE_OVERHEAD_MAX = 5000;
static const char* const EMPTY_STRING = "<empty>";

// Values that wait for the running search: 0 and empty for none.
static int held_hash_mb = 0;
static bool held_egbb_path = false;
static char held_path[TEXT_SIZE];

static const char* option_name(const UciOption& opt) {
    return opt.name ? opt.name : engine_options[opt.shared].name;
}

static bool offered(const UciOption& opt) {
    return opt.kind != UCI_SHARED || option_offered(&engine_options[opt.shared]);
}

void uci_options_init() {
    uci_settings.move_overhead = 100;
    uci_settings.own_book = settings.book_mode != BOOK_OFF;
    uci_settings.ponder = false;
    uci_settings.analyse_mode = false;
    uci_settings.chess960 = false;
    held_hash_mb = 0;
    held_egbb_path = false;
}

// The table size in MB as it was asked for.
static int current_hash_mb() {
    const uint64_t mb = hash_mb_of(settings.hash_entries);
    return int(mb < 1 ? 1 : mb > uint64_t(HASH_MAX_MB) ? HASH_MAX_MB : mb);
}

static const char* check_word(bool on) { return on ? "true" : "false"; }

static void print_shared_option(const char* name, const EngineOption* opt) {
    printf("option name %s type ", name);
    switch (opt->type) {
    case OPTION_CHECK:
        printf("check default %s\n", check_word(option_current(opt) != 0));
        break;
    case OPTION_SPIN:
        printf("spin default %d min %d max %d\n", option_current(opt), opt->min, opt->max);
        break;
    case OPTION_COMBO:
        printf("combo default %s", opt->choices[option_current(opt)]);
        for (int k = 0; k < OPTION_MAX_CHOICES && opt->choices[k]; k++) printf(" var %s", opt->choices[k]);
        printf("\n");
        break;
    case OPTION_FILE:
    case OPTION_PATH: {
        char text[TEXT_SIZE];
        option_text(opt, text);
        printf("string default %s\n", text[0] ? text : EMPTY_STRING);
        break;
    }
    default:
        printf("button\n");
        break;
    }
}

void print_uci_options() {
    for (const UciOption& opt : UCI_OPTIONS) {
        if (!offered(opt)) continue;
        const char* name = option_name(opt);
        switch (opt.kind) {
        case UCI_SHARED:
            print_shared_option(name, &engine_options[opt.shared]);
            break;
        case UCI_HASH:
            printf("option name %s type spin default %d min 1 max %d\n", name, current_hash_mb(), HASH_MAX_MB);
            break;
        case UCI_EGBB_PATH:
            printf("option name %s type string default %s\n", name, settings.egbb_path[0] ? settings.egbb_path : EMPTY_STRING);
            break;
        case UCI_MOVE_OVERHEAD:
            printf("option name %s type spin default %d min 0 max %d\n", name, uci_settings.move_overhead, MOVE_OVERHEAD_MAX);
            break;
        default: {
            const bool on = opt.kind == UCI_OWN_BOOK ? uci_settings.own_book
                            : opt.kind == UCI_PONDER ? uci_settings.ponder
                            : opt.kind == UCI_CHESS960 ? uci_settings.chess960
                                                     : uci_settings.analyse_mode;
            printf("option name %s type check default %s\n", name, check_word(on));
            break;
        }
        }
    }
}

// A whole word of decimal digits, with an optional sign, within [min, max].
static bool read_spin(const char* text, int min, int max, int* value) {
    int64_t v;
    if (!read_value(text, &v) || v < min || v > max) return false;
    *value = int(v);
    return true;
}

static bool read_check(const char* text, bool* value) {
    if (!strcasecmp(text, "true")) *value = true;
    else if (!strcasecmp(text, "false")) *value = false;
    else return false;
    return true;
}

// A shared option takes its key's words: on and off for a check, a choice in lower case.
static bool set_shared(const EngineOption* opt, const char* value) {
    if (opt->type == OPTION_BUTTON) return !value && option_set(opt, nullptr) == 0;
    if (!value) return false;
    if (opt->type == OPTION_FILE) return option_set(opt, value) == 0;
    char word[TEXT_SIZE];
    copy_string(word, value, sizeof word);
    if (opt->type == OPTION_PATH) {
        if (strlen(value) >= TEXT_SIZE) return false;
        if (!strcmp(value, EMPTY_STRING)) word[0] = '\0';
    } else if (opt->type == OPTION_CHECK) {
        bool on;
        if (!read_check(value, &on)) return false;
        copy_string(word, on ? "on" : "off", sizeof word);
    } else if (opt->type == OPTION_SPIN) {
        int n;
        if (!read_spin(value, opt->min, opt->max, &n)) return false;
    } else {
        for (char* p = word; *p; p++) *p = char(tolower((unsigned char)*p));
    }
    return option_set(opt, word) == 0;
}

static void apply_hash(int mb) {
    char text[32];
    snprintf(text, sizeof text, "%d", mb);
    config_apply("hash", text);
    hash_init();
}

// The bitbase folder as egtpath sets it (an off load type becomes 4-men), the library loaded
// from it afresh; <empty> unloads it.
static void apply_egbb_path(const Chess* chess, const char* path) {
    egbb_unload();
    if (!path[0] || !strcmp(path, EMPTY_STRING)) settings.egbb_path[0] = '\0';
    else load_bitbases_at(path);
    report_bitbases(chess);
}

// Sets one option from its value text (null without a value); false for a value it does not take.
static bool set_option(const UciOption& opt, const char* value) {
    int n;
    switch (opt.kind) {
    case UCI_SHARED:
        return set_shared(&engine_options[opt.shared], value);
    case UCI_HASH:
        if (!value || !read_spin(value, 1, HASH_MAX_MB, &n)) return false;
        // A search may be running on the table: the new one is made when none runs.
        held_hash_mb = n;
        return true;
    case UCI_EGBB_PATH:
        if (!value || strlen(value) >= TEXT_SIZE - 1) return false;
        copy_string(held_path, value, sizeof held_path);
        held_egbb_path = true;
        return true;
    case UCI_MOVE_OVERHEAD:
        if (!value || !read_spin(value, 0, MOVE_OVERHEAD_MAX, &n)) return false;
        uci_settings.move_overhead = n;
        return true;
    case UCI_OWN_BOOK:
        return value && read_check(value, &uci_settings.own_book);
    case UCI_PONDER:
        return value && read_check(value, &uci_settings.ponder);
    case UCI_CHESS960:
        return value && read_check(value, &uci_settings.chess960);
    default:
        return value && read_check(value, &uci_settings.analyse_mode);
    }
}

void uci_setoption(char* args) {
    BR_ASSERT(args != nullptr);
    char* cursor = args;
    const char* word = next_word(nullptr, " ", &cursor);
    if (!word || strcasecmp(word, "name")) {
        printf("info string setoption needs a name\n");
        return;
    }
    // The name runs up to the word value; the value is the rest of the line.
    char name[TEXT_SIZE] = "";
    const char* value = nullptr;
    while ((word = next_word(nullptr, " ", &cursor))) {
        if (!strcasecmp(word, "value")) {
            cursor = skip_blanks(cursor);
            char* end = cursor + strlen(cursor);
            while (end > cursor && end[-1] == ' ') *--end = '\0';
            value = cursor;
            break;
        }
        if (name[0]) append_string(name, " ", sizeof name);
        append_string(name, word, sizeof name);
    }
    for (const UciOption& opt : UCI_OPTIONS) {
        if (!offered(opt) || strcasecmp(option_name(opt), name)) continue;
        if (!set_option(opt, value)) {
            if (value) printf("info string Bad value for option %s: %s\n", option_name(opt), value);
            else printf("info string Option %s needs a value\n", option_name(opt));
        }
        return;
    }
    printf("info string Unknown option: %s\n", name);
}

bool uci_options_waiting() { return held_hash_mb > 0 || held_egbb_path || option_work_waiting(); }

void uci_options_run_pending(Chess* chess) {
    BR_ASSERT(chess != nullptr);
    if (held_hash_mb > 0) {
        apply_hash(held_hash_mb);
        held_hash_mb = 0;
    }
    if (held_egbb_path) {
        held_egbb_path = false;
        apply_egbb_path(chess, held_path);
    }
    option_run_pending(chess);
}
