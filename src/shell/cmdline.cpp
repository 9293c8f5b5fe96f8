/*
 * Turns the program arguments into one Launch value for the caller. The scan runs from left to
 * right: --help or --version ends it at once, while bench only records its choice and lets the
 * scan go on. An argument that matches none of the three is reported on standard error and leaves
 * the choice as it was.
 */
#include "shell/cmdline.h"

#include <cstdio>
#include <cstring>
#include "shell/chess.h"
#include "shell/records.h"

static void print_usage() {
    printf("Usage: brindle [--help | --version | bench]\n"
           "\n"
           "%s %s, a chess engine for standard chess and Chess960.\n"
           "\n"
           "It reads its files from the working directory: brindle.conf (settings) and\n"
           "book.bin (opening book), and writes book.bin, errlog.txt, %s and\n"
           "games.pgn there. Start it in the directory that holds them.\n"
           "\n"
           "It speaks three protocols on standard input and output: the console, for a\n"
           "person at a terminal (type \"help\" at its prompt), the xboard protocol\n"
           "(version 2), which graphical interfaces select by sending \"xboard\", and\n"
           "UCI, which they select by sending \"uci\".\n"
           "\n"
           "  --help     print this text and exit\n"
           "  --version  print the version and exit\n"
           "  bench      run the benchmark with the default settings (brindle.conf is not\n"
           "             read), print its node count and speed, and exit\n"
           "\n"
           "Other arguments are ignored. The manual: man 6 brindle\n",
           ENGINE_NAME, ENGINE_VERSION, GAME_LOG_FILE);
}

// One line whatever the argument holds: control characters become '?', and it is cut at the
// length of the engine's text buffers.
static void report_unknown_argument(const char* arg) {
    fputs("Ignoring unknown argument: ", stderr);
    for (int i = 0; arg[i] && i < TEXT_SIZE - 1; i++) {
        // Taken as unsigned, so that bytes from 128 up, such as those of a UTF-8 file name, are
        // printed as they are. With a signed char they would be negative, pass the test for c < 32
        // and come out as '?'.
        unsigned char c = static_cast<unsigned char>(arg[i]);
        fputc(c < 32 || c == 127 ? '?' : c, stderr);
    }
    fputc('\n', stderr);
}

Launch handle_command_line(int argc, const char* const argv[]) {
    Launch launch = Launch::ENGINE;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help")) {
            print_usage();
            return Launch::EXIT;
        }
        if (!strcmp(argv[i], "--version")) {
            printf("%s %s\n", ENGINE_NAME, ENGINE_VERSION);
            return Launch::EXIT;
        }
        if (!strcmp(argv[i], "bench")) {
            // No return here, so later arguments still count: "bench --version" prints the version
            // and exits without a benchmark.
            launch = Launch::BENCH;
            continue;
        }
        report_unknown_argument(argv[i]);
    }
    return launch;
}
