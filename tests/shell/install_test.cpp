/*
 * Installs the finished build under a scratch prefix, compares the files there with an exact list
 * and runs the installed engine, then renders the manual page and checks it against the engine's
 * command tables. Tools such as groff and man go through run_tool, which hands back exit status,
 * stdout and stderr for the assertions. The manual is read from the source tree, so its tests
 * don't depend on the install test having run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include "app/console.h"
#include "support/engine_process.h"
#include "uci/uci.h"
#include "xboard/xboard.h"

namespace fs = std::filesystem;

namespace {

const std::string MANUAL = std::string(BRINDLE_SOURCE_DIR) + "/doc/brindle.6";

// Runs a program with `args` (an inherited DESTDIR would move the installation elsewhere).
EngineResult run_tool(const std::string& program, std::vector<std::string> args) {
    ScratchDir dir;
    // With program "man" the command becomes `env -u DESTDIR man ...`; env also looks the program
    // up in PATH, so bare names work.
    args.insert(args.begin(), {"-u", "DESTDIR", program});
    EngineProcess tool(dir.path(), "/usr/bin/env", args);
    return tool.wait(120000);
}

std::set<std::string> files_below(const fs::path& root) {
    std::set<std::string> files;
    // Paths are made relative to the root so they compare with fixed names; an empty directory
    // leaves no trace in the result.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// The whole installation in one test: parallel installs of one build would race on its manifest.
TEST(Install, PutsTheEngineItsManualAndItsGuiEntriesUnderThePrefix) {
    ScratchDir prefix;
    const EngineResult install = run_tool(BRINDLE_CMAKE, {"--install", BRINDLE_BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    std::set<std::string> expected = {"bin/brindle", "share/man/man6/brindle.6",
                                      "share/games/plugins/xboard/brindle.eng",
                                      "share/games/plugins/uci/brindle.eng"};
#ifdef BRINDLE_EGBB_LIB_DIR
    expected.insert("lib/brindle/egbbso64.so");
#endif
    // Set equality fails on an unexpected extra file as well as on a missing one.
    EXPECT_EQ(files_below(prefix.path()), expected);
    for (const char* protocol : {"xboard", "uci"})
        EXPECT_EQ(prefix.read(std::string("share/games/plugins/") + protocol + "/brindle.eng"),
                  "plugin spec 0.0\nbrindle\nchess\n") << protocol;

    const std::string binary = prefix.path() + "/bin/brindle";
    ScratchDir work;
    EngineProcess version(work.path(), binary, {"--version"});
    const EngineResult v = version.wait();
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "Brindle 1.0\n");

#ifdef BRINDLE_EGBB_LIB_DIR
    // The folder users give as egbb_path holds a library the engine loads.
    work.write("brindle.conf", "egbb_path = " + prefix.path() + "/lib/brindle\negbb_load_type = 4men\n");
    EngineProcess engine(work.path(), binary);
    engine.send("quit\n");
    const EngineResult r = engine.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("5-men egbbs disabled\nEgbb load type: 4-men\n"), std::string::npos) << r.out;
#endif
}

struct RenderCase {
    const char* what;
    const char* program;
    std::vector<std::string> args;
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.what; }

// groff's -z discards the rendered page, while man's page goes to stdout, so the test looks for
// warnings on stderr only. MANUAL must stay defined above this table, which copies its value
// during start-up initialization.
const RenderCase RENDER_CASES[] = {
    {"Groff", "groff", {"-man", "-ww", "-z", MANUAL}},
    {"Man", "man", {"--warnings", "-l", MANUAL}},
};

class ManualRenders : public testing::TestWithParam<RenderCase> {};

TEST_P(ManualRenders, WithoutWarnings) {
    const RenderCase& c = GetParam();
    const EngineResult r = run_tool(c.program, c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// The case name becomes part of the test name, so `what` must hold only characters GoogleTest
// accepts there, with no spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ManualRenders, testing::ValuesIn(RENDER_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

// Every command the engine accepts has an entry of its own: a tag line that starts with its name.
TEST(Manual, HasAnEntryForEveryCommand) {
    const EngineResult r = run_tool("groff", {"-man", "-Tascii", "-P-cbou", MANUAL});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const ConsoleCommand& cmd : console_commands) names.push_back(cmd.name);
    // Entries without a name are skipped, since building a std::string from a null pointer is
    // undefined.
    for (const XbCommand& cmd : xboard_commands)
        if (cmd.name) names.push_back(cmd.name);
    for (int i = 0; i < UCI_COMMAND_COUNT; i++) names.push_back(uci_commands[i].name);
    for (const std::string& name : names) {
        // A tag line is indented by exactly seven spaces. Dots and question marks in a name are
        // escaped to match literally, and the closing space or newline keeps a name from matching
        // a longer one that starts with it.
        const std::regex entry("(^|\n) {7}" + std::regex_replace(name, std::regex("[.?]"), "\\$&") + "( |\n)");
        EXPECT_TRUE(std::regex_search(r.out, entry)) << name;
    }
}

}  // namespace
