#pragma once
// The console's long jobs (PGN import, perft, benchmark, test positions): their argument checks
// and messages, on top of the plain functions of the book and diag modules.
#include "shell/chess.h"

void cmd_readpgn(Chess* chess, const char* param);
void cmd_readpgnlist(Chess* chess, const char* param);
void cmd_perft(Chess* chess, const char* param, bool divide);
// param is the word cursor after the command word.
void cmd_bench(const Chess* caller, char** param);
void cmd_testpos(const Chess* caller, char** param);
void cmd_testsuite(const Chess* caller, char** param);
// The benchmark whose node count is the search's signature, whatever the settings: one thread,
// a freshly cleared table of the default size, no bitbases (the search never asks the book).
// Its report ends with "N nodes M nps", N main and quiescence nodes together: testing frameworks
// read that last line. The table of the size in force comes back afterwards, empty, and so do
// the bitbases. False when it was cancelled.
bool run_default_benchmark(const Chess* caller);
// brindle bench: that benchmark from the defaults alone, with no start-up report, nothing read
// from the working directory or the input and nothing written there.
void bench_from_command_line(Chess* chess);
