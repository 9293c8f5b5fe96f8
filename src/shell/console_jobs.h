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
// The benchmark on one thread, then "Bench: N nodes M nps": the last line is what testing
// frameworks read.
void run_benchmark_once(const Chess* caller);
