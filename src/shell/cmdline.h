#pragma once
// The command line: the engine takes its settings from brindle.conf, so the only options are
// the two that answer and exit.

// Handles the arguments after the program name. --help and --version print their text and
// return false: the caller exits with status 0 without starting the engine. Anything else is
// reported on standard error and skipped, because a GUI may be set up to pass arguments the
// engine has no use for; then it returns true.
bool handle_command_line(int argc, const char* const argv[]);
