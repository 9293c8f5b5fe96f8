/*
 * Brings the engine's resources up, swaps them while it runs and takes them down again. startup
 * fills a Chess with defaults, builds the shared tables and the hash, then opens the opening
 * books, bitbases and Syzygy tables that the global settings name; shutdown_engine saves the book
 * and releases it all. The start_ and reload_ functions read those settings and sometimes change
 * them, so a choice made in one call carries over to the next. new_game puts a position on the
 * board and resets what belongs to a single game.
 */
#include "shell/chess.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include "board/attacks.h"
#include "board/movegen.h"
#include "book/book.h"
#include "book/polyglot.h"
#include "core/settings.h"
#include "egbb/egbb.h"
#include "eval/eval.h"
#include "notation/notation.h"
#include "search/hash.h"
#include "search/threads.h"
#include "shell/game.h"
#include "shell/records.h"
#include "syzygy/syzygy.h"

static const int DEBUG_LEVEL = 1;

// Drops the book pointer without freeing it, so a book already loaded must be freed first. The
// board is not touched: new_game sets it up from a FEN.
void chess_init(Chess* chess) {
    BR_ASSERT(chess != NULL);
    clear_search_data(&chess->search.sd);
    chess->search.limits = unlimited_search(64);
    // Deaf and silent until a front end gives it hooks.
    chess->search.hooks = SearchHooks{};
    chess->engine_color = COLOR_NONE;
    chess->max_depth = 64;
    chess->book = nullptr;
    chess->protocol = PROTO_CONSOLE;
    chess->time_per_tc = 0;
    chess->clock_deadline = 0;
    chess->time_increment = 0;
    chess->moves_per_tc = 0;
    chess->opponent_name[0] = '\0';
    chess->in_book = 0;
    chess->debug = 0;
    chess->game_over = 0;
    chess->result_line[0] = '\0';
    chess->position_refused = 0;
    chess->game_learned = 0;
    chess->post = 0;
    chess->analyze = 0;
    chess->ponder = 0;
}

// Expects chess->book to be null or already freed, since a load writes a new tree there. The path
// goes back to book.bin on each call, reloads included.
void start_book(Chess* chess) {
    copy_string(settings.book_path, "book.bin", TEXT_SIZE);
    switch (settings.book_mode) {
    case BOOK_MEM:
        printf("Using \"book in memory\" book mode\n");
        if (regular_file_exists(settings.book_path)) {
            printf("Loading opening book to memory...\n");
            book_load(settings.book_path, &chess->book);
        } else {
            // The mode stays BOOK_MEM here, so learning can still be active with no book file on
            // disk.
            printf("No opening book was found\n");
        }
        break;
    case BOOK_DISK:
        printf("Using \"book on disk\" book mode\n");
        if (!regular_file_exists(settings.book_path)) {
            printf("No opening book was found\n");
            // Changed before check_book_learning below, which therefore sees the mode really in
            // force; a later reload_book finds the book off as well.
            settings.book_mode = BOOK_OFF;
        } else {
            book_check_file(settings.book_path);  // lookups need our sorted records
        }
        break;
    default:
        printf("Opening book is disabled\n");
        break;
    }
    check_book_learning();
}

// The choice stays as the user made it, so that learning comes back with the book in memory.
void check_book_learning() {
    if (settings.learn && settings.book_mode != BOOK_MEM) report_error("Can't use learning in this book mode");
    printf(book_learning_active() ? "Book learning ON\n" : "Book learning OFF\n");
}

void reload_book(Chess* chess) {
    // What learning or an import added goes to the file before the tree goes.
    book_save(settings.book_path, chess->book);
    book_free(chess->book);
    chess->book = nullptr;
    // The changes it stood for went with the old tree.
    book_modified = false;
    start_book(chess);
}

// A line of the engine's own report; a UCI interface reads it as an info string.
static void report_line(const Chess* chess, const char* text) {
    printf(chess->protocol == PROTO_UCI ? "info string %s\n" : "%s\n", text);
}

void start_polyglot(const Chess* chess) {
    BR_ASSERT(chess != nullptr);
    if (polyglot_open(settings.polyglot_path) != 0) return;
    // The 64 spare bytes hold the words around the path, 31 characters, and a count of up to 20
    // with its sign; snprintf cuts anything longer.
    char text[TEXT_SIZE + 64];
    snprintf(text, sizeof text, "Using Polyglot book %s (%lld entries)", settings.polyglot_path,
             (long long)polyglot_records());
    report_line(chess, text);
}

void report_bitbases(const Chess* chess) {
    BR_ASSERT(chess != nullptr);
    if (!egbb_loaded) {
        report_line(chess, "Endgame bitbases disabled");
        return;
    }
    report_line(chess, settings.egbb_max_men >= 5 ? "5-men egbbs enabled (if available)" : "5-men egbbs disabled");
    switch (settings.egbb_load_type) {
    case EGBB_4MEN: report_line(chess, "Egbb load type: 4-men"); break;
    case EGBB_5MEN: report_line(chess, "Egbb load type: 5-men"); break;
    case EGBB_SMART: report_line(chess, "Egbb load type: smart"); break;
    case EGBB_NONE: report_line(chess, "Egbb load type: none"); break;
    default: report_error("Invalid egbb load type"); break;
    }
}

void start_bitbases(const Chess* chess) {
    // The result of the load is not read here: the report goes by egbb_loaded, and also runs when
    // nothing was loaded.
    if (settings.egbb_load_type != EGBB_OFF && settings.egbb_path[0])
        egbb_load(settings.egbb_path, settings.egbb_cache_size, settings.egbb_load_type);
    report_bitbases(chess);
}

void reload_bitbases(const Chess* chess) {
    // With no path set, this leaves before the unload, so tables already in memory stay in use.
    if (!settings.egbb_path[0]) return;
    egbb_unload();
    start_bitbases(chess);
}

int load_bitbases_at(const char* path) {
    BR_ASSERT(path != nullptr && path[0]);
    // Asking for a folder turns the bitbases on: EGBB_OFF becomes 4-men, and the setting keeps
    // that value for later reloads.
    if (settings.egbb_load_type == EGBB_OFF) settings.egbb_load_type = EGBB_4MEN;
    copy_folder_path(settings.egbb_path, path);
    return egbb_load(settings.egbb_path, settings.egbb_cache_size, settings.egbb_load_type);
}

int start_syzygy(const Chess* chess, bool announce) {
    BR_ASSERT(chess != nullptr);
    if (!syzygy_built()) {
        if (settings.syzygy_path[0]) report_line(chess, "This build cannot probe Syzygy tables");
        return -1;
    }
    char line[SYZYGY_LINE_SIZE];
    const int r = syzygy_set_path(settings.syzygy_path, line);
    // A quiet call still shows the line when r is 0 or less. With r = 0 the line is printed, yet
    // the function returns 0, as -1 is kept for negative results and builds without Syzygy.
    if (line[0] && (announce || r <= 0)) report_line(chess, line);
    return r < 0 ? -1 : 0;
}

void init_engine_tables() {
    book_init_byte_order();
    init_attack_tables();
    init_eval();
    init_zobrist();
}

void startup(Chess* chess) {
    BR_ASSERT(chess != nullptr);
    printf("%s %s\n\n", ENGINE_NAME, ENGINE_VERSION);
    printf("Build date: %s\n", __DATE__);
    printf("Debugging level: %d\n", DEBUG_LEVEL);
    printf("Optimized for %d-bit\n", int(sizeof(void*) * 8));
    printf("\nInitializing...\n");

    chess_init(chess);
    // Must follow chess_init, which sets the increment to 0.
    chess->time_increment = 2000;

    // Comes before the books are opened, because it also sets up the byte order for them.
    init_engine_tables();
    hash_init();
    // Writing every slot makes the pages real before start-up reports the size.
    hash_clear();

    // A positive setting is kept; otherwise the number of online CPUs is stored in it, or 1 when
    // sysconf fails and returns -1.
    if (settings.perft_threads > 0) {
        printf("Using %d threads (for perft)\n", settings.perft_threads);
    } else {
        long cpus = sysconf(_SC_NPROCESSORS_ONLN);
        if (cpus >= 1) {
            printf("Found %ld CPUs\n", cpus);
            settings.perft_threads = int(cpus);
        } else {
            report_error("Can't detect CPU count, assuming 1\n");
            settings.perft_threads = 1;
        }
    }

    start_book(chess);
    if (settings.polyglot_path[0]) start_polyglot(chess);
    start_bitbases(chess);
    if (settings.syzygy_path[0]) start_syzygy(chess, true);

    // Counts 24 bytes an entry and rounds down to whole megabytes: 4194304 entries give 96 MB.
    printf("Hash table size: %" PRIu64 " MB\n", settings.hash_entries * 24 / 1048576);
    printf("...Done\n\n");
    printf("Type \"help\" to display a list of commands\n");
}

int new_game(Chess* chess, const char* fen, int color) {
    BR_ASSERT(chess != nullptr);
    BR_ASSERT(fen != NULL);
    // A refused FEN returns here, before the engine's colour and the flags of the current game are
    // changed.
    if (fen_to_board(&chess->board, fen, chess->chess960 != 0) != 0) {
        printf("Invalid FEN string: %s\n", fen);
        return -1;
    }
    chess->engine_color = color;
    chess->position_refused = 0;
    reopen_game(chess);
    chess->in_book = 0;
    chess->game_learned = 0;
    // A log that does not exist is the normal case and passes silently; another failure is
    // reported, but the game starts all the same.
    if (unlink(GAME_LOG_FILE) != 0 && errno != ENOENT) report_sys_error("Can't delete file %s", GAME_LOG_FILE);
    return 0;
}

void shutdown_engine(Chess* chess) {
    BR_ASSERT(chess != nullptr);
    // Saved before the tree is freed, and only in memory mode.
    if (settings.book_mode == BOOK_MEM) book_save(settings.book_path, chess->book);
    book_free(chess->book);
    chess->book = nullptr;
    polyglot_close();
    egbb_unload();
    syzygy_free();
    // Joins the helper threads before hash_free, since they share the hash table.
    search_threads_free();
    hash_free();
    free_eval();
    log_event("Brindle exited at ");
}
