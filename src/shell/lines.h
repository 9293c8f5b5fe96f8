#pragma once
// Input lines: the one reader of standard input with its queue of lines read ahead, the line a
// search left pending, and the split of a line into its command word and the rest.
#include <string>
#include "core/util.h"

struct Chess;

// What a command read during a search does to it: run at once, or left pending while the
// search stops and plays its move, or stops it without a move.
enum Action { ACTION_IMMEDIATE = 1, ACTION_MOVE_NOW = 2, ACTION_CANCEL = 3, ACTION_NONE = 4 };

// The line most recently read from standard input and the number of lines polling read during
// a search that are not handled yet (the pending line).
extern char input_line[TEXT_SIZE];
extern int pending_input;

// Our own line reader on standard input, its only reader: the main loop, polling during a
// search and the quit check of long commands all go through it. Lines read ahead without
// waiting are queued in order for input_read_line.
constexpr int INPUT_END = -2;
// A UCI line may carry a whole game: position with a move list of the full history, which has
// no length limit of its own. It is read whole up to this size (three million half-moves, far
// beyond any game), so that an endless line cannot take all memory; the buffers grow only as far
// as the lines need.
constexpr int LONG_LINE_SIZE = 16 * 1024 * 1024;
// The next line with fgetline's rules, queued or else read (which waits): the length, -1 for a
// dropped line (too long, or cut by the end of input), INPUT_END once the input has ended or
// standard output has gone (output_closed), which drops the lines read ahead.
// Before input_use_long_lines, lines of TEXT_SIZE.
int input_read_line(char* line, int size);
// The same for the lines of up to LONG_LINE_SIZE - 2 characters of UCI mode. A dropped line
// leaves its first characters in `line`.
int input_read_long_line(std::string* line);
// Takes in without waiting what has come; true when a line (or the end of input) is there.
bool input_line_waiting();
// From now on lines of up to LONG_LINE_SIZE - 2 characters are read (UCI mode), with
// input_read_long_line; the shorter limit of the console and xboard comes back with input_reset.
void input_use_long_lines();
// For long commands, from time to time: takes in without waiting what has come and tells
// whether one of the lines waiting is quit, or standard output has gone.
bool input_poll_quit();
// True while a long console command runs (perft, an import, bench, a test suite).
bool input_in_job();
void input_set_job(bool on);
// While a search runs, a listener thread of its own reads standard input as it comes and
// passes each whole line at the head of the input (every line before it taken and run) to
// `answer`, which prints its reply in one write and returns true, or returns false to leave
// it, and what follows, to the search's polls. False when no thread could be started.
bool input_listen_start(bool (*answer)(const char* line));
// Starts the listener's thread asleep, ahead of the first search (which starts it otherwise):
// a thread that has never run may wait long for its first turn among busy search threads.
bool input_listener_init();
void input_listen_stop();
// False only when the listener runs and has left nothing unread: no line can be waiting then,
// and the lock need not be taken to find that out.
bool input_maybe_waiting();
// Keeps the listener waiting while it lasts: a line taken from the input runs under it, so
// that no answer overtakes it or cuts into its output.
class InputHold {
public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
};
// Forgets buffered input, the end of input and any pending line, as at program start: for a
// harness that runs the interpreter on one standard input after another.
void input_reset();

// One command line, split once: handlers read the word and take their arguments from `rest`
// with next_word. It points into itself, so it is never copied.
struct CommandLine {
    char text[TEXT_SIZE];   // the line as it came
    char split[TEXT_SIZE];  // a copy, cut after the word
    char* word;             // the first word; null for a line of blanks
    char* rest;             // the text after the word
};
void split_command_line(CommandLine* line, const char* text);
// The next line to run: the pending one, else one read after the console prompt (which gives
// the side to move and the move number). 1 when `line` holds a command, 0 for an empty, blank
// or dropped line, INPUT_END at the end of input.
int next_command_line(const Chess* chess, CommandLine* line);
