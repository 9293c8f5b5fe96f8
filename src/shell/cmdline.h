#pragma once
// The command line: the engine takes its settings from brindle.conf, so the only options are
// the two that answer and exit, and the benchmark that testing frameworks run.

enum class Launch { EXIT, ENGINE, BENCH };

// Handles the arguments after the program name. --help and --version print their text: EXIT,
// the caller exits with status 0 without starting the engine. "bench" asks for the benchmark
// run from the defaults, then the exit (BENCH). Anything else is reported on standard error
// and skipped, because a GUI may be set up to pass arguments the engine has no use for.
Launch handle_command_line(int argc, const char* const argv[]);
