#pragma once
// The console command set and the handling of one input line, which the program gives the xboard
// front end's loop (console_install).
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

// Reads and handles one line; 0 to go on, -1 to quit (also at the end of input).
int read_input(Chess* chess);
// Handles a line already read: a console command, a move in SAN or else an xboard command.
int run_command_line(Chess* chess, CommandLine* line);
// What a line with the first word `word` does to a running search in console mode.
int console_search_action(const Chess* chess, const char* word);
// Gives the three above to the main loop; once, before it runs.
void console_install();
