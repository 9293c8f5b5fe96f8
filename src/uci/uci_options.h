#pragma once
// The options a UCI interface shows: the shared engine options under their own names, and the
// settings only UCI has.
#include "shell/chess.h"

// The settings that exist only while the engine speaks UCI.
struct UciSettings {
    int move_overhead;  // ms kept back on the clock, and taken off a movetime
    bool own_book;      // off: no book move; on: the configured book mode
    bool ponder;        // the interface lets the engine think on the opponent's time
    bool analyse_mode;  // the interface analyses: no book move
    bool chess960;      // positions are Chess960 ones: castling as the king taking its rook
};
extern UciSettings uci_settings;

// The UCI settings as the engine starts in UCI mode (OwnBook from the configured book mode).
void uci_options_init();
// One "option name ..." line per option, each with the value in force as its default.
void print_uci_options();
// setoption: the text after the command word ("name N [value V]"), split in place. An unknown
// name or a value the option does not take is answered with an info string and changes nothing.
// The table size and the bitbase folder, which a running search uses, wait for
// uci_options_run_pending, as do the shared options' held changes.
void uci_setoption(char* args);
// Applies what waited for the search and does the work the options left (clearing the table,
// reloading the bitbases); after every command and every search.
void uci_options_run_pending(Chess* chess);
// Whether anything waits for uci_options_run_pending.
bool uci_options_waiting();
