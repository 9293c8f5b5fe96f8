#include <gtest/gtest.h>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include "core/settings.h"
#include "search/hash.h"

namespace {

class HashTable : public testing::Test {
protected:
    void TearDown() override {
        hash_free();
        settings = default_settings;
    }
};

TEST_F(HashTable, SizeInMegabytesBecomesAnEntryCount) {
    const struct { int mb; uint64_t entries; } cases[] = {
        {48, 2097152}, {8, 349525}, {1024, 44739242}, {1, 43690}, {100000000, 4369066666666},
    };
    for (const auto& c : cases) {
        hash_set_size_mb(c.mb);
        EXPECT_EQ(settings.hash_entries, c.entries) << c.mb << " MB";
        EXPECT_EQ(hash_entries_for_mb(c.mb), c.entries) << c.mb << " MB";
        // Back to megabytes, rounded: what the interfaces show.
        EXPECT_EQ(hash_mb_of(c.entries), uint64_t(c.mb)) << c.mb << " MB";
    }
}

TEST_F(HashTable, InitGivesAZeroedTableThatSetSizeReleases) {
    hash_set_size_mb(1);
    hash_init();
    ASSERT_NE(hash_table, nullptr);
    const HashEntry written = {5, 90, HASH_LOWER, -300, 0x1234, 77};
    hash_write(0, written);
    hash_write(settings.hash_entries - 1, written);
    ASSERT_EQ(hash_read(settings.hash_entries - 1).score, -300);
    hash_clear();
    for (uint64_t i : {uint64_t(0), settings.hash_entries - 1}) {
        const HashEntry e = hash_read(i);
        EXPECT_EQ(e.depth | e.priority | e.type | e.score, 0);
        EXPECT_EQ(e.move, NULLMOVE);
        EXPECT_EQ(e.key, 0u);
    }
    hash_set_size_mb(2);
    EXPECT_EQ(hash_table, nullptr);
}

TEST_F(HashTable, InvalidSizesAreAssertionFailures) {
    EXPECT_EXIT(hash_set_size_mb(0), testing::ExitedWithCode(1), "Assertion 'hsize > 0' failed\\.\nAborted\\.\n$");
    settings.hash_entries = 0;
    EXPECT_EXIT(hash_init(), testing::ExitedWithCode(1),
                "Assertion 'settings.hash_entries > 0' failed\\.\nAborted\\.\n$");
}

#ifndef BRINDLE_SANITIZED
// Leaves the (death-test child) process only `extra` bytes of address space beyond what it uses.
void cap_address_space(rlim_t extra) {
    unsigned long pages = 0;
    FILE* fp = fopen("/proc/self/statm", "r");
    if (!fp || fscanf(fp, "%lu", &pages) != 1) _exit(3);
    fclose(fp);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extra;
    setrlimit(RLIMIT_AS, &limit);
}

// Without the memory for even 1 MB the run ends the documented way, after halving down.
TEST_F(HashTable, NoMemoryAtAllIsFatal) {
    // A fresh child: a forked one could reuse heap that earlier tests freed, under the cap.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The test binary's own table is given back first, not left as room under the cap.
            hash_free();
            cap_address_space(256 * 1024);
            hash_set_size_mb(1);
            hash_init();
        },
        testing::ExitedWithCode(1),
        "^Can't allocate the hash table\nAborted\\.\n$");
}

// Halving stops at the smallest table a configuration can ask for, and tries that one too.
TEST_F(HashTable, HalvingTriesTheOneMegabyteTable) {
    // A fresh child: a forked one could reuse heap that earlier tests freed, under the cap.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The test binary's own table is given back first, not left as room under the cap.
            hash_free();
            cap_address_space(1536 * 1024);
            hash_set_size_mb(2);
            hash_init();
            _exit(settings.hash_entries == hash_entries_for_mb(1) && hash_table ? 0 : 4);
        },
        testing::ExitedWithCode(0),
        "^Can't allocate 2 MB for the hash table, trying 1 MB\n$");
}
#endif

}  // namespace
