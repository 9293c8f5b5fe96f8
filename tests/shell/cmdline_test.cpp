#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "support/engine_process.h"

namespace {

// XBoard gives up on an engine that prints any of these, on either stream.
const char* const GUI_FATAL_PHRASES[] = {"not found", "No such file", "Permission denied",
                                         "can't alloc", "unknown host", "No remote directory"};

struct ArgCase {
    const char* what;
    std::vector<std::string> args;
    const char* input;  // sent to standard input
    std::string out;    // the exact standard output, or when the engine starts how it goes on after its report
    std::string err;    // exact standard error
    bool starts;        // the engine started and answered its input
};

const ArgCase ARG_CASES[] = {
    {"Version", {"--version"}, "quit\n", "Brindle 1.0\n", "", false},
    {"VersionAfterAnUnknownArgument", {"-x", "--version"}, "quit\n", "Brindle 1.0\n",
     "Ignoring unknown argument: -x\n", false},
    {"FirstOfHelpAndVersionWins", {"--version", "--help"}, "quit\n", "Brindle 1.0\n", "", false},
    {"UnknownArgument", {"-x"}, "quit\n", "White(1): ", "Ignoring unknown argument: -x\n", true},
    {"EachUnknownArgumentOnItsOwnLine", {"-x", "deep"}, "quit\n", "White(1): ",
     "Ignoring unknown argument: -x\nIgnoring unknown argument: deep\n", true},
    {"LineEndInsideAnArgumentKeepsOneLine", {"a\nb\tc"}, "quit\n", "White(1): ",
     "Ignoring unknown argument: a?b?c\n", true},
    {"LongArgumentIsCut", {std::string(300, 'y')}, "quit\n", "White(1): ",
     "Ignoring unknown argument: " + std::string(255, 'y') + "\n", true},
    {"GuiPassingAWordStillGetsTheXboardEngine", {"xboard"}, "xboard\nprotover 2\nquit\n",
     "White(1): \nfeature done=0\n",
     "Ignoring unknown argument: xboard\n", true},
};

class CommandLine : public testing::TestWithParam<ArgCase> {};

TEST_P(CommandLine, AnswersOrStartsTheEngine) {
    const ArgCase& c = GetParam();
    ScratchDir dir;
    // An empty configuration: the only standard-error lines are those of the command line.
    // An answer comes before the configuration is read: without one, reading would be reported.
    if (c.starts) dir.write("brindle.conf", "");
    EngineProcess engine(dir.path(), "", c.args);
    engine.send(c.input);
    const EngineResult r = engine.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    if (c.starts) {
        EXPECT_NE(r.out.find("Type \"help\" to display a list of commands\n"), std::string::npos) << r.out;
        EXPECT_EQ(after_startup(r.out).rfind(c.out, 0), 0u) << r.out;
    } else {
        EXPECT_EQ(r.out, c.out);
    }
    for (const char* phrase : GUI_FATAL_PHRASES) {
        EXPECT_EQ(r.out.find(phrase), std::string::npos) << phrase;
        EXPECT_EQ(r.err.find(phrase), std::string::npos) << phrase;
    }
}

void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.what; }

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::ValuesIn(ARG_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

// The usage text: what the program is, where its files live, what it speaks, where the manual is;
// and it leaves before reading its configuration (no brindle.conf: any read would be reported).
TEST(CommandLineHelp, DescribesTheProgramAndExits) {
    ScratchDir dir;
    EngineProcess engine(dir.path(), "", {"--help"});
    engine.send("quit\n");
    const EngineResult r = engine.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: brindle [--help | --version | bench]\n", 0), 0u) << r.out;
    for (const char* part : {"Brindle 1.0, a chess engine", "working directory", "brindle.conf", "book.bin",
                             "errlog.txt", "gamelog.txt", "games.pgn", "console", "xboard protocol",
                             "UCI, which they select by sending \"uci\"", "--help", "--version",
                             "  bench      run the benchmark with the default settings",
                             "man 6 brindle\n"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    EXPECT_EQ(r.out.find("Initializing"), std::string::npos);
    for (const char* phrase : GUI_FATAL_PHRASES) EXPECT_EQ(r.out.find(phrase), std::string::npos) << phrase;
}

}  // namespace
