#pragma once
// Reading input lines and the console command set.
#include "shell/chess.h"

// The line most recently read from standard input (shared with polling during a search) and
// the number of lines polling read that are not handled yet.
extern char input_line[TEXT_SIZE];
extern int pending_input;

enum ConsoleCommandId {
    CMD_XBOARD, CMD_QUIT, CMD_DEBUG, CMD_PRINTBOARD, CMD_PRINTEVAL, CMD_PRINTMAT, CMD_PRINTKEY,
    CMD_PRINTMOVES, CMD_TESTSEE, CMD_PERFT, CMD_DIVIDE, CMD_READPGNLIST, CMD_READPGN, CMD_BENCH,
    CMD_TESTPOS, CMD_TESTSUITE, CMD_HELP, CMD_UCI
};

struct ConsoleCommand {
    int id;
    const char* name;
    int action;  // what polling does with the command during a search
};

constexpr int CONSOLE_COMMAND_COUNT = 18;
extern const ConsoleCommand console_commands[CONSOLE_COMMAND_COUNT];

// Reads and handles one line; 0 to go on, -1 to quit (also at the end of input).
int read_input(Chess* chess);
// The console table entry named by the first word of input_line, or null.
// The first word of input_line, split off in the caller's TEXT_SIZE buffer; null for none.
const char* input_first_word(char* line);
const ConsoleCommand* find_command();
// True when the console reads the first word of input_line as a move in SAN: it names no command
// of either table and is no coordinate move (e2e4 has both shapes), but has the shape of SAN.
bool input_is_san_move();
// Splits words in place; a null text continues at *cursor.
char* next_word(char* text, const char* delimiters, char** cursor);

// Our own line reader on standard input, its only reader: the main loop, polling during a
// search and the quit check of long commands all go through it. Lines read ahead without
// waiting are queued in order for input_read_line.
constexpr int INPUT_END = -2;
// A UCI line may carry a whole game: position with a move list of the full history.
constexpr int LONG_LINE_SIZE = 32768;
// The next line with fgetline's rules, queued or else read (which waits): the length, -1 for a
// dropped line (too long, or cut by the end of input), INPUT_END once the input has ended.
// `size` is TEXT_SIZE, or LONG_LINE_SIZE after input_use_long_lines.
int input_read_line(char* line, int size);
// Takes in without waiting what has come; true when a line (or the end of input) is there.
bool input_line_waiting();
// From now on lines of up to LONG_LINE_SIZE - 2 characters are read (UCI mode); a shorter
// limit stays for the console and xboard until input_reset.
void input_use_long_lines();
// For long commands, from time to time: takes in without waiting what has come and tells
// whether one of the lines waiting is quit.
bool input_poll_quit();
// True while a long console command runs (perft, an import, bench, a test suite).
bool input_in_job();
// Forgets buffered input, the end of input and any pending line, as at program start: for a
// harness that runs the interpreter on one standard input after another.
void input_reset();
