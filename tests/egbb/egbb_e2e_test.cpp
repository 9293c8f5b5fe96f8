/*
 * Runs the engine binary as a child process in a scratch folder, feeds it a config file and xboard
 * or UCI commands, and checks its output, its error output and its exit status. Most tests put a
 * fixture library into that folder; the log it writes shows how often, and with what settings, the
 * engine loaded it. Searches are judged by the scores in their thinking lines, which a loaded
 * library takes over. A last group, compiled when BRINDLE_EGBB_LIB_DIR is defined, repeats the
 * search checks with real tables. Tests that read a move or an answer wait for it before they send
 * quit.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "support/engine_process.h"

namespace fs = std::filesystem;

namespace {

// The name follows the word size of the engine build, because the library is loaded into the
// engine's own process.
const std::string LIBRARY_NAME = BRINDLE_EXPECT_BITS == 64 ? "egbbso64.so" : "egbbso.so";
const std::string FIXTURES = BRINDLE_EGBB_FIXTURES;

// A scratch folder "egbb" holding a copy of one stand-in library, which appends each load to
// loads.log and answers every probe with `result`.
std::string install_fixture(const ScratchDir& dir, const std::string& fixture, int result = 99999) {
    // The trailing slash is part of the returned path, and the expected "load ..." lines rely on
    // it.
    const std::string egbb = dir.path() + "/egbb/";
    fs::create_directory(egbb);
    // copy_file throws when the target already exists, so a ScratchDir can take one fixture; tests
    // that need several libraries use several ScratchDirs.
    fs::copy_file(FIXTURES + fixture + "/" + LIBRARY_NAME, egbb + LIBRARY_NAME);
    // The log starts out empty, so reading "" back later means that no load took place.
    dir.write("egbb/loads.log", "");
    dir.write("egbb/result", std::to_string(result) + "\n");
    return egbb;
}

// The bitbase lines of the start-up report.
std::string bitbase_lines(const std::string& out) {
    // Cuts out what stands between the end of the "Book learning" line and the "Hash table size"
    // line. A missing marker gives "<no report>", which matches no expected text, so a lost report
    // can't pass for an empty one.
    size_t from = out.find("Book learning ");
    size_t to = out.find("Hash table size: ");
    if (from == std::string::npos || to == std::string::npos) return "<no report>";
    from = out.find('\n', from) + 1;
    return out.substr(from, to - from);
}

TEST(EgbbStartup, ReportsTheLoadTypeAndFiveMen) {
    struct Case {
        const char* config;
        const char* lines;
        const char* loaded;  // loads.log: type code and cache size handed over, "" = none
    };
    // The cache setting counts units of 1048576 bytes: 16 becomes 16777216, and without the
    // setting 4194304 (4 units) is handed over. The codes are none 0, 4men 1, smart 2, 5men 3.
    // Type "none" still loads the library, while "off" doesn't touch it. egbb_5men changes the
    // report line but not the code.
    const std::vector<Case> cases = {
        {"egbb_load_type = 4men\n", "5-men egbbs disabled\nEgbb load type: 4-men\n", " 4194304 1\n"},
        {"egbb_load_type = 5men\negbb_5men = on\n", "5-men egbbs enabled (if available)\nEgbb load type: 5-men\n",
         " 4194304 3\n"},
        {"egbb_load_type = smart\negbb_cache = 16\n", "5-men egbbs disabled\nEgbb load type: smart\n",
         " 16777216 2\n"},
        {"egbb_load_type = none\negbb_5men = on\n", "5-men egbbs enabled (if available)\nEgbb load type: none\n",
         " 4194304 0\n"},
        {"egbb_load_type = off\n", "Endgame bitbases disabled\n", ""},
        {"egbb_5men = on\n", "Endgame bitbases disabled\n", ""},  // off unless a load type is set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        ScratchDir dir;
        std::string egbb = install_fixture(dir, "recorder");
        // The folder is given without a trailing slash here, yet the log line expected below has
        // one: the engine must add it to a path from the config too.
        dir.write("brindle.conf", "egbb_path = " + dir.path() + "/egbb\n" + c.config);
        EngineResult r = run_engine_in(dir.path(), "quit\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(bitbase_lines(r.out), c.lines);
        EXPECT_EQ(r.err, "");
        // The whole log is compared, so a second load would fail the test as well as wrong
        // settings would.
        EXPECT_EQ(dir.read("egbb/loads.log"), *c.loaded ? "load " + egbb + c.loaded : "");
    }
}

TEST(EgbbStartup, BrokenLibraryIsReportedAndTheEngineRunsOn) {
    struct Case {
        const char* fixture;
        const char* err;
    };
    // Each fixture lacks one of the two functions, and the error names the missing one.
    const std::vector<Case> cases = {
        {"only_load", "Can't find bitbase probe function\n"},
        {"only_probe", "Can't find bitbase load function\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ScratchDir dir;
        install_fixture(dir, c.fixture);
        dir.write("brindle.conf", "egbb_path = " + dir.path() + "/egbb\negbb_load_type = 4men\n");
        // The ping comes after the failed load, so its pong shows that the engine still takes
        // commands.
        EngineResult r = run_engine_in(dir.path(), "xboard\nping 1\nquit\n");
        EXPECT_EQ(r.status, 0);
        // The report says disabled although the config asks for 4men: a failed load counts as no
        // bitbases.
        EXPECT_EQ(bitbase_lines(r.out), "Endgame bitbases disabled\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find("pong 1\n"), std::string::npos);
    }
}

TEST(EgbbXboard, EgtpathLoadsOnceAndSilently) {
    ScratchDir dir;
    std::string egbb = install_fixture(dir, "recorder");
    ScratchDir other;
    std::string second = install_fixture(other, "recorder");
    // The broken library is tried first. Its failure must not count as a load, or the good library
    // after it would be turned away as well.
    ScratchDir broken;
    std::string broken_dir = install_fixture(broken, "only_load");
    dir.write("brindle.conf", "");
    // Without the trailing slash: the engine adds it.
    egbb.pop_back();
    EngineResult r = run_engine_in(dir.path(), "xboard\nping 1\negtpath scorpio " + broken_dir +
                                                   "\nping 2\negtpath scorpio " + egbb + "\nping 3\negtpath scorpio " +
                                                   second + "\nping 4\nquit\n");
    EXPECT_EQ(r.status, 0);
    // The four pongs must be adjacent, which proves that none of the three egtpath commands wrote
    // to standard output. Their messages go to the error output, checked next in the order of the
    // commands.
    EXPECT_NE(r.out.find("pong 1\npong 2\npong 3\npong 4\n"), std::string::npos);
    EXPECT_EQ(r.err, "Can't find bitbase probe function\nBitbases are already loaded\n");
    // An off load type becomes 4-men; the first library that loads stays.
    EXPECT_EQ(dir.read("egbb/loads.log"), "load " + egbb + "/ 4194304 1\n");
    EXPECT_EQ(other.read("egbb/loads.log"), "");
}

// Each bitbase option reloads the library with the new settings; an unchanged value, or a
// folder not yet configured, loads nothing.
TEST(EgbbOptions, ChangesReloadTheLibrary) {
    ScratchDir dir;
    std::string egbb = install_fixture(dir, "recorder");
    dir.write("brindle.conf", "egbb_path = " + egbb + "\negbb_load_type = 4men\n");
    EngineResult r = run_engine_in(dir.path(),
                                   "xboard\nping 1\noption Egbb Load Type=smart\noption Egbb Cache=32\n"
                                   "option Egbb Five Men=1\noption Egbb Five Men=1\noption Egbb Load Type=off\n"
                                   "option Egbb Load Type=5men\nquit\n");
    EXPECT_EQ(r.status, 0);
    // Five reports for six options: the repeated Five Men=1 prints nothing.
    EXPECT_EQ(r.out.substr(r.out.find("pong 1\n")),
              "pong 1\n"
              "5-men egbbs disabled\nEgbb load type: smart\n"
              "5-men egbbs disabled\nEgbb load type: smart\n"
              "5-men egbbs enabled (if available)\nEgbb load type: smart\n"
              "Endgame bitbases disabled\n"
              "5-men egbbs enabled (if available)\nEgbb load type: 5-men\n");
    EXPECT_EQ(r.err, "");
    const std::string load = "load " + egbb + " ";
    // The first load is from start-up. Then come smart (code 2), the cache (32 * 1048576 =
    // 33554432), Five Men, which reloads with the same two numbers, and 5men (code 3). Switching
    // to off adds no line, and the cache size set earlier outlives it.
    EXPECT_EQ(dir.read("egbb/loads.log"), load + "4194304 1\n" + load + "4194304 2\n" + load + "33554432 2\n" +
                                              load + "33554432 2\n" + load + "33554432 3\n");

    // Without a folder the settings wait for egtpath.
    ScratchDir other;
    egbb = install_fixture(other, "recorder");
    other.write("brindle.conf", "");
    r = run_engine_in(other.path(), "xboard\nping 1\noption Egbb Load Type=smart\noption Egbb Cache=16\nping 2\n"
                                    "egtpath scorpio " + egbb + "\nquit\n");
    // Adjacent pongs show that the two options printed no report while there was no folder.
    EXPECT_NE(r.out.find("pong 1\npong 2\n"), std::string::npos);
    // A single load carries both waiting settings, so smart is not replaced by the 4-men that
    // egtpath picks when the type is off.
    EXPECT_EQ(other.read("egbb/loads.log"), "load " + egbb + " 16777216 2\n");
}

// A FIFO under the library's name, however the folder is given, is refused at once: the engine
// answers and goes on without bitbases.
TEST(EgbbStartup, FifoAsTheLibraryNeverBlocks) {
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and none
    // does here. An engine that opened it that way would hang before its answer.
    struct Case {
        const char* what;
        bool config;         // the folder in brindle.conf
        std::string input;   // %s: the folder
        std::string answer;  // the engine's answer after the load
    };
    const std::vector<Case> cases = {
        {"brindle.conf", true, "xboard\nping 1\n", "pong 1\n"},
        {"xboard egtpath", false, "xboard\negtpath scorpio %s\nping 1\n", "pong 1\n"},
        {"UCI Egbb Path", false, "uci\nsetoption name Egbb Path value %s\nisready\n", "readyok\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string egbb = dir.path() + "/egbb/";
        fs::create_directory(egbb);
        ASSERT_EQ(mkfifo((egbb + LIBRARY_NAME).c_str(), 0644), 0);
        // The config case names the folder here and has no %s in its input; the other two start
        // with an empty config and get the folder by command.
        dir.write("brindle.conf", c.config ? "egbb_path = " + egbb + "\negbb_load_type = 4men\n" : "");
        std::string input = c.input;
        const size_t at = input.find("%s");
        if (at != std::string::npos) input.replace(at, 2, egbb);
        EngineProcess engine(dir.path());
        engine.send(input);
        // Generous for a loaded machine; a blocked engine never answers.
        EXPECT_NE(engine.read_until(c.answer, 20000), "");
        engine.send("quit\n");
        EngineResult r = engine.wait();
        EXPECT_EQ(r.status, 0);
        // The exact match also shows that the refusal is reported once, in the same words for all
        // three ways.
        EXPECT_EQ(r.err, "Can't load egbb library " + egbb + LIBRARY_NAME + ": not a regular file\n");
    }
}

// Without /proc the library is loaded by its name, once it has been seen to be a regular file.
TEST(EgbbStartup, LoadsWithoutProc) {
#ifdef BRINDLE_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime needs /proc";
#endif
    // An empty tmpfs mounted over /proc hides it; the test for /proc/self confirms that it is
    // really gone.
    const std::string hide_proc = "mount -t tmpfs none /proc && ! test -e /proc/self";
    // A trial run, since some systems forbid unprivileged namespaces. -r maps the user to root so
    // that mount is allowed, and -m keeps the mount private to that process.
    if (system(("unshare -rm /bin/sh -c '" + hide_proc + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no mount namespace to hide /proc in";
    ScratchDir dir;
    const std::string egbb = install_fixture(dir, "recorder");
    // The FIFO folder is offered before the good one, so one session shows both that the file type
    // is still checked without /proc and that a regular file then loads.
    const std::string fifo = dir.path() + "/fifo/";
    fs::create_directory(fifo);
    ASSERT_EQ(mkfifo((fifo + LIBRARY_NAME).c_str(), 0644), 0);
    dir.write("brindle.conf", "");
    // exec puts the engine in the shell's place, so the pipes and the exit status seen by the test
    // are the engine's own.
    EngineProcess engine(dir.path(), "/usr/bin/unshare",
                         {"-rm", "/bin/sh", "-c", hide_proc + " && exec '" + BRINDLE_BINARY + "'"});
    engine.send("xboard\negtpath scorpio " + fifo + "\negtpath scorpio " + egbb + "\nping 1\n");
    EXPECT_NE(engine.read_until("pong 1\n", 20000), "");
    engine.send("quit\n");
    EngineResult r = engine.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Can't load egbb library " + fifo + LIBRARY_NAME + ": not a regular file\n");
    EXPECT_EQ(dir.read("egbb/loads.log"), "load " + egbb + " 4194304 1\n");
}

struct Line {
    int depth;
    int score;
};

// The thinking lines ("depth score time nodes pv") of an xboard session.
std::vector<Line> thinking_lines(const std::string& out) {
    // Keeps the lines that start with a digit and hold four numbers followed by a word; moves,
    // pongs and reports drop out.
    std::vector<Line> lines;
    std::istringstream in(out);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream words(text);
        Line l;
        long time = 0, nodes = 0;
        std::string first_move;
        // For an empty line text[0] is the terminating null, which is no digit, so the line is
        // skipped. The cast is needed because isdigit is undefined for negative char values.
        if (!isdigit(static_cast<unsigned char>(text[0]))) continue;
        if (words >> l.depth >> l.score >> time >> nodes >> first_move) lines.push_back(l);
    }
    return lines;
}

// Accepts 5001 to 9999 with either sign, so -6000 passes and 5000 does not. Callers that care who
// wins check the sign themselves.
bool is_bitbase_score(int score) { return std::abs(score) > 5000 && std::abs(score) < 10000; }

// Builds the input up to "go" and leaves out quit, so the caller can wait for the move first. An
// empty egt_dir gives a search without bitbases.
std::string search_session(const std::string& egt_dir, const std::string& fen, int depth) {
    std::string input = "xboard\nprotover 2\npost\nsd " + std::to_string(depth) + "\nsetboard " + fen + "\n";
    if (!egt_dir.empty()) input += "egtpath scorpio " + egt_dir + "\n";
    return input + "go\n";
}

// White has Ke1 and Ra1 against Ke5 and is to move: three men, a won ending.
const char* const ROOK_ENDING = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1";

// A library that calls every position a draw, or a win for the side to move, takes over the score.
TEST(EgbbSearch, ScoresComeFromTheLibrary) {
    for (int result : {0, 100}) {
        SCOPED_TRACE(result);
        ScratchDir dir;
        std::string egbb = install_fixture(dir, "recorder", result);
        EngineProcess engine(dir.path());
        engine.send(search_session(egbb, ROOK_ENDING, 4));
        ASSERT_NE(engine.read_until("move "), "");
        engine.send("quit\n");
        EngineResult r = engine.wait();
        std::vector<Line> lines = thinking_lines(r.out);
        // Without this check an empty list would pass, as the loop below would test nothing.
        ASSERT_FALSE(lines.empty());
        for (const Line& l : lines) {
            SCOPED_TRACE(l.depth);
            // With 100 the library promises a win to whichever side is to move, before and after a
            // move alike, so the size of the score is checked and not its sign.
            if (result == 0) EXPECT_EQ(l.score, 0);
            else EXPECT_TRUE(is_bitbase_score(l.score)) << l.score;
        }
    }
}

// The search reads the load type while it probes: switching the bitbases off waits for the
// move, and the library is unloaded then.
TEST(EgbbOptions, LoadTypeOffDuringASearch) {
    ScratchDir dir;
    std::string egbb = install_fixture(dir, "recorder");
    dir.write("brindle.conf", "egbb_path = " + egbb + "\negbb_load_type = 4men\n");
    EngineProcess engine(dir.path());
    // One second per move leaves time for the option and the ping to arrive while the engine is
    // still thinking.
    engine.send(std::string("xboard\nsetboard ") + ROOK_ENDING + "\nst 1\nping 1\n");
    ASSERT_NE(engine.read_until("pong 1\n"), "");
    // Sent in one piece, so the option reaches the engine before ping 2 and its effect would show
    // up ahead of the pong or the move if it didn't wait.
    engine.send("go\noption Egbb Load Type=off\nping 2\n");
    EXPECT_NE(engine.read_until("pong 2\n"), "");
    // The line right after pong 2 must be the move; a report printed too early would be read here
    // instead.
    const std::string move = engine.read_until("\n");
    EXPECT_EQ(move.rfind("move ", 0), 0u) << move;
    engine.send("ping 3\n");
    // The report comes after the move and before the next answer, with nothing else between them.
    EXPECT_EQ(engine.read_until("pong 3\n"), "Endgame bitbases disabled\npong 3\n");
    engine.send("quit\n");
    EngineResult r = engine.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("egbb/loads.log"), "load " + egbb + " 4194304 1\n");
}

// UCI's bench runs without bitbases, like brindle bench, and loads them again afterwards with
// the settings in force: a search then takes its scores from them.
TEST(EgbbOptions, UciBenchLoadsTheBitbasesAgain) {
#ifdef BRINDLE_SANITIZED
    GTEST_SKIP() << "the benchmark runs in the Release builds";
#endif
    ScratchDir dir;
    const std::string egbb = install_fixture(dir, "recorder", 100);
    dir.write("brindle.conf", "egbb_path = " + egbb + "\negbb_load_type = 4men\n");
    EngineProcess engine(dir.path());
    engine.send("uci\nbench\n");
    const std::string bench = engine.read_until(" nps\n", 120000);
    // The fixture calls every position a win, which would upset the search if the bench probed it;
    // the node count has to match the build's expected number exactly.
    EXPECT_NE(bench.find("\nMain nodes searched: " BRINDLE_BENCH_MAIN_NODES "\n"), std::string::npos) << bench;
    engine.send(std::string("position fen ") + ROOK_ENDING + "\ngo depth 4\n");
    const std::string search = engine.read_until("bestmove ");
    EXPECT_NE(search, "");
    // The last score belongs to the deepest finished report. The 10 added below is the length of "
    // score cp ", and stoi stops at the space after the number.
    size_t at = search.rfind(" score cp ");
    ASSERT_NE(at, std::string::npos) << search;
    EXPECT_GT(std::stoi(search.substr(at + 10)), 5000) << search;
    engine.send("quit\n");
    const EngineResult r = engine.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string load = "load " + egbb + " 4194304 1\n";
    // One load at start-up and one after the bench, with equal settings.
    EXPECT_EQ(dir.read("egbb/loads.log"), load + load);
}

#ifdef BRINDLE_EGBB_LIB_DIR

const std::string REAL_LIBRARY = BRINDLE_EGBB_LIB_DIR;

// Runs one search in a fresh engine. A timeout gives an empty list, which the callers'
// ASSERT_FALSE turns into a failure.
std::vector<Line> search_lines(const std::string& egt_dir, const std::string& fen, int depth) {
    ScratchDir dir;
    EngineProcess engine(dir.path());
    engine.send(search_session(egt_dir, fen, depth));
    if (engine.read_until("move ", 60000).empty()) return {};
    engine.send("quit\n");
    return thinking_lines(engine.wait().out);
}

TEST(EgbbSearch, RookEndingIsWonWithTheTablesOnly) {
    std::vector<Line> with = search_lines(REAL_LIBRARY, ROOK_ENDING, 5);
    ASSERT_FALSE(with.empty());
    // White is to move and wins, and scores are seen from the side to move, hence the positive
    // sign.
    for (const Line& l : with) EXPECT_TRUE(is_bitbase_score(l.score) && l.score > 0) << l.score;
    std::vector<Line> without = search_lines("", ROOK_ENDING, 5);
    ASSERT_FALSE(without.empty());
    // The same search without tables must stay outside the bitbase range, or the check above would
    // prove nothing about the library.
    for (const Line& l : without) EXPECT_FALSE(is_bitbase_score(l.score)) << l.score;
}

TEST(EgbbSearch, PawnEndingFollowsTheTables) {
    // Kd5, Pd4 against Kd7: a draw with White to move, lost for Black to move.
    std::vector<Line> white = search_lines(REAL_LIBRARY, "8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", 6);
    ASSERT_FALSE(white.empty());
    // The last line is the deepest search; shallower ones are not checked.
    EXPECT_EQ(white.back().score, 0);
    std::vector<Line> black = search_lines(REAL_LIBRARY, "8/3k4/8/3K4/3P4/8/8/8 b - - 0 1", 6);
    ASSERT_FALSE(black.empty());
    // Black is to move and loses, so the score is negative.
    EXPECT_TRUE(is_bitbase_score(black.back().score) && black.back().score < 0) << black.back().score;
}

// Unloaded and loaded again by an option, the library still answers.
TEST(EgbbSearch, TablesAnswerAfterAReload) {
    ScratchDir dir;
    dir.write("brindle.conf", "");
    EngineProcess engine(dir.path());
    // egtpath does the first load and the cache option, sent before go, forces the second, so the
    // search probes a reloaded library.
    engine.send(std::string("xboard\nprotover 2\npost\nsd 5\nsetboard ") + ROOK_ENDING + "\negtpath scorpio " +
                REAL_LIBRARY + "\noption Egbb Cache=8\ngo\n");
    ASSERT_NE(engine.read_until("move ", 60000), "");
    engine.send("quit\n");
    EngineResult r = engine.wait();
    // egtpath loads silently, so this report can only come from the reload by the option.
    EXPECT_NE(r.out.find("Egbb load type: 4-men\n"), std::string::npos);
    std::vector<Line> lines = thinking_lines(r.out);
    ASSERT_FALSE(lines.empty());
    for (const Line& l : lines) EXPECT_TRUE(is_bitbase_score(l.score) && l.score > 0) << l.score;
    EXPECT_EQ(r.err, "");
}

// The engine plays both sides of K+R v K at a fixed depth until White mates or Black resigns.
TEST(EgbbSearch, ConvertsTheRookEnding) {
    ScratchDir dir;
    dir.write("brindle.conf", "");
    EngineProcess engine(dir.path());
    engine.send("xboard\nprotover 2\npost\nsd 4\nsetboard " + std::string(ROOK_ENDING) + "\negtpath scorpio " +
                REAL_LIBRARY + "\n");
    bool won = false;
    // Each go makes the engine move for the side whose turn it is, so the loop plays both sides.
    // 80 plies, 40 moves a side, is the limit for the win.
    for (int ply = 0; ply < 80 && !won; ply++) {
        SCOPED_TRACE(ply);
        engine.send("go\n");
        for (;;) {
            // Takes one line at a time and leaves the rest unread. A result printed after a move
            // is therefore picked up in the next round.
            std::string line = engine.read_until("\n", 60000);
            ASSERT_NE(line, "");
            if (line.find("1-0 {") != std::string::npos) won = true;
            // "-1 {" matches a Black win, "0-1 {", but not "1-0 {"; the last pattern is a draw.
            // Neither sets won, so such a game fails the test.
            if (won || line.find("-1 {") != std::string::npos || line.find("1/2-1/2") != std::string::npos) break;
            if (line.rfind("move ", 0) == 0) break;
        }
    }
    engine.send("quit\n");
    EngineResult r = engine.wait();
    // A failure shows the last 3000 characters of the session, or the whole of a shorter one.
    EXPECT_TRUE(won) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    EXPECT_EQ(r.err, "");
}

#endif

}  // namespace
