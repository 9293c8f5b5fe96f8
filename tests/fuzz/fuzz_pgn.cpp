// PGN import of a file holding the input into an empty book tree in memory: the tree stays a
// balanced search tree, its new positions are the ones the import reports, and it is freed.
#include <cstdint>
#include "board/attacks.h"
#include "book/pgn.h"
#include "fuzz_support.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_scratch_dir(argc, argv);
    fuzz_quiet_stdout();
    init_attack_tables();
    init_zobrist();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_file("games.pgn", data, size);
    // No book file in the scratch folder: the import starts a new book.
    settings = default_settings;
    copy_string(settings.book_path, "book.bin", TEXT_SIZE);

    BookNode* tree = nullptr;
    PgnStats stats;
    const int added = pgn_read("games.pgn", &tree, &stats);
    FUZZ_CHECK(added >= 0);
    const std::vector<BookEntry> entries = fuzz_check_book_tree(tree, true);
    FUZZ_CHECK(size_t(added) == entries.size());

    FUZZ_CHECK(stats.used <= stats.decisive && stats.decisive <= stats.games);
    FUZZ_CHECK(stats.plies >= stats.used && stats.plies <= stats.used * LEARN_PLIES);
    // Every half-move replayed counts one game for the position it reached (until a counter is
    // full).
    long games = 0;
    bool full = false;
    for (const BookEntry& e : entries) {
        games += e.games;
        full = full || e.games == BOOK_MAX_GAMES;
    }
    FUZZ_CHECK(games == stats.plies || full);

    book_free(tree);
    book_modified = false;
    return 0;
}
