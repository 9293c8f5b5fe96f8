#pragma once
// The console command set and the handling of one input line (with console_search_action, what
// the xboard front end declares in xboard/main_loop.h for the program to give it).
#include "shell/chess.h"
#include "shell/lines.h"
#include "xboard/main_loop.h"

// Runs a command: 0 to go on, -1 to quit.
using CommandHandler = int (*)(Chess* chess, CommandLine* line);

struct ConsoleCommand {
    const char* name;
    int action;          // what polling does with the command during a search
    bool long_job;       // runs long: lines typed behind it wait, except quit, which stops it
    CommandHandler run;
    const char* help;    // its line of the help text after the name; null for none
};

constexpr int CONSOLE_COMMAND_COUNT = 18;
extern const ConsoleCommand console_commands[CONSOLE_COMMAND_COUNT];

// The console table entry named `word`, or null (also for no word).
const ConsoleCommand* find_command(const char* word);
// True when the console reads `word` as a move in SAN: it names no command of either table and
// is no coordinate move (e2e4 has both shapes), but has the shape of SAN.
bool input_is_san_move(const char* word);
