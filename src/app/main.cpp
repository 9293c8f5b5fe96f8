#include <cstdio>
#include "board/board.h"
#include "core/settings.h"
#include "shell/console_jobs.h"
#include "notation/notation.h"
#include "shell/chess.h"
#include "shell/cmdline.h"
#include "shell/config.h"
#include "shell/output.h"
#include "app/console.h"
#include "xboard/main_loop.h"

// A transposition table too large for the machine is a recoverable failure (it is retried
// smaller), so the sanitizer's allocator must return null instead of stopping the run.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

// Large (two boards with their record stacks): static storage, one for the whole run.
static Chess chess;

int main(int argc, char* argv[]) {
    output_init();
    const Launch launch = handle_command_line(argc, argv);
    if (launch == Launch::EXIT) return 0;
    // Testing frameworks compare its count with the one they know: nothing configured may
    // change it, and it is run in folders that are not the engine's.
    if (launch == Launch::BENCH) {
        bench_from_command_line(&chess);
        return 0;
    }
    read_config("brindle.conf");
    log_event("Brindle started at ");
    startup(&chess);
    new_game(&chess, INITIAL_FEN, BLACK);
    console_install();
    main_loop(&chess);
    shutdown_engine(&chess);
    return 0;
}
