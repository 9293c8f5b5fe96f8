#pragma once
// The UCI protocol front end: its command table and loop, the position with its history, the
// search driven by go with its info lines and bestmove.
#include "shell/chess.h"

// The console's uci command: the engine speaks UCI from now on. Prints the handshake and runs
// the UCI loop until quit or the end of input; returns -1 then.
int uci_start(Chess* chess);

// What a command line asks of the code that runs it.
enum UciResult {
    UCI_GO_ON = 0,   // nothing more
    UCI_STOP,        // a search or a held bestmove must end (stop, or a go that waits for it)
    UCI_PONDER_HIT,  // the opponent played the move pondered on
    UCI_QUIT,
};

struct UciSession;

// One row of the UCI command table; what it does while a search runs is the row's own column.
struct UciCommand {
    const char* name;
    int (*run)(UciSession* s, char* args);  // a UciResult
    int while_searching;
};
extern const UciCommand uci_commands[];
extern const int UCI_COMMAND_COUNT;

// Runs one UCI line (text as read; it is copied before it is split); for a harness, and for the
// loop itself.
int uci_command(Chess* chess, const char* text);
