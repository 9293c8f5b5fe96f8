// One set-up for the whole test binary, before its first test: the engine's own start-up tables
// and a 1 MB transposition table. Every test starts on that table, empty: one that resized or
// freed it (the table's own tests, the threaded stress tests) needs no clean-up, and the tests
// of one process do not depend on their order (ctest runs each in a process of its own).
#include <gtest/gtest.h>

#include "app/console.h"
#include "eval/eval.h"
#include "search/hash.h"
#include "shell/chess.h"
#include "core/settings.h"

namespace {

void use_test_table() {
    if (!hash_table || settings.hash_entries != hash_entries_for_mb(1)) {
        hash_set_size_mb(1);
        hash_init();
    }
    hash_clear();
}

class EngineTables : public testing::Environment {
public:
    void SetUp() override {
        init_engine_tables();
        console_install();
    }
    void TearDown() override {
        hash_free();
        free_eval();
    }
};

class TableKeeper : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { use_test_table(); }
};

// GoogleTest owns both.
[[maybe_unused]] const testing::Environment* const engine_tables = testing::AddGlobalTestEnvironment(new EngineTables);
[[maybe_unused]] const bool table_keeper = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TableKeeper);
    return true;
}();

}  // namespace
