#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "book/book.h"
#include "search/hash.h"
#include "shell/game_support.h"
#include "shell/options.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

class Options : public testing::Test {
protected:
    void SetUp() override { reset_settings(); }
    void TearDown() override {
        drain(nullptr);
        reset_settings();
    }

    // Defaults, except the entry count, which must keep matching the allocated table.
    static void reset_settings() {
        uint64_t entries = settings.hash_entries;
        settings = default_settings;
        settings.hash_entries = entries;
        copy_string(settings.book_path, "book.bin", TEXT_SIZE);
    }

    // Runs the waiting work; what it printed on standard output.
    std::string drain(Chess* chess) {
        auto own = game_from_fen(START);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        option_run_pending(chess ? chess : own.get());
        testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout();
    }
};

int set(int index, const char* value) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = option_set(&engine_options[index], value);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return result;
}

// Each option reads and writes its configuration key; a spin shows its value within its range.
TEST_F(Options, ValuesAreTheSettingsOfTheirKeys) {
    struct Case {
        int option;
        const char* value;
        int current;  // option_current afterwards
        bool (*check)();
    };
    const std::vector<Case> cases = {
        {OPT_BOOK_MODE, "disk", 1, [] { return settings.book_mode == BOOK_DISK; }},
        {OPT_BOOK_MODE, "off", 2, [] { return settings.book_mode == BOOK_OFF; }},
        {OPT_BOOK_LEARNING, "off", 0, [] { return settings.learn == 0; }},
        {OPT_LOG_FILE, "on", 1, [] { return settings.logfile == 1; }},
        {OPT_EGBB_CACHE, "2047", 2047, [] { return settings.egbb_cache_size == int64_t(2047) * 1048576; }},
        {OPT_PERFT_THREADS, "1024", 1024, [] { return settings.perft_threads == 1024; }},
        {OPT_PERFT_THREADS, "1", 1, [] { return settings.perft_threads == 1; }},
        {OPT_SEARCH_THREADS, "256", 256, [] { return settings.search_threads == 256; }},
        {OPT_MULTIPV, "256", 256, [] { return settings.multipv == 256; }},
        {OPT_MULTIPV, "1", 1, [] { return settings.multipv == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine_options[c.option].name) + "=" + c.value);
        reset_settings();
        EXPECT_EQ(set(c.option, c.value), 0);
        EXPECT_EQ(option_current(&engine_options[c.option]), c.current);
        EXPECT_TRUE(c.check());
    }
    reset_settings();
    // A thread count beyond the range (from the configuration file) shows as the range's end.
    settings.perft_threads = 5000;
    EXPECT_EQ(option_current(&engine_options[OPT_PERFT_THREADS]), 1024);
    settings.egbb_load_type = EGBB_NONE;
    EXPECT_EQ(option_current(&engine_options[OPT_EGBB_LOAD_TYPE]), 3);
    EXPECT_EQ(find_option("Egbb Cache"), &engine_options[OPT_EGBB_CACHE]);
    EXPECT_EQ(find_option("Egbb cache"), nullptr);
}

// The bitbase settings the search reads wait, like the reloads and the table clearing, until
// option_run_pending; the rest applies at once.
TEST_F(Options, SearchDependentWorkWaits) {
    EXPECT_EQ(set(OPT_EGBB_LOAD_TYPE, "smart"), 0);
    EXPECT_EQ(set(OPT_EGBB_FIVE_MEN, "on"), 0);
    EXPECT_EQ(settings.egbb_load_type, EGBB_OFF);
    EXPECT_EQ(settings.egbb_max_men, 4);
    // The interface is told the value it set.
    EXPECT_EQ(option_current(&engine_options[OPT_EGBB_LOAD_TYPE]), 2);
    EXPECT_EQ(option_current(&engine_options[OPT_EGBB_FIVE_MEN]), 1);
    // Without a library folder there is nothing to reload.
    EXPECT_EQ(drain(nullptr), "");
    EXPECT_EQ(settings.egbb_load_type, EGBB_SMART);
    EXPECT_EQ(settings.egbb_max_men, 5);

    auto chess = game_from_fen(START);
    HashEntry slot = hash_read(hash_index(chess->board.posp->key));
    slot.key = chess->board.posp->key;
    slot.move = move_from_str(&chess->board, "e2e4");
    hash_write(hash_index(slot.key), slot);
    EXPECT_EQ(set(OPT_CLEAR_HASH, nullptr), 0);
    EXPECT_EQ(hash_probe_move(chess->board.posp->key), slot.move);
    EXPECT_EQ(drain(chess.get()), "");
    EXPECT_EQ(hash_probe_move(chess->board.posp->key), NULLMOVE);

    EXPECT_EQ(set(OPT_BOOK_MODE, "off"), 0);
    EXPECT_EQ(settings.book_mode, BOOK_OFF);
    EXPECT_EQ(drain(chess.get()), "Opening book is disabled\nBook learning OFF\n");
    // Work is done once.
    EXPECT_EQ(drain(chess.get()), "");
}

// Only a change leaves work: the value in force again, or a refused one, leaves none.
TEST_F(Options, UnchangedOrRefusedValuesLeaveNoWork) {
    struct Case {
        int option;
        const char* value;
        int result;
    };
    const std::vector<Case> cases = {
        {OPT_BOOK_MODE, "mem", 0},       {OPT_BOOK_MODE, "memory", -1},   {OPT_BOOK_MODE, nullptr, -1},
        {OPT_EGBB_LOAD_TYPE, "off", 0},  {OPT_EGBB_LOAD_TYPE, "5MEN", -1}, {OPT_EGBB_FIVE_MEN, "yes", -1},
        {OPT_EGBB_CACHE, "4", 0},        {OPT_EGBB_CACHE, "0", -1},       {OPT_PERFT_THREADS, "1025", -1},
        {OPT_SEARCH_THREADS, "1", 0},    {OPT_SEARCH_THREADS, "0", -1},   {OPT_CLEAR_HASH, "1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine_options[c.option].name) + "=" + (c.value ? c.value : "(none)"));
        const Settings before = settings;
        EXPECT_EQ(set(c.option, c.value), c.result);
        EXPECT_EQ(memcmp(&before, &settings, sizeof settings), 0);
        EXPECT_EQ(drain(nullptr), "");
        EXPECT_EQ(memcmp(&before, &settings, sizeof settings), 0);
    }
}

// Learning needs the book in memory, whichever way it is switched on; the choice itself is kept
// for when the book is in memory again.
TEST_F(Options, LearningFollowsTheStartUpRule) {
    settings.book_mode = BOOK_DISK;
    settings.learn = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(option_set(&engine_options[OPT_BOOK_LEARNING], "on"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't use learning in this book mode\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Book learning OFF\n");
    EXPECT_EQ(settings.learn, 1);
    EXPECT_EQ(option_current(&engine_options[OPT_BOOK_LEARNING]), 1);
    EXPECT_FALSE(book_learning_active());

    settings.book_mode = BOOK_MEM;
    testing::internal::CaptureStdout();
    EXPECT_EQ(option_set(&engine_options[OPT_BOOK_LEARNING], "on"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Book learning ON\n");
    EXPECT_EQ(settings.learn, 1);
    EXPECT_TRUE(book_learning_active());
}

}  // namespace
