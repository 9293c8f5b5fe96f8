/*
 * Feeds the engine a two-command script and checks its exit status and printed evaluation.
 */
#include <gtest/gtest.h>
#include <string>
#include "support/engine_process.h"

namespace {

TEST(PrintEval, InitialPositionScoresZero) {
    EngineResult r = run_engine("printeval\nquit\n");
    EXPECT_EQ(r.status, 0);
    // The closing newline rejects longer values such as 0.25.
    EXPECT_NE(after_startup(r.out).find("eval: 0\n"), std::string::npos) << r.out;
}

}  // namespace
