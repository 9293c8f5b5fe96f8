// Book file load and save: a file holding the input is loaded (the first record of each key
// counts), saved and loaded again. Both trees are balanced search trees holding the same records,
// the saved file is sorted by key with one record per node, and lookups on it find every record.
#include <cstdint>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <vector>
#include "book/book.h"
#include "fuzz_support.h"
#include "search/search.h"

namespace {

// Records as the file format defines them: little-endian key, games and wins.
std::vector<BookEntry> read_records(const uint8_t* data, size_t size) {
    std::vector<BookEntry> records;
    for (size_t at = 0; at + BOOK_RECORD_SIZE <= size; at += BOOK_RECORD_SIZE) {
        const uint8_t* r = data + at;
        uint64_t key = 0;
        for (int i = 7; i >= 0; i--) key = key << 8 | r[i];
        records.push_back({key, r[8] | r[9] << 8, r[10] | r[11] << 8});
    }
    return records;
}

std::vector<uint8_t> read_file(const char* name) {
    std::vector<uint8_t> bytes;
    FILE* fp = fopen(name, "rb");
    FUZZ_CHECK(fp != nullptr);
    for (int c; (c = getc(fp)) != EOF;) bytes.push_back(uint8_t(c));
    fclose(fp);
    return bytes;
}

bool same_entries(const std::vector<BookEntry>& a, const std::vector<BookEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].key != b[i].key || a[i].games != b[i].games || a[i].wins != b[i].wins) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_scratch_dir(argc, argv);
    fuzz_quiet_stdout();
    book_init_byte_order();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_file("in.bin", data, size);
    unlink("out.bin");

    std::map<uint64_t, BookEntry> first;
    for (const BookEntry& r : read_records(data, size)) first.emplace(r.key, r);
    std::vector<BookEntry> expected;
    for (const auto& [key, r] : first) expected.push_back(r);

    // Counters are taken as the file gives them, zero games included.
    BookNode* tree = nullptr;
    FUZZ_CHECK(book_load("in.bin", &tree) == 0);
    const std::vector<BookEntry> loaded = fuzz_check_book_tree(tree, false);
    FUZZ_CHECK(same_entries(loaded, expected));

    book_modified = true;
    if (!tree) {
        FUZZ_CHECK(book_save("out.bin", tree) == -1);
        FUZZ_CHECK(access("out.bin", F_OK) != 0);
        book_modified = false;
        return 0;
    }
    FUZZ_CHECK(book_save("out.bin", tree) == 0);
    book_modified = false;
    const std::vector<uint8_t> saved = read_file("out.bin");
    FUZZ_CHECK(saved.size() == loaded.size() * BOOK_RECORD_SIZE);
    FUZZ_CHECK(same_entries(read_records(saved.data(), saved.size()), loaded));

    BookNode* again = nullptr;
    FUZZ_CHECK(book_load("out.bin", &again) == 0);
    FUZZ_CHECK(same_entries(fuzz_check_book_tree(again, false), loaded));

    // The disk mode's binary search finds every record of the sorted file and nothing else.
    FILE* fp = fopen("out.bin", "rb");
    FUZZ_CHECK(fp != nullptr);
    const long npos = book_npos(fp);
    FUZZ_CHECK(npos == long(loaded.size()));
    for (const BookEntry& e : loaded) {
        FUZZ_CHECK(book_search_file(fp, e.key, npos) == book_score(e.games, e.wins));
        if (!book_find(tree, e.key + 1)) FUZZ_CHECK(book_search_file(fp, e.key + 1, npos) == VAL_NONE);
    }
    fclose(fp);

    book_free(tree);
    book_free(again);
    return 0;
}
