/*
 * Checks a learning book kept both as a height-balanced tree in memory and as a file of 12-byte
 * records sorted by unsigned 64-bit key. Trees are filled through the helper tree's add, through
 * book_add or through book_load, and the results are compared as entry lists, preorder strings or
 * exact file bytes. The saving tests follow one path: load, add results, change the file behind
 * the program's back, save, then compare the bytes. They share the global book_modified, which
 * book_add sets and which decides whether a save has anything to do. The file tests work on
 * relative names inside a scratch folder, so that folder has to be set up before a file is
 * touched.
 */
#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include "book/book_support.h"
#include "search/search.h"

namespace {

// The score is wins * wins / games in integer division: 5 wins in 10 games give 25 / 10 = 2, and 2
// in 3 give 4 / 3 = 1. With 65535 of 65535 the square is 4294836225, too big for a signed 32-bit
// int, so the product needs a wider or unsigned type.
TEST(BookScore, WinsSquaredOverGames) {
    struct Case { int games, wins, score; };
    // The last three rows are records that counting cannot produce. Zero games must give 0 and not
    // divide by zero, and more wins than games also scores 0, although 25 / 2 would be 12.
    const std::vector<Case> cases = {
        {10, 5, 2}, {65535, 65535, 65535}, {3, 0, 0}, {1, 1, 1}, {3, 2, 1}, {4, 3, 2},
        {65535, 1, 0}, {2, 2, 2},
        // Records written by something else.
        {0, 0, 0}, {0, 7, 0}, {2, 5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(book_score(c.games, c.wins), c.score) << c.games << " " << c.wins;
}

// Keys in insertion order and the tree expected, written as preorder "key/height".
std::string preorder(const BookNode* n) {
    // An absent child adds nothing to the string. The side of a single child is not marked, but
    // its key shows it: smaller keys are on the left.
    if (!n) return "";
    // A leaf has height 0, so three balanced keys read "2/1 1/0 3/0".
    std::string s = std::to_string(n->key) + "/" + std::to_string(n->height);
    std::string l = preorder(n->left), r = preorder(n->right);
    if (!l.empty()) s += " " + l;
    if (!r.empty()) s += " " + r;
    return s;
}

TEST(BookTree, RotationCases) {
    struct Case { const char* what; std::vector<uint64_t> keys; const char* tree; };
    // The first four rows reach the same tree from four insertion orders, one for each kind of
    // rotation. In the row 1 to 7, adding 6 makes 4 the root, and 3 has to move from the left of 4
    // to the right of 2. The last two rows fail if keys are compared as signed numbers, since all
    // ones would then sort as -1, below 0.
    const std::vector<Case> cases = {
        {"single left rotation", {1, 2, 3}, "2/1 1/0 3/0"},
        {"single right rotation", {3, 2, 1}, "2/1 1/0 3/0"},
        {"left-right rotation", {3, 1, 2}, "2/1 1/0 3/0"},
        {"right-left rotation", {1, 3, 2}, "2/1 1/0 3/0"},
        {"rotation below the root", {5, 3, 8, 1, 2}, "5/2 2/1 1/0 3/0 8/0"},
        {"rotation deep in the right subtree", {4, 2, 6, 1, 3, 5, 7, 8, 9}, "4/3 2/1 1/0 3/0 6/2 5/0 8/1 7/0 9/0"},
        {"rotations at the root with subtrees", {1, 2, 3, 4, 5, 6, 7}, "4/2 2/1 1/0 3/0 6/1 5/0 7/0"},
        {"all-ones key sorts last", {UINT64_MAX, 1, 0}, "1/1 0/0 18446744073709551615/0"},
        {"key with the top bit set is large", {0x8000000000000000ull, 1, 2}, "2/1 1/0 9223372036854775808/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookTree t;
        // The counters have no part in the shape, so each key gets the same ones.
        for (uint64_t k : c.keys) t.add(k, 1, 0);
        EXPECT_EQ(preorder(t.root), c.tree);
        EXPECT_TRUE(avl_is_ok(t.root));
    }
}

TEST(BookTree, ManyKeysStayBalancedAndSorted) {
    // The fixed seed gives the same keys in each run, because the standard defines the output of
    // this generator exactly.
    std::mt19937_64 rng(7);
    std::vector<uint64_t> keys = {0, UINT64_MAX};
    for (int i = 0; i < 5000; i++) keys.push_back(rng());
    // Rising keys lean to the right at each step, the worst input for a tree that does not
    // rebalance. The 0 here is already in the list, so the run also adds a duplicate.
    for (int i = 0; i < 300; i++) keys.push_back(uint64_t(i));  // an ascending run
    BookTree t;
    for (uint64_t k : keys) t.add(k, 1, 0);
    std::sort(keys.begin(), keys.end());
    // unique removes only neighbours that are equal, so the sort has to come first. What is left
    // is the order the tree walk must give.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<BookEntry> entries = book_entries(t.root);
    // This has to stop the test on a mismatch, because the loop below indexes both lists by the
    // same i.
    ASSERT_EQ(entries.size(), keys.size());
    for (size_t i = 0; i < keys.size(); i++) EXPECT_EQ(entries[i].key, keys[i]);
    EXPECT_TRUE(avl_is_ok(t.root));
    for (uint64_t k : {uint64_t(0), UINT64_MAX, keys[keys.size() / 2]}) {
        ASSERT_NE(book_find(t.root, k), nullptr);
        EXPECT_EQ(book_find(t.root, k)->key, k);
    }
    const uint64_t missing = 1000;  // above the ascending run, far below the random keys
    // Guards the choice of 1000: if a random key ever hit it, the lookup below would prove
    // nothing.
    ASSERT_FALSE(std::binary_search(keys.begin(), keys.end(), missing));
    EXPECT_EQ(book_find(t.root, missing), nullptr);
}

TEST(BookTree, DuplicateKeyKeepsTheFirstCounters) {
    BookTree t;
    t.add(9, 4, 3);
    // Adding a key that is present leaves the node alone: the counters are neither replaced nor
    // summed. Loading a file with a repeated key relies on the same rule.
    t.add(9, 100, 100);
    EXPECT_EQ(book_entries(t.root), (std::vector<BookEntry>{{9, 4, 3}}));
    EXPECT_EQ(book_find(t.root, 8), nullptr);
}

TEST(BookAdd, CountsGamesAndWins) {
    BookSettings s(BOOK_MEM, 1);
    BookTree t;
    // The result tells whether a position was created: 1 for a new node, 0 when an existing one
    // was counted. Points of 2 raise games and wins, points of 0 raise games only, so 2, 0, 2 on
    // key 42 end as 3 games and 2 wins.
    EXPECT_EQ(book_add(42, 2, &t.root), 1);
    EXPECT_TRUE(book_modified);
    EXPECT_EQ(book_add(42, 0, &t.root), 0);
    EXPECT_EQ(book_add(42, 2, &t.root), 0);
    EXPECT_EQ(book_add(7, 0, &t.root), 1);
    EXPECT_EQ(book_entries(t.root), (std::vector<BookEntry>{{7, 1, 0}, {42, 3, 2}}));
}

TEST(BookAdd, FullCountersNoLongerChange) {
    BookSettings s(BOOK_MEM, 1);
    BookTree t;
    // Games are already at the 16-bit limit, so the whole record is frozen: wins stay at 100
    // although they would have room.
    t.add(5, 65535, 100);
    t.add(6, 65534, 65534);
    EXPECT_EQ(book_add(5, 2, &t.root), 0);
    EXPECT_TRUE(book_modified);
    // The first call takes 65534 to 65535 in both counters. The second finds the record full and
    // must not wrap it round to 0.
    EXPECT_EQ(book_add(6, 2, &t.root), 0);
    EXPECT_EQ(book_add(6, 2, &t.root), 0);
    EXPECT_EQ(book_entries(t.root), (std::vector<BookEntry>{{5, 65535, 100}, {6, 65535, 65535}}));
}

TEST(BookAddDeathTest, PointsAreZeroOrTwo) {
    BookNode* tree = nullptr;
    // The check ends the process with exit code 1, not with the abort signal of the standard
    // assert, so the test waits for an exit. The bars are escaped because the message is matched
    // as a regular expression.
    EXPECT_EXIT(book_add(1, 1, &tree), testing::ExitedWithCode(1), "Assertion 'points == 0 \\|\\| points == 2' failed.");
}

// Listed in rising key order, so it can be compared directly with a tree walk or written as a
// valid book. The middle key has eight different bytes, which makes a wrong byte order visible.
const std::vector<BookEntry> SMALL_BOOK = {
    {1, 1, 0}, {0x0102030405060708ull, 0x1234, 0x0056}, {UINT64_MAX, 65535, 65535}};

TEST(BookFile, SaveWritesLittleEndianRecordsInKeyOrder) {
    InScratchDir scratch(0);
    BookSettings s(BOOK_MEM, 1);
    BookTree t;
    // Added from the largest key down, so the order in the file must come from the tree walk and
    // not from insertion.
    t.add(UINT64_MAX, 65535, 65535);
    t.add(0x0102030405060708ull, 0x1234, 0x56);
    t.add(1, 1, 0);
    // The tree was filled directly and not through book_add, so the flag is set by hand; a save
    // with nothing changed would write no file.
    book_modified = true;
    ASSERT_EQ(book_save("book.bin", t.root), 0);
    // A record is 8 bytes of key, 2 of games and 2 of wins, low byte first: games 0x1234 become 34
    // 12. The explicit length 12 is needed because the literals contain zero bytes, at which a
    // plain C string would end.
    const std::string expected =
        std::string("\x01\0\0\0\0\0\0\0\x01\0\0\0", 12) +
        std::string("\x08\x07\x06\x05\x04\x03\x02\x01\x34\x12\x56\0", 12) +
        std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12);
    EXPECT_EQ(scratch.dir().read("book.bin"), expected);
    // The lock file stays behind after a save, and no temporary file may be left.
    EXPECT_EQ(folder_names("."), (std::vector<std::string>{"book.bin", "book.bin.lock"}));

    BookTree back;
    ASSERT_EQ(book_load("book.bin", &back.root), 0);
    EXPECT_EQ(book_entries(back.root), SMALL_BOOK);
    EXPECT_TRUE(avl_is_ok(back.root));
}

TEST(BookFile, SavedOnlyWhenChanged) {
    // With 1 here the save leaves a line in errlog.txt, as checked at the end; the tests that pass
    // 0 find no such file in the folder.
    InScratchDir scratch(1);
    BookSettings s(BOOK_MEM, 1);
    scratch.dir().write("book.bin", book_bytes(SMALL_BOOK));
    BookTree t;
    ASSERT_EQ(book_load("book.bin", &t.root), 0);
    const std::string other = book_bytes({{5, 5, 5}});
    // Different contents under the same name show whether the save touched the file: an unchanged
    // tree must return 0 and leave these bytes alone.
    scratch.dir().write("book.bin", other);
    EXPECT_EQ(book_save("book.bin", t.root), 0);
    EXPECT_EQ(scratch.dir().read("book.bin"), other);

    // An empty tree is never written, changed or not.
    book_modified = true;
    EXPECT_EQ(book_save("book.bin", nullptr), -1);
    EXPECT_EQ(scratch.dir().read("book.bin"), other);

    // One new position is enough to make the save write. Of the tree only this record reaches the
    // file: the entries loaded earlier are not this run's counts, so they do not come back into a
    // file that no longer has them.
    EXPECT_EQ(book_add(2, 2, &t.root), 1);
    EXPECT_EQ(book_save("book.bin", t.root), 0);
    EXPECT_EQ(scratch.dir().read("book.bin"), book_bytes({{2, 1, 1}, {5, 5, 5}}));
    EXPECT_EQ(scratch.dir().read("errlog.txt"), "Book file saved: book.bin");
    EXPECT_EQ(folder_names("."), (std::vector<std::string>{"book.bin", "book.bin.lock", "errlog.txt"}));
}

// The file as it is at the save, plus what this run added since loading: another engine may
// have saved its own learning meanwhile, and a tree may hold only part of the file.
TEST(BookSave, AddsThisRunsCountsToTheFileAsItIsNow) {
    // A row gives the file at load time, the results counted afterwards, the file found at the
    // save, and the file expected from it. What is added is the difference between the tree now
    // and the tree as loaded.
    struct Case {
        const char* what;
        std::vector<BookEntry> loaded;  // empty: no file at the start
        std::vector<std::pair<uint64_t, int>> adds;  // key and points
        bool file_at_save;
        std::vector<BookEntry> disk, saved;
    };
    // In the second row key 4 was loaded as 2/1 and won once, while the file moved on to 5/3, so
    // 6/4 is saved and not 3/2. At the limit, five wins on 65533/12 give 65535/17: games are cut
    // at 65535 but all five wins count. A record that is already full on disk takes nothing, so
    // 65535/7 keeps its 7 wins.
    const std::vector<Case> cases = {
        {"the file unchanged", {{4, 2, 1}, {9, 3, 3}}, {{4, 2}, {4, 0}}, true, {{4, 2, 1}, {9, 3, 3}}, {{4, 4, 2}, {9, 3, 3}}},
        {"another engine counted meanwhile", {{4, 2, 1}}, {{4, 2}}, true, {{4, 5, 3}, {6, 1, 1}}, {{4, 6, 4}, {6, 1, 1}}},
        {"a new position", {{4, 2, 1}}, {{5, 0}, {UINT64_MAX, 2}}, true, {{4, 2, 1}},
         {{4, 2, 1}, {5, 1, 0}, {UINT64_MAX, 1, 1}}},
        {"no book at the start, one written meanwhile", {}, {{5, 2}, {7, 0}}, true, {{5, 2, 2}, {6, 1, 0}},
         {{5, 3, 3}, {6, 1, 0}, {7, 1, 0}}},
        {"a position gone from the file keeps this run's counts only", {{4, 2, 1}, {9, 3, 3}}, {{4, 2}}, true,
         {{9, 3, 3}}, {{4, 1, 1}, {9, 3, 3}}},
        {"the file gone: this run's counts only", {{4, 2, 1}, {9, 3, 3}}, {{4, 2}, {5, 0}}, false, {},
         {{4, 1, 1}, {5, 1, 0}}},
        {"a tree that holds only part of the file loses nothing", {{4, 2, 1}}, {{9, 0}}, true,
         {{1, 1, 1}, {4, 2, 1}, {7, 7, 7}, {9, 3, 3}}, {{1, 1, 1}, {4, 2, 1}, {7, 7, 7}, {9, 4, 3}}},
        {"games stop at 65535", {{4, 65530, 10}}, {{4, 2}, {4, 2}, {4, 2}, {4, 2}, {4, 2}}, true, {{4, 65533, 12}},
         {{4, 65535, 17}}},
        {"wins never above games", {{4, 65530, 65530}}, {{4, 2}, {4, 2}, {4, 2}, {4, 2}, {4, 2}}, true,
         {{4, 65534, 65534}}, {{4, 65535, 65535}}},
        {"a full record no longer changes", {{4, 65000, 1}}, {{4, 2}}, true, {{4, 65535, 7}}, {{4, 65535, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InScratchDir scratch(0);
        BookSettings s(BOOK_MEM, 1);
        BookTree t;
        if (!c.loaded.empty()) {
            scratch.dir().write("book.bin", book_bytes(c.loaded));
            ASSERT_EQ(book_load("book.bin", &t.root), 0);
        }
        for (const auto& [key, points] : c.adds) book_add(key, points, &t.root);
        // The file is replaced after the adds and before the save, which is the moment another
        // engine could have written it.
        if (c.file_at_save) scratch.dir().write("book.bin", book_bytes(c.disk));
        else std::remove("book.bin");
        ASSERT_EQ(book_save("book.bin", t.root), 0);
        EXPECT_EQ(scratch.dir().read("book.bin"), book_bytes(c.saved));
        EXPECT_EQ(folder_names("."), (std::vector<std::string>{"book.bin", "book.bin.lock"}));
    }
}

// A GUI's reload saves and then loads; an engine may also save twice in one run.
TEST(BookSave, ASecondSaveAddsOnlyWhatCameAfterTheFirst) {
    InScratchDir scratch(0);
    BookSettings s(BOOK_MEM, 1);
    scratch.dir().write("book.bin", book_bytes({{4, 2, 1}}));
    BookTree t;
    ASSERT_EQ(book_load("book.bin", &t.root), 0);
    book_add(4, 2, &t.root);
    // A successful save must also mark the counts as written; otherwise the next save would add
    // the same win again.
    ASSERT_EQ(book_save("book.bin", t.root), 0);
    EXPECT_EQ(scratch.dir().read("book.bin"), book_bytes({{4, 3, 2}}));

    // Nothing new: nothing is written.
    scratch.dir().write("book.bin", book_bytes({{4, 3, 2}, {8, 1, 1}}));
    EXPECT_EQ(book_save("book.bin", t.root), 0);
    EXPECT_EQ(scratch.dir().read("book.bin"), book_bytes({{4, 3, 2}, {8, 1, 1}}));

    // Only these two results are new: 3/2 becomes 4/2, key 6 appears with 1/1, and key 8, which
    // the tree does not know, must survive.
    book_add(4, 0, &t.root);
    book_add(6, 2, &t.root);
    ASSERT_EQ(book_save("book.bin", t.root), 0);
    EXPECT_EQ(scratch.dir().read("book.bin"), book_bytes({{4, 4, 2}, {6, 1, 1}, {8, 1, 1}}));

    // After the reload the tree holds all three records as loaded counts. The save that follows
    // must therefore add one game to key 8 and leave the others as they are.
    ASSERT_EQ(book_load("book.bin", &t.root), 0);
    EXPECT_EQ(book_entries(t.root), (std::vector<BookEntry>{{4, 4, 2}, {6, 1, 1}, {8, 1, 1}}));
    book_add(8, 0, &t.root);
    ASSERT_EQ(book_save("book.bin", t.root), 0);
    EXPECT_EQ(scratch.dir().read("book.bin"), book_bytes({{4, 4, 2}, {6, 1, 1}, {8, 2, 1}}));
}

// Thousands of keys on both sides, some shared: the walk over the tree and the pass over the
// file meet in key order.
TEST(BookSave, LargeTreeAndFileMergeSorted) {
    InScratchDir scratch(0);
    BookSettings s(BOOK_MEM, 1);
    std::mt19937_64 rng(11);
    std::map<uint64_t, BookEntry> expected;
    std::vector<BookEntry> disk;
    for (int i = 0; i < 6000; i++) {
        const uint64_t key = rng();
        disk.push_back({key, 3, 1});
    }
    // The file must have rising keys to count as a book, and generated keys come in no order.
    std::sort(disk.begin(), disk.end(), [](const BookEntry& a, const BookEntry& b) { return a.key < b.key; });
    for (const BookEntry& e : disk) expected[e.key] = e;
    BookTree t;
    for (int i = 0; i < 5000; i++) {
        // Every third key is taken from the file, 1667 of the 5000, and i stays below the 6000
        // records. A shared key goes from 3/1 to 4/2, a new one is saved as 1/1.
        const uint64_t key = i % 3 == 0 ? disk[size_t(i)].key : rng();
        book_add(key, 2, &t.root);
        // A key not yet in the map starts with zero counters here, so the same two increments
        // serve both shared and new keys. The map also keeps its keys in the order the file needs.
        BookEntry& e = expected[key];
        e.key = key;
        e.games++;
        e.wins++;
    }
    // The tree was never loaded from this file, so the old counters can reach the result only
    // through the merge during the save.
    scratch.dir().write("book.bin", book_bytes(disk));
    ASSERT_EQ(book_save("book.bin", t.root), 0);
    std::vector<BookEntry> saved;
    for (auto& [key, e] : expected) saved.push_back(e);
    EXPECT_EQ(scratch.dir().read("book.bin"), book_bytes(saved));
}

TEST(BookFile, FailedSaveLeavesTheOldBookAndTheLearning) {
    InScratchDir scratch(0);
    BookSettings s(BOOK_MEM, 1);
    scratch.dir().write("book.bin", book_bytes(SMALL_BOOK));
    // The lock file cannot be made where a folder with files in it stands.
    ASSERT_EQ(mkdir("book.bin.lock", 0755), 0);
    // The file inside matters: a folder that is not empty cannot be removed with a plain rmdir.
    scratch.dir().write("book.bin.lock/notes", "");
    BookTree t;
    ASSERT_EQ(book_load("book.bin", &t.root), 0);
    book_add(3, 2, &t.root);
    testing::internal::CaptureStderr();
    EXPECT_EQ(book_save("book.bin", t.root), -1);
    // The message names the lock file by its full path with symbolic links resolved, so the
    // expected text has to be built in the same way.
    const std::string folder = std::filesystem::canonical(".").string();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can't lock file " + folder + "/book.bin.lock: it is a folder with files in it\n");
    EXPECT_EQ(scratch.dir().read("book.bin"), book_bytes(SMALL_BOOK));
    EXPECT_EQ(folder_names("."), (std::vector<std::string>{"book.bin", "book.bin.lock"}));

    // Only the inner file is removed. The empty folder still stands at the lock path, and the save
    // is expected to get past it. Key 3 then arrives as 1/1, which shows that the failed save did
    // not mark the win as written.
    ASSERT_EQ(unlink("book.bin.lock/notes"), 0);
    ASSERT_EQ(book_save("book.bin", t.root), 0);
    EXPECT_EQ(scratch.dir().read("book.bin"),
              book_bytes({{1, 1, 0}, {3, 1, 1}, {0x0102030405060708ull, 0x1234, 0x56}, {UINT64_MAX, 65535, 65535}}));
}

TEST(BookFile, LoadReplacesTheTreeAndKeepsItOnAMissingFile) {
    InScratchDir scratch(0);
    BookTree t;
    t.add(77, 1, 1);
    testing::internal::CaptureStderr();
    // A failed open must be noticed before the old tree is dropped, so 77 is still there. The
    // successful load below replaces the tree instead of merging into it, and 77 is gone.
    EXPECT_EQ(book_load("missing.bin", &t.root), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open file missing.bin: does not exist\n");
    EXPECT_EQ(book_entries(t.root), (std::vector<BookEntry>{{77, 1, 1}}));

    scratch.dir().write("book.bin", book_bytes(SMALL_BOOK));
    ASSERT_EQ(book_load("book.bin", &t.root), 0);
    EXPECT_EQ(book_entries(t.root), SMALL_BOOK);
}

TEST(BookFile, TrailingPartialRecordIsIgnored) {
    InScratchDir scratch(0);
    scratch.dir().write("book.bin", book_bytes({{4, 2, 1}, {9, 3, 3}}) + std::string("\x01\x02\x03\x04\x05", 5));
    FILE* fp = fopen("book.bin", "rb");
    ASSERT_NE(fp, nullptr);
    // An odd offset in the middle of a record shows that counting restores the position, and that
    // the search seeks to its records itself instead of relying on where the file stands.
    ASSERT_EQ(fseek(fp, 5, SEEK_SET), 0);
    // The file has 2 * 12 + 5 = 29 bytes, and 29 / 12 gives 2 whole records.
    EXPECT_EQ(book_npos(fp), 2);
    EXPECT_EQ(ftell(fp), 5);  // the count leaves the position where it was
    EXPECT_EQ(book_search_file(fp, 9, 2), 3);
    fclose(fp);
    BookTree t;
    ASSERT_EQ(book_load("book.bin", &t.root), 0);
    EXPECT_EQ(book_entries(t.root), (std::vector<BookEntry>{{4, 2, 1}, {9, 3, 3}}));
}

TEST(BookFile, UnsortedFileLoadsSortedAndTheFirstDuplicateWins) {
    InScratchDir scratch(0);
    // Key 10 comes twice, first as 2/2 and later as 9/9. The load keeps 2/2, so six records make
    // five entries.
    scratch.dir().write("book.bin", book_bytes({{30, 1, 1}, {10, 2, 2}, {UINT64_MAX, 5, 0}, {0, 4, 4}, {10, 9, 9}, {20, 3, 0}}));
    BookTree t;
    ASSERT_EQ(book_load("book.bin", &t.root), 0);
    EXPECT_EQ(book_entries(t.root),
              (std::vector<BookEntry>{{0, 4, 4}, {10, 2, 2}, {20, 3, 0}, {30, 1, 1}, {UINT64_MAX, 5, 0}}));
    EXPECT_TRUE(avl_is_ok(t.root));
}

const char* const FOREIGN_LINE = "book.bin is not a Brindle book; it will not be written\n";
const char* const KEPT_LINE = "Book learning kept in memory only: book.bin is not a Brindle book\n";

// Only whole records with strictly rising keys are ours; any other file is read the same way
// but left as it was when the changed book is saved.
TEST(BookFile, ForeignFilesAreReadButNeverWritten) {
    struct Case { const char* what; std::string bytes; bool ours; };
    const std::string sorted = book_bytes({{4, 2, 1}, {9, 3, 3}, {UINT64_MAX, 1, 0}});
    // Equal neighbours are refused as well as falling ones. In the last row the keys fall only
    // when compared as unsigned numbers; a signed comparison would see them rising and take the
    // file for a book.
    const std::vector<Case> cases = {
        {"whole records, keys rising", sorted, true},
        {"an empty file", "", true},
        {"a trailing partial record", sorted + std::string("\x01\x02\x03\x04", 4), false},
        {"shorter than one record", std::string("\0\0\0\0\0", 5), false},
        {"keys falling at the end", book_bytes({{4, 2, 1}, {9, 3, 3}, {5, 1, 0}}), false},
        {"a key twice", book_bytes({{4, 2, 1}, {9, 3, 3}, {9, 1, 0}}), false},
        {"the top bit set before a small key", book_bytes({{0x8000000000000000ull, 1, 1}, {1, 1, 1}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InScratchDir scratch(0);
        BookSettings s(BOOK_MEM, 1);
        scratch.dir().write("book.bin", c.bytes);
        const std::string announced = c.ours ? "" : FOREIGN_LINE;

        testing::internal::CaptureStdout();
        // The check and the load each announce a foreign file by themselves, so the line is
        // expected once from both.
        EXPECT_EQ(book_check_file("book.bin"), c.ours ? 1 : 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), announced);

        BookTree t;
        testing::internal::CaptureStdout();
        EXPECT_EQ(book_load("book.bin", &t.root), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), announced);
        EXPECT_TRUE(avl_is_ok(t.root));

        // Unchanged, nothing is owed to the file (an empty tree is never written).
        testing::internal::CaptureStdout();
        // The two files without a whole record load as an empty tree, which makes the save return
        // -1. For the others an unchanged save returns 0 without a message, even when the file is
        // foreign.
        EXPECT_EQ(book_save("book.bin", t.root), t.root ? 0 : -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

        // Now there is something to write, so a foreign file leads to a refusal and the message,
        // and a book of our own gains key 7.
        book_add(7, 2, &t.root);
        testing::internal::CaptureStdout();
        EXPECT_EQ(book_save("book.bin", t.root), c.ours ? 0 : -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.ours ? "" : KEPT_LINE);
        EXPECT_EQ(scratch.dir().read("book.bin") == c.bytes, !c.ours);
        // A refused save leaves no lock file either, so the refusal must come before the lock is
        // made.
        const std::vector<std::string> left =
            c.ours ? std::vector<std::string>{"book.bin", "book.bin.lock"} : std::vector<std::string>{"book.bin"};
        EXPECT_EQ(folder_names("."), left);
        ASSERT_NE(book_find(t.root, 7), nullptr);  // the learned position stays in memory
    }
}

// A reload saves first and then loads: the refusal holds until our own book is read from the
// path, and a foreign file elsewhere does not stop saving this one.
TEST(BookFile, ForeignMarkFollowsTheLastFileRead) {
    InScratchDir scratch(0);
    BookSettings s(BOOK_MEM, 1);
    const std::string foreign = book_bytes({{9, 1, 1}, {4, 1, 1}});
    scratch.dir().write("book.bin", foreign);
    BookTree t;
    testing::internal::CaptureStdout();
    ASSERT_EQ(book_load("book.bin", &t.root), 0);
    book_add(5, 2, &t.root);
    EXPECT_EQ(book_save("book.bin", t.root), -1);
    // The refusal must repeat: the first failed save neither clears the mark nor drops the pending
    // count, and each attempt prints its own line.
    EXPECT_EQ(book_save("book.bin", t.root), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(FOREIGN_LINE) + KEPT_LINE + KEPT_LINE);
    EXPECT_EQ(scratch.dir().read("book.bin"), foreign);

    // Saving elsewhere adds this run's learning to that file, which does not exist yet.
    EXPECT_EQ(book_save("other.bin", t.root), 0);
    EXPECT_EQ(scratch.dir().read("other.bin"), book_bytes({{5, 1, 1}}));

    const std::string ours = book_bytes({{4, 1, 1}, {9, 1, 1}});
    scratch.dir().write("book.bin", ours);
    testing::internal::CaptureStdout();
    ASSERT_EQ(book_load("book.bin", &t.root), 0);
    // The load threw away the earlier key 5 with the old tree, so it is counted again here and
    // saved as 1/1, not 2/1 or 2/2.
    book_add(5, 2, &t.root);
    EXPECT_EQ(book_save("book.bin", t.root), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(scratch.dir().read("book.bin"), book_bytes({{4, 1, 1}, {5, 1, 1}, {9, 1, 1}}));
}

TEST(BookFile, BinarySearchOnDisk) {
    // VAL_NONE as the score means that the key is not in the file. It has to differ from 0, which
    // is a valid score for a position without wins.
    struct Case { const char* what; std::vector<BookEntry> records; uint64_t key; int score; };
    const std::vector<BookEntry> eight = {
        {2, 1, 1}, {4, 4, 2}, {6, 9, 9}, {8, 10, 5}, {10, 3, 0}, {12, 7, 7}, {14, 2, 2}, {UINT64_MAX, 65535, 65535}};
    // Single records and keys beyond both ends test the limits of the halving, where a wrong bound
    // would read outside the file or loop for ever. Key 8 has 10 games and 5 wins, so its score is
    // 2.
    const std::vector<Case> cases = {
        {"one record, found", {{5, 10, 5}}, 5, 2},
        {"one record, key below", {{5, 10, 5}}, 4, VAL_NONE},
        {"one record, key above", {{5, 10, 5}}, 6, VAL_NONE},
        {"first of eight", eight, 2, 1},
        {"middle of eight", eight, 8, 2},
        {"a score of 0 is found", eight, 10, 0},
        {"last key all ones", eight, UINT64_MAX, 65535},
        {"missing between", eight, 7, VAL_NONE},
        {"missing below all", eight, 0, VAL_NONE},
        {"missing above all but the last", eight, UINT64_MAX - 1, VAL_NONE},
        {"0 games in a foreign file", {{3, 0, 0}}, 3, 0},
    };
    InScratchDir scratch(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch.dir().write("book.bin", book_bytes(c.records));
        FILE* fp = fopen("book.bin", "rb");
        ASSERT_NE(fp, nullptr);
        long npos = book_npos(fp);
        EXPECT_EQ(npos, long(c.records.size()));
        EXPECT_EQ(book_search_file(fp, c.key, npos), c.score);
        fclose(fp);
    }
    // Every key of the eight is found.
    scratch.dir().write("book.bin", book_bytes(eight));
    FILE* fp = fopen("book.bin", "rb");
    ASSERT_NE(fp, nullptr);
    // Each record is the target once, so every path of the halving that ends in a hit is taken,
    // with book_score giving the expected value.
    for (const BookEntry& e : eight) EXPECT_EQ(book_search_file(fp, e.key, 8), book_score(e.games, e.wins)) << e.key;
    fclose(fp);
}

}  // namespace
