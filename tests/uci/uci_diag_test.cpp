// The console's diagnostics in UCI mode: d, eval, go perft and bench, over pipes.
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <vector>
#include "shell/text_match.h"
#include "uci/uci_support.h"

namespace {

const std::string KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const std::string PROMOTIONS = "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1";
const std::string MATED = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";

// What the console prints for `commands` (one a line) after setboard `fen`, one text per command:
// the prompts split them.
std::vector<std::string> console_answers(const std::string& fen, const std::vector<std::string>& commands) {
    std::string input = "setboard " + fen + "\n";
    for (const std::string& c : commands) input += c + "\n";
    const EngineResult r = run_engine(input);
    EXPECT_EQ(r.status, 0);
    const std::string out = after_startup(r.out);
    std::vector<std::string> answers;
    const std::regex prompt("(White|Black)\\([0-9]+\\): ");
    for (std::sregex_token_iterator it(out.begin(), out.end(), prompt, -1), end; it != end; ++it)
        answers.push_back(*it);
    // Before the first prompt nothing, and setboard answers nothing.
    EXPECT_GE(answers.size(), commands.size() + 2) << out;
    if (answers.size() < commands.size() + 2) return {};
    return std::vector<std::string>(answers.begin() + 2, answers.begin() + 2 + long(commands.size()));
}

// Move and count of each "MOVE<separator>N" line of `text`.
std::map<std::string, uint64_t> divide_counts(const std::string& text, const std::string& separator) {
    std::map<std::string, uint64_t> counts;
    const std::regex line("(^|\n)([a-h][1-8][a-h][1-8][qrbn]?)" + separator + "([0-9]+)(?=\n)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        counts[(*it)[2]] = std::stoull((*it)[3]);
    return counts;
}

TEST(UciDiagnostics, DAndEvalPrintWhatTheConsolePrints) {
    for (const std::string& fen : {std::string(INITIAL_FEN), KIWIPETE, PROMOTIONS, MATED}) {
        SCOPED_TRACE(fen);
        const std::vector<std::string> console = console_answers(fen, {"printboard", "printkey", "printeval"});
        ASSERT_EQ(console.size(), 3u);
        UciEngine uci;
        uci.send("position fen " + fen + "\nd\neval\n");
        EXPECT_EQ(uci.sync(), console[0] + console[1] + console[2]);
        EXPECT_EQ(uci.quit().status, 0);
    }
}

// While a search runs, d shows the game position and the search goes on.
TEST(UciDiagnostics, DDuringASearch) {
    UciEngine uci;
    uci.send("position startpos moves e2e4\ngo infinite\nd\n");
    EXPECT_NE(uci.engine->read_until("Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"), "");
    uci.send("stop\n");
    EXPECT_NE(uci.until_bestmove(), "");
    EXPECT_EQ(uci.quit().status, 0);
}

// go perft N: "MOVE: N" for each root move, an empty line, "Nodes searched: N" and an empty
// line, no bestmove; the counts are divide's, also on several threads.
TEST(UciDiagnostics, GoPerftGivesDividesCounts) {
    struct Case {
        std::string fen;
        int depth;
        uint64_t total;
    };
    const Case cases[] = {
        {INITIAL_FEN, 3, 8902}, {KIWIPETE, 3, 97862}, {PROMOTIONS, 3, 9483}, {MATED, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const std::string depth = std::to_string(c.depth);
        const std::vector<std::string> console = console_answers(c.fen, {"divide " + depth});
        ASSERT_EQ(console.size(), 1u);
        for (const char* threads : {"1", "3"}) {
            SCOPED_TRACE(threads);
            UciEngine uci(std::string("threads = ") + threads + "\n");
            uci.send("position fen " + c.fen + "\ngo perft " + depth + "\n");
            const std::string out = uci.engine->read_until("Nodes searched: " + std::to_string(c.total) + "\n\n");
            ASSERT_NE(out, "");
            EXPECT_TRUE(full_match(out, "([a-h][1-8][a-h][1-8][qrbn]?: [0-9]+\n)*\nNodes searched: [0-9]+\n\n")) << out;
            EXPECT_EQ(divide_counts(out, ": "), divide_counts(console[0], " "));
            uint64_t sum = 0;
            for (const auto& [move, n] : divide_counts(out, ": ")) sum += n;
            EXPECT_EQ(sum, c.total);
            EXPECT_EQ(uci.sync(), "");
            EXPECT_EQ(uci.quit().status, 0);
        }
    }
}

// A go word the engine does not know is reported and the rest of the line is read as usual; a
// perft without a usable depth is reported and nothing runs.
TEST(UciDiagnostics, UnknownGoWordsAndBadPerftDepths) {
    struct Case {
        std::string line;
        std::string report;  // the info strings
        bool searches;       // a search with its bestmove follows
    };
    const std::string NO_DEPTH = "info string go perft needs a depth from 1 to 128\n";
    const Case cases[] = {
        {"go fast depth 2", "info string Unknown go word: fast\n", true},
        {"go depth x movetime 100 quick", "info string Unknown go word: x\n", true},
        {"go depth 2", "", true},
        {"go perft", NO_DEPTH, false},
        {"go perft 0", NO_DEPTH, false},
        {"go perft -3", NO_DEPTH, false},
        {"go perft 129", NO_DEPTH, false},
        {"go perft x", "info string Unknown go word: x\n" + NO_DEPTH, false},
    };
    UciEngine uci;
    uci.send("position startpos\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        uci.send(c.line + "\n");
        if (c.searches) {
            const std::string out = uci.until_bestmove();
            EXPECT_EQ(out.rfind(c.report, 0), 0u) << out;
            EXPECT_FALSE(info_lines(out).empty()) << out;
            EXPECT_EQ(uci.sync(), "");
        } else {
            EXPECT_EQ(uci.sync(), c.report);
        }
    }
    // No position: nothing to count.
    uci.send("position startpos moves e2e5\ngo perft 2\n");
    EXPECT_EQ(uci.sync(), "info string Illegal move: e2e5\ninfo string No position to search (Illegal move: e2e5)\n");
    EXPECT_EQ(uci.quit().status, 0);
}

// During a long go perft or bench the lines are taken as during a search: isready is answered
// at once, stop ends the command, a go ends it and runs, a position waits for its end, quit
// ends the program.
TEST(UciDiagnostics, LinesDuringALongCommand) {
    struct Case {
        const char* command;
        const char* lines;
        const char* until;  // what comes once the command has ended
    };
    const Case cases[] = {
        {"go perft 7", "stop\n", "info string Perft cancelled\n"},
        {"go perft 7", "position startpos moves d2d4\ngo depth 1\n", "bestmove "},
        {"bench", "stop\n", "Benchmark cancelled by user\n"},
        {"bench", "position startpos moves d2d4\ngo perft 1\n", "Nodes searched: 20\n\n"},
        {"go perft 7", "quit\n", nullptr},
        {"bench", "quit\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + ": " + c.lines);
        UciEngine uci;
        uci.send(std::string("position startpos\n") + c.command + "\nisready\n");
        const std::string head = uci.engine->read_until("readyok\n", 20000);
        ASSERT_NE(head, "");
        EXPECT_EQ(head.find("Nodes searched"), std::string::npos);
        EXPECT_EQ(head.find("Benchmark finished"), std::string::npos);
        const auto t0 = std::chrono::steady_clock::now();
        uci.send(c.lines);
        if (!c.until) {
            const EngineResult r = uci.engine->wait(30000, false);
            EXPECT_EQ(r.status, 0);
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
            continue;
        }
        const std::string tail = uci.engine->read_until(c.until, 30000);
        ASSERT_NE(tail, "");
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
        if (std::string(c.lines).find("d2d4") != std::string::npos) {
            uci.send("d\n");
            EXPECT_NE(uci.sync().find("Fen: rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1\n"),
                      std::string::npos);
        }
        EXPECT_EQ(uci.quit().status, 0);
    }
}

// bench as brindle bench runs it, whatever the options: one thread, a fresh table of the
// default size. isready is answered while it runs, and the report comes in whole lines (no
// progress bar). The options are as they were afterwards, and a search runs as before.
TEST(UciDiagnostics, BenchGivesTheSignatureAndKeepsTheOptions) {
#ifdef BRINDLE_SANITIZED
    GTEST_SKIP() << "the benchmark runs in the Release builds";
#endif
    UciEngine uci;
    uci.send("setoption name Hash value 16\nsetoption name Threads value 3\nposition startpos\ngo depth 8\n");
    ASSERT_NE(uci.until_bestmove(), "");
    uci.send("bench\nisready\n");
    const std::string head = uci.engine->read_until("readyok\n", 20000);
    EXPECT_EQ(head.find("Benchmark finished"), std::string::npos) << head;
    const std::string out = head + uci.engine->read_until(" nps\n", 120000);
    EXPECT_TRUE(full_match(out, "(readyok\n)?Running benchmark at search depth 8\\.\\.\\.\n(readyok\n)?"
                                "\nBenchmark finished in [0-9]+\\.[0-9]{2} seconds\\.\n"
                                "Main nodes searched: " BRINDLE_BENCH_MAIN_NODES "\n"
                                "Quiescence nodes searched: " BRINDLE_BENCH_QUIESCENCE_NODES "\n"
                                "Total nodes per second: [0-9]+\nAverage branching factor: [0-9]+\\.[0-9]{2}\n"
                                "Hash table hit rate: [0-9]+\\.[0-9]{2}%\n" BRINDLE_BENCH_NODES " nodes [1-9][0-9]* nps\n"))
        << out;
    EXPECT_EQ(uci.sync(), "");
    uci.send("uci\n");
    const std::string options = uci.engine->read_until("uciok\n");
    EXPECT_NE(options.find("option name Hash type spin default 16 "), std::string::npos) << options;
    EXPECT_NE(options.find("option name Threads type spin default 3 "), std::string::npos) << options;
    uci.send("go depth 6\n");
    const std::string search = uci.until_bestmove();
    EXPECT_EQ(info_lines(search).size(), 6u) << search;
    EXPECT_EQ(uci.quit().status, 0);
}

}  // namespace
