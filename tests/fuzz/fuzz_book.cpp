// Book file load and save: a file holding the input is loaded (the first record of each key
// counts) and a game more learned for every position. Another program's file is never written;
// ours is saved in place with the learning added, sorted by key, and lookups on it find every
// record. What earlier saves or others left under the save's own names is cleared away.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "board/move.h"
#include "book/book.h"
#include "fuzz_support.h"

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

bool is_regular(const char* name) {
    struct stat st;
    return lstat(name, &st) == 0 && S_ISREG(st.st_mode);
}

// What a killed save or another program may have left under the save's own names: a copy under
// the temporary prefix, and something other than a lock file under the lock's name.
std::string plant_leftovers(const uint8_t* data, size_t size) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string leftover = ".in.bin.tmp-";
    for (size_t i = 0; i < 6; i++) leftover += alphabet[(i < size ? data[i] : i) % 62];
    fuzz_write_file(leftover.c_str(), data, size);
    if (unlink("in.bin.lock") != 0) rmdir("in.bin.lock");
    switch (size % 5) {
    case 0: break;
    case 1: FUZZ_CHECK(symlink("nowhere", "in.bin.lock") == 0); break;
    case 2: FUZZ_CHECK(symlink("keep.txt", "in.bin.lock") == 0); break;
    case 3: FUZZ_CHECK(mkdir("in.bin.lock", 0755) == 0); break;
    default: FUZZ_CHECK(mkfifo("in.bin.lock", 0644) == 0); break;
    }
    return leftover;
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
    // A file a planted link names and a user's backup: the saves leave both alone.
    fuzz_write_file("keep.txt", "keep", 4);
    fuzz_write_file("in.bin.backup", "keep", 4);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_file("in.bin", data, size);
    book_foreign_file[0] = '\0';

    const std::vector<BookEntry> records = read_records(data, size);
    std::map<uint64_t, BookEntry> first;
    for (const BookEntry& r : records) first.emplace(r.key, r);
    std::vector<BookEntry> expected;
    for (const auto& [key, r] : first) expected.push_back(r);
    bool ours = size % BOOK_RECORD_SIZE == 0;
    for (size_t i = 1; i < records.size(); i++) ours = ours && records[i - 1].key < records[i].key;

    // Counters are taken as the file gives them, zero games included.
    BookNode* tree = nullptr;
    FUZZ_CHECK(book_load("in.bin", &tree) == 0);
    const std::vector<BookEntry> loaded = fuzz_check_book_tree(tree, false);
    FUZZ_CHECK(same_entries(loaded, expected));

    // Nothing learned: nothing to write.
    book_modified = false;
    FUZZ_CHECK(book_save("in.bin", tree) == (tree ? 0 : -1));
    FUZZ_CHECK(fuzz_read_file("in.bin") == std::vector<uint8_t>(data, data + size));

    // One game more for every position, won when the key is odd, and one new position: the save
    // adds them to the file, a full record staying as it is and wins never above games.
    uint64_t fresh = 0;
    while (first.count(fresh)) fresh++;
    std::map<uint64_t, BookEntry> after = first;
    for (auto& [key, r] : after) {
        book_add(key, key & 1 ? 2 : 0, &tree);
        if (r.games < BOOK_MAX_GAMES) {
            r.games++;
            r.wins = std::min(r.games, r.wins + int(key & 1));
        }
    }
    book_add(fresh, 2, &tree);
    after[fresh] = {fresh, 1, 1};
    fuzz_check_book_tree(tree, false);

    if (!ours) {
        // Another program's file is never written.
        FUZZ_CHECK(book_save("in.bin", tree) == -1);
        FUZZ_CHECK(fuzz_read_file("in.bin") == std::vector<uint8_t>(data, data + size));
        book_modified = false;
        book_free(tree);
        return 0;
    }
    const std::string leftover = plant_leftovers(data, size);
    FUZZ_CHECK(book_save("in.bin", tree) == 0);
    FUZZ_CHECK(!book_modified);
    // The leftover copy is gone and a lock file holds the lock's name; nothing else is touched.
    FUZZ_CHECK(access(leftover.c_str(), F_OK) != 0);
    FUZZ_CHECK(is_regular("in.bin.lock"));
    const std::vector<uint8_t> keep = {'k', 'e', 'e', 'p'};
    FUZZ_CHECK(fuzz_read_file("keep.txt") == keep);
    FUZZ_CHECK(fuzz_read_file("in.bin.backup") == keep);
    const std::vector<uint8_t> saved = fuzz_read_file("in.bin");
    std::vector<BookEntry> want;
    for (const auto& [key, r] : after) want.push_back(r);
    FUZZ_CHECK(saved.size() == want.size() * BOOK_RECORD_SIZE);
    FUZZ_CHECK(same_entries(read_records(saved.data(), saved.size()), want));

    // What was saved is not owed again: a second save changes nothing.
    book_modified = true;
    FUZZ_CHECK(book_save("in.bin", tree) == 0);
    FUZZ_CHECK(fuzz_read_file("in.bin") == saved);

    BookNode* again = nullptr;
    FUZZ_CHECK(book_load("in.bin", &again) == 0);
    FUZZ_CHECK(same_entries(fuzz_check_book_tree(again, false), want));

    // The disk mode's binary search finds every record of the sorted file and nothing else.
    FILE* fp = fopen("in.bin", "rb");
    FUZZ_CHECK(fp != nullptr);
    const long npos = book_npos(fp);
    FUZZ_CHECK(npos == long(want.size()));
    for (const BookEntry& e : want) {
        FUZZ_CHECK(book_search_file(fp, e.key, npos) == book_score(e.games, e.wins));
        if (!book_find(again, e.key + 1)) FUZZ_CHECK(book_search_file(fp, e.key + 1, npos) == VAL_NONE);
    }
    fclose(fp);

    book_free(tree);
    book_free(again);
    return 0;
}
