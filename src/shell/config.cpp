#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include "search/hash.h"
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

// Base-10 number with the usual leading sign; anything outside int range counts as invalid.
static bool parse_int(const char* text, long long min_value, long long max_value, int* out) {
    errno = 0;
    long long value = strtoll(text, nullptr, 10);
    if (errno == ERANGE || value < min_value || value > max_value) return false;
    *out = int(value);
    return true;
}

// on/off switch; anything else (including "On") is rejected.
static bool parse_on_off(const char* text, int on_value, int off_value, int* out) {
    if (!strcmp(text, "on")) *out = on_value;
    else if (!strcmp(text, "off")) *out = off_value;
    else return false;
    return true;
}

static void apply_entry(const char* name, const char* value) {
    int n;
    if (!strcmp(name, "hash")) {
        if (parse_int(value, 1, INT_MAX, &n)) hash_set_size(n);
        else report_error("config: invalid hash size: %s", value);
    } else if (!strcmp(name, "egbb_5men")) {
        if (parse_on_off(value, 5, 4, &n)) settings.egbb_max_men = n;
        else report_error("config: invalid egbb_5men type: %s", value);
    } else if (!strcmp(name, "egbb_load_type")) {
        static const struct { const char* word; int type; } types[] = {
            {"4men", EGBB_4MEN}, {"5men", EGBB_5MEN}, {"smart", EGBB_SMART}, {"none", EGBB_NONE}, {"off", EGBB_OFF}};
        for (const auto& t : types) {
            if (!strcmp(value, t.word)) {
                settings.egbb_load_type = t.type;
                return;
            }
        }
        report_error("config: invalid egbb load type: %s", value);
    } else if (!strcmp(name, "egbb_cache")) {
        // The library takes the byte count as a signed 32-bit value.
        if (parse_int(value, 1, 2047, &n)) settings.egbb_cache_size = int64_t(n) * 1048576;
        else report_error("config: invalid egbb size: %s", value);
    } else if (!strcmp(name, "bookmode")) {
        if (!strcmp(value, "off")) settings.book_mode = BOOK_OFF;
        else if (!strcmp(value, "mem")) settings.book_mode = BOOK_MEM;
        else if (!strcmp(value, "disk")) settings.book_mode = BOOK_DISK;
        else report_error("config: invalid book mode: %s", value);
    } else if (!strcmp(name, "egbb_path")) {
        if (!value[0]) return;
        copy_string(settings.egbb_path, value, TEXT_SIZE);
        if (settings.egbb_path[strlen(settings.egbb_path) - 1] != '/')
            append_string(settings.egbb_path, "/", TEXT_SIZE);
    } else if (!strcmp(name, "learn")) {
        if (parse_on_off(value, 1, 0, &n)) settings.learn = n;
        else report_error("config: invalid learning mode: %s", value);
    } else if (!strcmp(name, "logfile")) {
        if (parse_on_off(value, 1, 0, &n)) settings.logfile = n;
        else report_error("config: invalid logfile mode: %s", value);
    } else if (!strcmp(name, "threads")) {
        if (parse_int(value, 1, MAX_THREADS, &n)) settings.threads = n;
        else report_error("config: invalid thread count: %s", value);
    } else {
        report_error("config: invalid option: %s", name);
    }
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
