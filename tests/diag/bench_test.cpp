#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "diag/bench.h"
#include "shell/console_jobs.h"
#include "search/search_support.h"
#include "shell/text_match.h"
#include "support/engine_process.h"

namespace {

// The search's fingerprint (tests/CMakeLists.txt): bench node counts from a fresh process with
// the default table.
constexpr const char* BENCH_MAIN_NODES = BRINDLE_BENCH_MAIN_NODES;
constexpr const char* BENCH_QUIESCENCE_NODES = BRINDLE_BENCH_QUIESCENCE_NODES;

std::string bench_counts(const std::string& out, size_t from = 0) {
    const std::string text = out.substr(from);
    return find_group(text, "(Main nodes searched: [0-9]+\nQuiescence nodes searched: [0-9]+)\n");
}

// The benchmark `runs` times in one fresh process: the text of each run. A line sent during a
// benchmark would cancel it, so each waits for the one before to finish.
std::vector<std::string> bench_runs(int runs) {
    ScratchDir dir;
    EngineProcess engine(dir.path());
    for (int k = 0; k < runs; k++) {
        engine.send("bench\n");
        EXPECT_NE(engine.read_until("Hash table hit rate", 120000), "");
    }
    engine.send("quit\n");
    const EngineResult r = engine.wait(120000);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> outs;
    const std::string out = after_startup(r.out);
    for (size_t at = 0; (at = out.find("Running benchmark", at)) != std::string::npos; at++) {
        const size_t next = out.find("Running benchmark", at + 1);
        outs.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
    }
    EXPECT_EQ(outs.size(), size_t(runs)) << out;
    return outs;
}

// Each test below starts its own fresh process: both must give the signature, so its counts
// are the same in every fresh process (ctest runs the two side by side).
TEST(Bench, OutputAndCountsOfAFreshProcess) {
#ifdef BRINDLE_SANITIZED
    GTEST_SKIP() << "the benchmark runs in the Release builds";
#endif
    const std::vector<std::string> runs = bench_runs(1);
    ASSERT_EQ(runs.size(), 1u);
    std::string progress = "\r  0% [>" + std::string(23, ' ') + "]";
    for (int done = 1; done <= 24; done++) {
        char head[16];
        snprintf(head, sizeof head, "\r%3d%% [", done * 100 / 24);
        progress += head + std::string(size_t(done), '=') + (done < 24 ? ">" : "") +
                    std::string(size_t(done < 24 ? 23 - done : 0), ' ') + "]";
    }
    const std::string run = "Running benchmark at search depth 8\\.\\.\\.\n" + std::string() +
                            "[]\r 0-9%=>[]+\n\nBenchmark finished in [0-9]+\\.[0-9]{2} seconds\\.\n"
                            "Main nodes searched: [0-9]+\nQuiescence nodes searched: [0-9]+\n"
                            "Total nodes per second: [0-9]+\nAverage branching factor: [0-9]+\\.[0-9]{2}\n"
                            "Hash table hit rate: [0-9]+\\.[0-9]{2}%\n";
    EXPECT_TRUE(full_match(runs[0], run + "White\\(1\\): ")) << runs[0];
    EXPECT_NE(runs[0].find(progress), std::string::npos);
    EXPECT_EQ(bench_counts(runs[0]), std::string("Main nodes searched: ") + BENCH_MAIN_NODES +
                                         "\nQuiescence nodes searched: " + BENCH_QUIESCENCE_NODES);
}

// Several analysis lines are configured, and a command that prints is typed during the run:
// the benchmark still searches one line and gives the signature.
TEST(Bench, OneLineWhateverIsTypedMeanwhile) {
#ifdef BRINDLE_SANITIZED
    GTEST_SKIP() << "the benchmark runs in the Release builds";
#endif
    ScratchDir dir;
    dir.write("brindle.conf", "multipv = 4\n");
    EngineProcess engine(dir.path());
    engine.send("bench\n");
    std::string out = engine.read_until("  4% [", 120000);
    ASSERT_NE(out, "");
    engine.send("printkey\n");
    out += engine.read_until("Hash table hit rate", 120000);
    engine.send("quit\n");
    EXPECT_EQ(engine.wait(120000).status, 0);
    EXPECT_NE(out.find("Hash key: "), std::string::npos) << out;
    EXPECT_EQ(bench_counts(out), std::string("Main nodes searched: ") + BENCH_MAIN_NODES +
                                     "\nQuiescence nodes searched: " + BENCH_QUIESCENCE_NODES);
}

// The table is kept between runs, so a second run in the same process searches differently.
TEST(Bench, SecondRunInTheSameProcessSearchesDifferently) {
#ifdef BRINDLE_SANITIZED
    GTEST_SKIP() << "the benchmark runs in the Release builds";
#endif
    const std::vector<std::string> runs = bench_runs(2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(bench_counts(runs[0]), std::string("Main nodes searched: ") + BENCH_MAIN_NODES +
                                         "\nQuiescence nodes searched: " + BENCH_QUIESCENCE_NODES);
    EXPECT_NE(bench_counts(runs[1]), "");
    EXPECT_NE(bench_counts(runs[1]), bench_counts(runs[0]));
}

// `brindle bench`, as testing frameworks run it, in a folder whose brindle.conf and book.bin
// would change the count if they were read: the benchmark from the defaults, deaf to the input
// (a quit waiting there stops nothing), no start-up report, the console's report, then one last
// line with the signature (main and quiescence nodes together) and the speed, and the exit; the
// folder is left as it was. Standard input ended, then open with nothing more coming.
TEST(Bench, FromTheCommandLine) {
#ifdef BRINDLE_SANITIZED
    GTEST_SKIP() << "the benchmark runs in the Release builds";
#endif
    const std::string config = "hash = 1\nsearch_threads = 4\nthreads = 3\nlogfile = on\nbookmode = disk\n";
    for (const bool input_open : {false, true}) {
        SCOPED_TRACE(input_open ? "input open" : "input ended");
        ScratchDir dir;
        dir.write("brindle.conf", config);
        dir.write("book.bin", "not a book");
        EngineProcess engine(dir.path(), "", {"bench"});
        engine.send("quit\n");
        const EngineResult r = engine.wait(120000, !input_open);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(full_match(r.out, "Running benchmark at search depth 8\\.\\.\\.\n"
                                      "[]\r 0-9%=>[]+\n\nBenchmark finished in [0-9]+\\.[0-9]{2} seconds\\.\n"
                                      "Main nodes searched: [0-9]+\nQuiescence nodes searched: [0-9]+\n"
                                      "Total nodes per second: [0-9]+\nAverage branching factor: [0-9]+\\.[0-9]{2}\n"
                                      "Hash table hit rate: [0-9]+\\.[0-9]{2}%\n" +
                                          std::string(BRINDLE_BENCH_NODES) + " nodes [1-9][0-9]* nps\n"))
            << r.out;
        EXPECT_EQ(bench_counts(r.out), std::string("Main nodes searched: ") + BENCH_MAIN_NODES +
                                           "\nQuiescence nodes searched: " + BENCH_QUIESCENCE_NODES);
        EXPECT_EQ(dir.read("brindle.conf"), config);
        EXPECT_EQ(dir.read("book.bin"), "not a book");
        for (const char* name : {"errlog.txt", "gamelog.txt", "games.pgn", "book.bin.lock"})
            EXPECT_FALSE(dir.exists(name)) << name;
    }
}

const std::string MATE_IN_TWO = "r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - -";

// Runs a test command in this process on behalf of a game context that hears no input.
std::string run_command(void (*command)(const Chess*, char**), const std::string& args) {
    auto caller = std::make_unique<Chess>();
    chess_init(caller.get());
    char line[TEXT_SIZE];
    copy_string(line, args.c_str(), sizeof line);
    char* cursor = line;
    testing::internal::CaptureStdout();
    command(caller.get(), &cursor);
    return testing::internal::GetCapturedStdout();
}

TEST(TestCommands, ArgumentErrors) {
    struct Case {
        void (*command)(const Chess*, char**);
        std::string args, out;
    };
    const std::string no_time = "The time limit has to be greater than 0.\n";
    const std::string no_count = "The thread count has to be between 1 and 256.\n";
    const Case cases[] = {
        {cmd_testpos, "", "A time limit (in seconds) and a valid test position are needed.\n"},
        {cmd_testpos, "   ", "A time limit (in seconds) and a valid test position are needed.\n"},
        {cmd_testpos, "5", "A valid test position is needed.\n"},
        {cmd_testpos, "0 " + MATE_IN_TWO + " bm Qb8+;", no_time},
        {cmd_testpos, "-5 " + MATE_IN_TWO + " bm Qb8+;", no_time},
        {cmd_testpos, "abc " + MATE_IN_TWO + " bm Qb8+;", no_time},
        {cmd_testsuite, "", "A time limit (in seconds) and the filename of the test suite are needed.\n"},
        {cmd_testsuite, "10", "The filename of the test suite is needed.\n"},
        {cmd_testsuite, "0 suite.epd", no_time},
        {cmd_bench, "0", no_count},
        {cmd_bench, "257", no_count},
        {cmd_bench, "two", no_count},
        {cmd_bench, "4x", no_count},
        {cmd_bench, "-4", no_count},
    };
    for (const Case& c : cases) EXPECT_EQ(run_command(c.command, c.args), c.out) << c.args;
}

// On several threads the benchmark says how many and reports as on one; its counts vary.
TEST(Bench, OnSeveralThreads) {
#ifdef BRINDLE_SANITIZED
    GTEST_SKIP() << "the benchmark runs in the Release builds";
#endif
    const std::string out = run_command(cmd_bench, "2");
    EXPECT_TRUE(full_match(out, "Running benchmark at search depth 8 on 2 threads\\.\\.\\.\n"
                                "[]\r 0-9%=>[]+\n\nBenchmark finished in [0-9]+\\.[0-9]{2} seconds\\.\n"
                                "Main nodes searched: [0-9]+\nQuiescence nodes searched: [0-9]+\n"
                                "Total nodes per second: [0-9]+\nAverage branching factor: [0-9]+\\.[0-9]{2}\n"
                                "Hash table hit rate: [0-9]+\\.[0-9]{2}%\n"));
}

TEST(TestCommands, TestPositionResults) {
    struct Case {
        std::string line, out;
    };
    const std::string stats =
        "(Time elapsed: [0-9]+\\.[0-9]{2} seconds\\.\nTotal nodes per second: [0-9]+\n)?"
        "Main nodes searched: [0-9]+\nQuiescence nodes searched: [0-9]+\n"
        "Hash table hit rate: [0-9]+\\.[0-9]{2}%\nBranching factor: [0-9]+\\.[0-9]{2}\n";
    // The expected texts are patterns: the FEN has no special characters, the moves' "+" is
    // escaped.
    const Case cases[] = {
        {MATE_IN_TWO + " bm Qb8+; id \"mate\";", "Test solved\n" + stats},
        // Only the first of several best moves counts.
        {MATE_IN_TWO + " bm Qb8+ Zz9;", "Test solved\n" + stats},
        {MATE_IN_TWO + " bm Qh8;",
         "Illegal test solution: Qh8\nInvalid test position: " + MATE_IN_TWO + " bm Qh8;\n"},
        // The one queen move to b8 is no capture.
        {MATE_IN_TWO + " bm Qxb8+;",
         "Illegal test solution: Qxb8\\+\nInvalid test position: " + MATE_IN_TWO + " bm Qxb8\\+;\n"},
        {MATE_IN_TWO + " am Qb8+;", "Invalid test position: " + MATE_IN_TWO + " am Qb8\\+;\n"},
        {MATE_IN_TWO + " bm ;;;", "Invalid test position: " + MATE_IN_TWO + " bm ;;;\n"},
        {"8/8/9/8/8/8/8/8 w - - bm e4;", "Invalid test position: 8/8/9/8/8/8/8/8 w - - bm e4;\n"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(full_match(run_command(cmd_testpos, "5 " + c.line), c.out)) << c.line;
}

// A regular expression matching `text` literally except for the parts already written as one.
std::string escape_plus(const std::string& text) {
    std::string pattern;
    for (char ch : text) {
        if (ch == '+') pattern += '\\';
        pattern += ch;
    }
    return pattern;
}

TEST(TestCommands, SuiteNumbersLinesAndSummarises) {
    ScratchDir dir;
    const std::string solved = MATE_IN_TWO + " bm Qb8+; id \"solved\";";
    const std::string avoid = MATE_IN_TWO + " am Qb8+; id \"avoid\";";
    const std::string illegal = MATE_IN_TWO + " bm Qh8; id \"illegal\";";
    const std::string bad_fen = "rnbqkbnr/pppppppp/8 w - - bm e4;";
    const std::string unsolved = MATE_IN_TWO + " bm Qa1; id \"unsolved\";";
    dir.write("suite.epd", solved + "\n\nx\n" + avoid + "\n" + illegal + "\n" + bad_fen + "\n" +
                               unsolved + "\n");
    // The end of input ends the run after the suite (a quit behind it would cancel it).
    EngineResult r = run_engine_in(dir.path(), "testsuite 1 suite.epd\n");
    ASSERT_EQ(r.status, 0);
    const std::string out = after_startup(r.out);
    const std::string expected =
        "White\\(1\\): Running test suite\\.\\.\\.\n"
        "1\\.: Solved test: " + escape_plus(solved) + "\n"
        "2\\.: Invalid test position: " + escape_plus(avoid) + "\n"
        "3\\.: Illegal test solution: Qh8\nInvalid test position: " + illegal + "\n"
        "4\\.: Invalid test position: " + bad_fen + "\n"
        "5\\.: Couldn't solve test: " + unsolved + "\n"
        "\n(Time elapsed: [0-9]+\\.[0-9]{2} seconds\\.\nTotal nodes per second: [0-9]+\n)?"
        "Main nodes searched: [0-9]+\nQuiescence nodes searched: [0-9]+\n"
        "Hash table hit rate: [0-9]+\\.[0-9]{2}%\nBranching factor: [0-9]+\\.[0-9]{2}\n"
        "\n1 of 2 tests were solved\\.\nWhite\\(1\\): ";
    EXPECT_TRUE(full_match(out, expected));
}

TEST(TestCommands, SuiteWithoutValidTestAndLongLine) {
    ScratchDir dir;
    const std::string avoid = MATE_IN_TWO + " am Qb8+;";
    dir.write("suite.epd", avoid + "\n" + std::string(300, 'x') + "\n" + MATE_IN_TWO + " bm Qb8+;\n");
    EngineResult r = run_engine_in(dir.path(), "testsuite 1 suite.epd\ntestsuite 1 missing.epd\n");
    ASSERT_EQ(r.status, 0);
    const std::string out = after_startup(r.out);
    std::string pattern = "White\\(1\\): Running test suite\\.\\.\\.\n1\\.: Invalid test position: " +
                          MATE_IN_TWO + " am Qb8\\+;\n\n"
                          "(Time elapsed: [0-9]+\\.[0-9]{2} seconds\\.\nTotal nodes per second: [0-9]+\n)?"
                          "Main nodes searched: 0\nQuiescence nodes searched: 0\n"
                          "Hash table hit rate: 0\\.00%\nBranching factor: 0\\.00\n"
                          "\n0 of 0 tests were solved\\.\nWhite\\(1\\): White\\(1\\): ";
    EXPECT_TRUE(full_match(out, pattern));
    EXPECT_NE(r.err.find("fgetline: Input too long (max 256 characters)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Can't open file missing.epd: does not exist\n"), std::string::npos)
        << r.err;
}

// A quit typed during the benchmark or a test cancels it and ends the run at once (the quit
// waits as the line that cancelled, so no prompt comes before it); the end of input lets a test
// run its full time first.
TEST(TestCommands, QuitCancelsAndTheEndOfInputWaits) {
    const std::string position = std::string(INITIAL_FEN) + " bm h3;";
    struct Case {
        std::string input;  // "quit" at the end, else the input ends
        const char* output;
        int min_ms, max_ms;
    };
    const std::vector<Case> cases = {
        {"bench\nquit\n", "]Benchmark cancelled by user\n", 0, 3000},
        {"testpos 60 " + position + "\nquit\n", "White(1): Test cancelled by user\n", 0, 3000},
        {"testsuite 60 suite.epd\nquit\n", "1.: Test suite cancelled by user\n", 0, 3000},
        {"testpos 1 " + position + "\n", "White(1): Couldn't solve test\n", 900, 10000},
        {"testsuite 1 suite.epd\n", "\n0 of 1 tests were solved.\nWhite(1): ", 900, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ScratchDir dir;
        dir.write("suite.epd", position + "\n");
        EngineProcess engine(dir.path());
        ASSERT_NE(engine.read_until("White(1): "), "");
        const auto t0 = std::chrono::steady_clock::now();
        engine.send(c.input);
        const EngineResult r = engine.wait(30000);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(c.output), std::string::npos) << after_startup(r.out);
        EXPECT_GE(ms.count(), c.min_ms);
        EXPECT_LT(ms.count(), c.max_ms);
    }
}

TEST(SearchStats, StatisticsPrintout) {
    SearchData sd{};
    sd.nodes = 1500;
    sd.qnodes = 2500;
    sd.hash_probes = 400;
    sd.hash_hits = 100;
    sd.branching_factor = 3.456;
    testing::internal::CaptureStdout();
    print_search_stats(&sd, 2000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Time elapsed: 2.00 seconds.\nTotal nodes per second: 2000\n"
              "Main nodes searched: 1500\nQuiescence nodes searched: 2500\n"
              "Hash table hit rate: 25.00%\nBranching factor: 3.46\n");
    SearchData empty{};
    testing::internal::CaptureStdout();
    print_search_stats(&empty, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Main nodes searched: 0\nQuiescence nodes searched: 0\n"
              "Hash table hit rate: 0.00%\nBranching factor: 0.00\n");
}

}  // namespace
