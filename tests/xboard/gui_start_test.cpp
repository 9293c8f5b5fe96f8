/*
 * Runs the engine once per start-up problem, such as a missing settings file or bitbase folder,
 * and checks that it still answers the GUI and exits with status 0. Each table row picks the state
 * of brindle.conf, the input around the switch to xboard mode and the exact error output. The loop
 * builds a fresh directory from the row, runs the whole session in it and then examines both
 * output streams.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include "support/engine_process.h"
#include "support/gui_fatal.h"

namespace {

enum class Config { EMPTY, NONE, FOLDER, MISSING_EGBB };

struct StartCase {
    const char* what;
    Config config;
    std::string before;  // console lines before the GUI's start
    std::string during;  // lines after the feature exchange
    std::string err;
};

TEST(GuiStart, NothingFatalReachesTheGui) {
    const std::string library = BRINDLE_EXPECT_BITS == 64 ? "egbbso64.so" : "egbbso.so";
    const std::string no_library = "Can't load egbb library /no/such/folder/" + library + ": does not exist\n";
    const std::vector<StartCase> cases = {
        {"no brindle.conf", Config::NONE, "", "", "No brindle.conf in this directory; the defaults apply\n"},
        {"brindle.conf is a folder", Config::FOLDER, "", "", "Can't use brindle.conf: not a regular file\n"},
        {"egbb_path to a missing folder", Config::MISSING_EGBB, "", "", no_library},
        {"egtpath to a missing folder", Config::EMPTY, "", "egtpath scorpio /no/such/folder\n", no_library},
        {"missing PGN and EPD files", Config::EMPTY, "readpgn missing.pgn\ntestsuite 1 missing.epd\n", "",
         "Can't open PGN file missing.pgn: does not exist\nCan't open file missing.epd: does not exist\n"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // Config::NONE writes nothing; the empty file keeps the "No brindle.conf" notice out of
        // the exact stderr comparison below.
        if (c.config == Config::EMPTY) dir.write("brindle.conf", "");
        if (c.config == Config::FOLDER) std::filesystem::create_directory(dir.path() + "/brindle.conf");
        if (c.config == Config::MISSING_EGBB)
            dir.write("brindle.conf", "egbb_path = /no/such/folder\negbb_load_type = 4men\n");
        // The ping comes after all the row's lines, so its pong shows the engine got past them.
        EngineResult r = run_engine_in(dir.path(), c.before + "xboard\nprotover 2\n" + c.during +
                                                       "new\nping 1\nquit\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(gui_fatal_line(r.out), "");
        // Stderr does carry the expected messages, so this also checks that their wording does not
        // count as fatal.
        EXPECT_EQ(gui_fatal_line(r.err), "");
        EXPECT_EQ(r.err, c.err);
        // Started on the defaults, answered the GUI and left nothing of its own behind.
        EXPECT_NE(r.out.find("Endgame bitbases disabled\nHash table size: 48 MB\n"), std::string::npos);
        EXPECT_NE(r.out.find(" done=1\n"), std::string::npos);
        EXPECT_NE(r.out.find("pong 1\n"), std::string::npos);
        EXPECT_FALSE(dir.exists("errlog.txt"));
    }
}

}  // namespace
