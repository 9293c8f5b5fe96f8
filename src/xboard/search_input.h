#pragma once
// What the console and xboard modes do with a line that arrives while the engine thinks.
#include "search/limits.h"
#include "shell/chess.h"
#include "shell/lines.h"

// Reads the waiting line into input_line and acts on it: runs it at once (ACTION_IMMEDIATE),
// or leaves it pending for after the search (ACTION_MOVE_NOW, ACTION_CANCEL); ACTION_NONE when
// no line came. The end of input cancels the search, so that the caller meets it and stops,
// except in a long console command, which runs to its end.
int handle_search_input(Chess* chess);
// Its first half: reads the waiting line into input_line and `line`, leaves it pending and
// returns its action. When no line came nothing is pending and line->word is null.
int read_search_line(Chess* chess, CommandLine* line);
// Runs the line read_search_line left pending, as read_input would take it.
void run_pending_line(Chess* chess, CommandLine* line);
// What a line with the first word `word` does to a running search, by the xboard table (the
// console's: console_search_action).
int xboard_search_action(const Chess* chess, const char* word);
// The search's input hook in console and xboard mode; `chess` is the Chess that searches.
int console_xboard_poll(void* chess, SearchLimits* limits);
