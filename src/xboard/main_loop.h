#pragma once
// The main loop: the engine's own moves and, between them, one input line at a time.
#include "shell/chess.h"
#include "shell/lines.h"

// Runs until a line asks to quit or the input ends; returns that non-zero result.
int main_loop(Chess* chess);

// The console's own commands, and the switch to UCI, belong to the program above the front ends.
// It gives the loop these before the loop runs: the handling of one input line and of the lines
// typed during a search.
struct ConsoleHooks {
    // Reads and handles one line; 0 to go on, -1 to quit (also at the end of input).
    int (*read_input)(Chess* chess);
    // Handles a line already read: a console command, a move in SAN or else an xboard command.
    int (*run_command_line)(Chess* chess, CommandLine* line);
    // What a line with the first word `word` does to a running search in console mode.
    int (*search_action)(const Chess* chess, const char* word);
};
void set_console_hooks(const ConsoleHooks* hooks);
const ConsoleHooks* console_hooks();
