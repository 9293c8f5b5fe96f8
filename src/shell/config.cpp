#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/settings.h"
#include "search/hash.h"
#include "shell/config.h"

// Base-10 number with the usual leading sign; anything outside int range counts as invalid.
static bool parse_int(const char* text, long long min_value, long long max_value, int* out) {
    errno = 0;
    long long value = strtoll(text, nullptr, 10);
    if (errno == ERANGE || value < min_value || value > max_value) return false;
    *out = int(value);
    return true;
}

// The words of a key that takes one of a few, and the value each stands for.
struct KeyWord {
    const char* word;
    int value;
};

static const KeyWord ON_OFF[] = {{"on", 1}, {"off", 0}};
static const KeyWord FIVE_MEN[] = {{"on", 5}, {"off", 4}};
static const KeyWord LOAD_TYPES[] = {
    {"4men", EGBB_4MEN}, {"5men", EGBB_5MEN}, {"smart", EGBB_SMART}, {"none", EGBB_NONE}, {"off", EGBB_OFF}};
static const KeyWord BOOK_MODES[] = {{"off", BOOK_OFF}, {"mem", BOOK_MEM}, {"disk", BOOK_DISK}};

// Words match exactly: "On" is not "on".
template <size_t N>
static bool parse_word(const char* text, const KeyWord (&words)[N], int32_t* out) {
    for (const KeyWord& w : words) {
        if (!strcmp(text, w.word)) {
            *out = w.value;
            return true;
        }
    }
    return false;
}

template <size_t N>
static void word_of(int value, const KeyWord (&words)[N], char* text) {
    for (const KeyWord& w : words) {
        if (w.value == value) {
            copy_string(text, w.word, TEXT_SIZE);
            return;
        }
    }
    text[0] = '\0';
}

static void number_text(int64_t value, char* text) {
    snprintf(text, TEXT_SIZE, "%" PRId64, value);
}

constexpr int64_t MB = 1048576;

// One key of the file: its rules for a value, and the value in force written the same way.
struct ConfigKey {
    const char* name;
    const char* message;  // reports a value the key does not take; null: such a value is dropped quietly
    bool (*apply)(const char* value);
    void (*current)(char* text);
};

static const ConfigKey CONFIG_KEYS[] = {
    {"hash", "config: invalid hash size: %s",
     [](const char* v) {
         int n;
         if (!parse_int(v, 1, INT_MAX, &n)) return false;
         hash_set_size_mb(n);
         return true;
     },
     [](char* t) { number_text(int64_t(settings.hash_entries * sizeof(HashEntry) / MB), t); }},
    {"egbb_5men", "config: invalid egbb_5men type: %s",
     [](const char* v) { return parse_word(v, FIVE_MEN, &settings.egbb_max_men); },
     [](char* t) { word_of(settings.egbb_max_men >= 5 ? 5 : 4, FIVE_MEN, t); }},
    {"egbb_load_type", "config: invalid egbb load type: %s",
     [](const char* v) { return parse_word(v, LOAD_TYPES, &settings.egbb_load_type); },
     [](char* t) { word_of(settings.egbb_load_type, LOAD_TYPES, t); }},
    // The library takes the byte count as a signed 32-bit value.
    {"egbb_cache", "config: invalid egbb size: %s",
     [](const char* v) {
         int n;
         if (!parse_int(v, 1, 2047, &n)) return false;
         settings.egbb_cache_size = int64_t(n) * MB;
         return true;
     },
     [](char* t) { number_text(settings.egbb_cache_size / MB, t); }},
    {"bookmode", "config: invalid book mode: %s",
     [](const char* v) { return parse_word(v, BOOK_MODES, &settings.book_mode); },
     [](char* t) { word_of(settings.book_mode, BOOK_MODES, t); }},
    {"egbb_path", nullptr,
     [](const char* v) {
         if (!v[0]) return false;
         copy_folder_path(settings.egbb_path, v);
         return true;
     },
     [](char* t) { copy_string(t, settings.egbb_path, TEXT_SIZE); }},
    {"learn", "config: invalid learning mode: %s",
     [](const char* v) { return parse_word(v, ON_OFF, &settings.learn); },
     [](char* t) { word_of(settings.learn ? 1 : 0, ON_OFF, t); }},
    {"logfile", "config: invalid logfile mode: %s",
     [](const char* v) { return parse_word(v, ON_OFF, &settings.logfile); },
     [](char* t) { word_of(settings.logfile ? 1 : 0, ON_OFF, t); }},
    // A Polyglot book's file name; empty or <empty>: none.
    {"polyglot_book", "config: invalid polyglot book: %s",
     [](const char* v) {
         if (strlen(v) >= TEXT_SIZE - 1) return false;
         copy_string(settings.polyglot_path, strcmp(v, "<empty>") ? v : "", TEXT_SIZE);
         return true;
     },
     [](char* t) { copy_string(t, settings.polyglot_path, TEXT_SIZE); }},
    {"polyglot_best_move", "config: invalid polyglot best move mode: %s",
     [](const char* v) { return parse_word(v, ON_OFF, &settings.polyglot_best_move); },
     [](char* t) { word_of(settings.polyglot_best_move ? 1 : 0, ON_OFF, t); }},
    {"threads", "config: invalid thread count: %s",
     [](const char* v) {
         int n;
         if (!parse_int(v, 1, MAX_THREADS, &n)) return false;
         settings.perft_threads = n;
         return true;
     },
     [](char* t) { number_text(settings.perft_threads, t); }},
    {"search_threads", "config: invalid search thread count: %s",
     [](const char* v) {
         int n;
         return parse_int(v, 1, MAX_SEARCH_THREADS, &n) && set_search_threads(n) == 0;
     },
     [](char* t) { number_text(settings.search_threads, t); }},
    {"multipv", "config: invalid multipv line count: %s",
     [](const char* v) { return parse_int(v, 1, MAX_MULTIPV, &settings.multipv); },
     [](char* t) { number_text(settings.multipv, t); }},
    // Empty or <empty> turns the tables off; the folders are checked when the path is put to use.
    {"syzygy_path", "config: invalid syzygy path: %s",
     [](const char* v) {
         // Cut short, it would name other folders.
         if (strlen(v) >= TEXT_SIZE) return false;
         copy_string(settings.syzygy_path, strcmp(v, "<empty>") ? v : "", TEXT_SIZE);
         return true;
     },
     [](char* t) { copy_string(t, settings.syzygy_path, TEXT_SIZE); }},
    {"syzygy_probe_depth", "config: invalid syzygy probe depth: %s",
     [](const char* v) { return parse_int(v, 1, 100, &settings.syzygy_probe_depth); },
     [](char* t) { number_text(settings.syzygy_probe_depth, t); }},
    {"syzygy_50_move_rule", "config: invalid syzygy 50-move rule: %s",
     [](const char* v) { return parse_word(v, ON_OFF, &settings.syzygy_50_move_rule); },
     [](char* t) { word_of(settings.syzygy_50_move_rule ? 1 : 0, ON_OFF, t); }},
    {"syzygy_probe_limit", "config: invalid syzygy probe limit: %s",
     [](const char* v) { return parse_int(v, 0, 7, &settings.syzygy_probe_limit); },
     [](char* t) { number_text(settings.syzygy_probe_limit, t); }},
    {"limit_strength", "config: invalid limit_strength mode: %s",
     [](const char* v) { return parse_word(v, ON_OFF, &settings.limit_strength); },
     [](char* t) { word_of(settings.limit_strength ? 1 : 0, ON_OFF, t); }},
    {"elo", "config: invalid elo: %s",
     [](const char* v) {
         int n;
         if (!parse_int(v, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX, &n)) return false;
         settings.elo = n;
         return true;
     },
     [](char* t) { number_text(settings.elo, t); }},
    {"strength_seed", "config: invalid strength_seed: %s",
     [](const char* v) {
         int n;
         if (!parse_int(v, 0, INT_MAX, &n)) return false;
         settings.strength_seed = uint64_t(n);
         return true;
     },
     [](char* t) { number_text(int64_t(settings.strength_seed), t); }},
};

static const ConfigKey* find_key(const char* name) {
    for (const ConfigKey& key : CONFIG_KEYS)
        if (!strcmp(name, key.name)) return &key;
    return nullptr;
}

int config_apply(const char* name, const char* value) {
    BR_ASSERT(name != nullptr);
    BR_ASSERT(value != nullptr);
    const ConfigKey* key = find_key(name);
    return key && key->apply(value) ? 0 : -1;
}

int config_value(const char* name, char* text) {
    BR_ASSERT(name != nullptr);
    BR_ASSERT(text != nullptr);
    const ConfigKey* key = find_key(name);
    if (!key) return -1;
    key->current(text);
    return 0;
}

static void apply_entry(const char* name, const char* value) {
    const ConfigKey* key = find_key(name);
    if (!key) report_error("config: invalid option: %s", name);
    else if (!key->apply(value) && key->message) report_error(key->message, value);
}

// One field being filled: the name at the start of each line, the value after an "=".
struct Field {
    char text[TEXT_SIZE];
    int length;
    bool overflowed;
};

static void clear_field(Field* field) {
    field->text[0] = '\0';
    field->length = 0;
    field->overflowed = false;
}

// Stores one character; false when the field was already over-long and reading must stop.
static bool store_char(Field* field, int c) {
    if (field->length == TEXT_SIZE - 1) {
        if (field->overflowed) return false;
        field->overflowed = true;
        report_error("Config string too long");
        return true;
    }
    field->text[field->length++] = char(c);
    field->text[field->length] = '\0';
    return true;
}

void read_config(const char* path) {
    FILE* fp = open_regular_file(path, "r");
    if (!fp) {
        // Running without a config file is normal, so it gets a plain note, not an error text.
        if (errno == ENOENT) report_error("No %s in this directory; the defaults apply", path);
        else if (errno != 0) report_sys_error("Can't open file %s", path);
        return;
    }
    Field name, value;
    clear_field(&name);
    clear_field(&value);
    Field* current = &name;
    bool quoted = false;
    int c;
    while ((c = getc(fp)) != EOF) {
        if (c == '\n') {
            // A name without "=" is applied with an empty value: the value field never
            // carries the previous entry's text over.
            if (current->length > 0) apply_entry(name.text, value.text);
            clear_field(&name);
            clear_field(&value);
            current = &name;
            quoted = false;
            continue;
        }
        if (quoted) {
            if (c == '"') quoted = false;
            else if (!store_char(current, c)) break;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') continue;
        if (c == '#') {
            // The "\n" that closes a comment still ends the entry; a "\r" only ends the comment.
            while ((c = getc(fp)) != EOF && c != '\n' && c != '\r') {}
            if (c == EOF) break;
            if (c == '\n') ungetc(c, fp);
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '=') {
            if (current->length == 0) {
                report_error("Error in config file");
                break;
            }
            current = &value;
            clear_field(&value);
        } else if (!store_char(current, c)) {
            break;
        }
    }
    // A read that fails leaves the entries read so far.
    if (ferror(fp)) report_sys_error("Can't read file %s", path);
    close_file(fp, path);
}
