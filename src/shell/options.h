#pragma once
// The settings a graphical interface may change while the engine runs: one table, read by every
// protocol front end, which only writes and parses its own option syntax.
#include "shell/chess.h"

enum OptionType { OPTION_CHECK, OPTION_SPIN, OPTION_COMBO, OPTION_BUTTON, OPTION_FILE, OPTION_PATH };

// Work a change leaves for when no search runs.
enum OptionWork {
    WORK_NONE = 0, WORK_CLEAR_HASH = 1, WORK_RELOAD_BOOK = 2, WORK_RELOAD_EGBB = 4, WORK_OPEN_POLYGLOT = 8,
    WORK_RELOAD_SYZYGY = 16
};

constexpr int OPTION_MAX_CHOICES = 5;

struct EngineOption {
    const char* name;        // as the interface shows it
    int type;
    const char* config_key;  // the brindle.conf key whose rules check and apply a value; null for the button
    int min, max;            // spin range
    const char* choices[OPTION_MAX_CHOICES];  // combo: the key's words, in the order shown
    int work;                // done once no search runs, after a change (the button: every time)
    bool held;               // the running search reads the setting: the change itself waits too
};

enum OptionIndex {
    OPT_BOOK_MODE, OPT_BOOK_LEARNING, OPT_LOG_FILE, OPT_EGBB_LOAD_TYPE, OPT_EGBB_FIVE_MEN,
    OPT_EGBB_CACHE, OPT_PERFT_THREADS, OPT_SEARCH_THREADS, OPT_MULTIPV, OPT_CLEAR_HASH, OPT_BOOK_FILE,
    OPT_BOOK_BEST_MOVE, OPT_SYZYGY_PATH, OPT_SYZYGY_PROBE_DEPTH, OPT_SYZYGY_50_MOVE_RULE, OPT_SYZYGY_PROBE_LIMIT,
    OPT_LIMIT_STRENGTH, OPT_ELO
};
constexpr int ENGINE_OPTION_COUNT = OPT_ELO + 1;
extern const EngineOption engine_options[ENGINE_OPTION_COUNT];

// Whether this build offers the option (the Syzygy ones need the probing library).
bool option_offered(const EngineOption* opt);
// The option of that exact name, or null (also for one this build does not offer).
const EngineOption* find_option(const char* name);
// The value in force (or waiting to be): check 0 or 1; spin the number, clamped to the range;
// combo the index of the word; button, file and path 0.
int option_current(const EngineOption* opt);
// A file or path option's value in force (or waiting to be), empty for none, into `text` (TEXT_SIZE).
void option_text(const EngineOption* opt, char* text);
// Sets an option from a value in its key's words (check "on" or "off", spin a number, combo a
// word, file or path any text, empty or <empty> for none; the button takes none, null): 0, or -1
// for a value the option does not take, which changes nothing.
int option_set(const EngineOption* opt, const char* value);
// Applies the held changes and does the work that changes left; the main loop and the analyze
// loop call it whenever a search has returned or a line has been handled.
void option_run_pending(Chess* chess);
// Whether held changes or work wait for option_run_pending.
bool option_work_waiting();
