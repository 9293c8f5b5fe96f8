#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include "uci/uci_support.h"

namespace fs = std::filesystem;

namespace {

// The first UCI line stands on a line of its own after the console prompt; the start-up report
// before it is the console's.
TEST(UciHandshake, IdentifiesItselfAndListsTheOptions) {
    UciEngine uci;
    EXPECT_EQ(uci.handshake, "White(1): \n" + UCI_ID + uci_option_lines({}) + "uciok\n");
    EXPECT_NE(uci.engine->all_out().find("Type \"help\" to display a list of commands\n"), std::string::npos);
    // Sent again, the handshake comes again, without the empty line.
    uci.send("uci\n");
    EXPECT_EQ(uci.engine->read_until("uciok\n"), UCI_ID + uci_option_lines({}) + "uciok\n");
    const EngineResult r = uci.quit();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(UciHandshake, OptionsStartFromTheConfiguration) {
    UciEngine uci("hash = 8\nbookmode = off\nthreads = 3\negbb_load_type = smart\negbb_5men = on\n"
                  "egbb_cache = 32\negbb_path = /nowhere/egbb\nlimit_strength = on\nelo = 1700\n");
    // Fields left alone keep the values an unconfigured engine lists, so an option that changed
    // without being named in the configuration would fail the comparison too.
    UciOptionsShown shown;
    shown.hash_mb = 8;
    shown.own_book = false;
    // The configuration's threads is the setting that setoption changes as Perft Threads. The UCI
    // option Threads is a separate one, kept in search_threads here.
    shown.threads = 3;
    shown.load_type = "smart";
    shown.five_men = true;
    shown.cache_mb = 32;
    // The configuration gives the folder without a final slash, and the option list shows it with
    // one.
    shown.egbb_path = "/nowhere/egbb/";
    shown.limit_strength = true;
    shown.elo = 1700;
    EXPECT_EQ(uci.handshake, "White(1): \n" + UCI_ID + uci_option_lines(shown) + "uciok\n");
    EXPECT_EQ(uci.quit().status, 0);
}

// Each option takes its values, and the next handshake shows them; names match in any case.
TEST(UciSetoption, ChangesEveryOption) {
    UciEngine uci;
    // Names may hold spaces, so a name runs up to the word value: "Egbb Load Type value 5men" sets
    // Egbb Load Type to 5men. TRUE shows that a check value may come in any case as well. Clear
    // Hash takes no value.
    uci.send("setoption name Hash value 16\n"
             "setoption name Threads value 3\n"
             "setoption name multipv value 5\n"
             "setoption name OwnBook value false\n"
             "setoption name Egbb Load Type value 5men\n"
             "setoption name Egbb Five Men value true\n"
             "setoption name Egbb Cache value 64\n"
             "setoption name Perft Threads value 7\n"
             "setoption name move overhead value 250\n"
             "setoption name Ponder value true\n"
             "setoption name UCI_AnalyseMode value TRUE\n"
             "setoption name uci_limitstrength value true\n"
             "setoption name UCI_Elo value 2000\n"
             "setoption name Clear Hash\n");
    // Accepted options print nothing, so any text here means that one of the lines above was
    // refused.
    EXPECT_EQ(uci.sync(), "");
    uci.send("uci\n");
    UciOptionsShown shown;
    shown.hash_mb = 16;
    // Threads and Perft Threads get different numbers, 3 and 7, so that mixing up the two settings
    // would show in the list.
    shown.search_threads = 3;
    shown.multipv = 5;
    shown.own_book = false;
    shown.load_type = "5men";
    shown.five_men = true;
    shown.cache_mb = 64;
    shown.threads = 7;
    shown.move_overhead = 250;
    shown.ponder = true;
    shown.analyse = true;
    shown.limit_strength = true;
    // 2000 is accepted here while 2001 is refused in the next test, which pins the upper end of
    // the range.
    shown.elo = 2000;
    EXPECT_EQ(uci.engine->read_until("uciok\n"), UCI_ID + uci_option_lines(shown) + "uciok\n");
    const EngineResult r = uci.quit();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(UciSetoption, RefusesBadValuesAndUnknownNames) {
    struct Case {
        const char* line;
        const char* reply;
    };
    // Numbers are tried just outside their range, such as 1349 and 2001 for UCI_Elo, and with text
    // after the digits, such as 12MB and 1500.5, which must not be read as 12 or 1500. Check
    // options refuse on, yes and 1. A missing value, an unknown name and a missing name each have
    // a report of their own.
    const std::vector<Case> cases = {
        {"setoption name Hash value 0", "info string Bad value for option Hash: 0\n"},
        {"setoption name Hash value 65537", "info string Bad value for option Hash: 65537\n"},
        {"setoption name Hash value 12MB", "info string Bad value for option Hash: 12MB\n"},
        {"setoption name Hash", "info string Option Hash needs a value\n"},
        {"setoption name OwnBook value on", "info string Bad value for option OwnBook: on\n"},
        {"setoption name Egbb Load Type value 6men", "info string Bad value for option Egbb Load Type: 6men\n"},
        {"setoption name Egbb Five Men value 1", "info string Bad value for option Egbb Five Men: 1\n"},
        {"setoption name Egbb Cache value 2048", "info string Bad value for option Egbb Cache: 2048\n"},
        {"setoption name Perft Threads value 0", "info string Bad value for option Perft Threads: 0\n"},
        {"setoption name Move Overhead value -1", "info string Bad value for option Move Overhead: -1\n"},
        {"setoption name Move Overhead value 5001", "info string Bad value for option Move Overhead: 5001\n"},
        {"setoption name Ponder value yes", "info string Bad value for option Ponder: yes\n"},
        {"setoption name UCI_AnalyseMode", "info string Option UCI_AnalyseMode needs a value\n"},
        {"setoption name Clear Hash value now", "info string Bad value for option Clear Hash: now\n"},
        {"setoption name UCI_Chess960 value 1", "info string Bad value for option UCI_Chess960: 1\n"},
        {"setoption name UCI_LimitStrength value on", "info string Bad value for option UCI_LimitStrength: on\n"},
        {"setoption name UCI_Elo value 1349", "info string Bad value for option UCI_Elo: 1349\n"},
        {"setoption name UCI_Elo value 2001", "info string Bad value for option UCI_Elo: 2001\n"},
        {"setoption name UCI_Elo value 1500.5", "info string Bad value for option UCI_Elo: 1500.5\n"},
        {"setoption name UCI_Elo", "info string Option UCI_Elo needs a value\n"},
        // Some adapters send options of their own.
        {"setoption name UCI_Opponent value none 2800 computer Peer", "info string Unknown option: UCI_Opponent\n"},
        {"setoption name Threads value 0", "info string Bad value for option Threads: 0\n"},
        {"setoption name Threads value 257", "info string Bad value for option Threads: 257\n"},
        {"setoption name MultiPV value 0", "info string Bad value for option MultiPV: 0\n"},
        {"setoption name MultiPV value 257", "info string Bad value for option MultiPV: 257\n"},
        {"setoption name Search Threads value 4", "info string Unknown option: Search Threads\n"},
        {"setoption name  Book   Mode  value off", "info string Unknown option: Book Mode\n"},
        {"setoption Hash value 16", "info string setoption needs a name\n"},
    };
    UciEngine uci;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        uci.send(std::string(c.line) + "\n");
        // Reading the reply after each line ties a report to the line that caused it, and also
        // catches a second, unexpected report.
        EXPECT_EQ(uci.sync(), c.reply);
    }
    // Nothing changed.
    uci.send("uci\n");
    // The engine started without a configuration, so the list must equal that of a fresh one. A
    // value that was reported as bad but stored all the same would show up here.
    EXPECT_EQ(uci.engine->read_until("uciok\n"), UCI_ID + uci_option_lines({}) + "uciok\n");
    EXPECT_EQ(uci.quit().status, 0);
}

// The file name follows the word size the build is expected to have, and the same name picks the
// fixture and names its copy.
const std::string LIBRARY_NAME = BRINDLE_EXPECT_BITS == 64 ? "egbbso64.so" : "egbbso.so";

// A folder "egbb" of the scratch folder with the recording stand-in library.
std::string install_recorder(const ScratchDir& dir) {
    // The path keeps its final slash because file names are appended to it directly, and the
    // expected log lines contain it in that form.
    const std::string egbb = dir.path() + "/egbb/";
    fs::create_directory(egbb);
    fs::copy_file(std::string(BRINDLE_EGBB_FIXTURES) + "recorder/" + LIBRARY_NAME, egbb + LIBRARY_NAME);
    // The log starts out empty, so what is read at the end comes from this test's loads alone.
    dir.write("egbb/loads.log", "");
    return egbb;
}

// Egbb Path loads the library as egtpath does (an off load type becomes 4-men) and reports the
// bitbases as the start-up report does, in info strings; the other bitbase options reload it.
TEST(UciSetoption, EgbbPathLoadsTheLibrary) {
    UciEngine uci;
    // The engine is already running when the library is put in place, so the loads in the log come
    // from the setoption lines and not from start-up.
    const std::string egbb = install_recorder(uci.dir);
    std::string folder = egbb;
    folder.pop_back();  // the engine adds the "/"
    uci.send("setoption name Egbb Path value " + folder + "\n");
    EXPECT_EQ(uci.sync(), "info string 5-men egbbs disabled\ninfo string Egbb load type: 4-men\n");
    uci.send("setoption name Egbb Load Type value smart\n");
    EXPECT_EQ(uci.sync(), "info string 5-men egbbs disabled\ninfo string Egbb load type: smart\n");
    // <empty> is how UCI writes an empty string value. It turns the bitbases off, with the same
    // report as the folder without a library below.
    uci.send("setoption name Egbb Path value <empty>\n");
    EXPECT_EQ(uci.sync(), "info string Endgame bitbases disabled\n");
    uci.send("setoption name Egbb Path value " + uci.dir.path() + "/nothing\n");
    EXPECT_EQ(uci.sync(), "info string Endgame bitbases disabled\n");
    uci.send("uci\n");
    UciOptionsShown shown;
    // A folder that could not be used still stays as the option's value, with the slash added, and
    // the load type remains smart although the bitbases are disabled.
    shown.egbb_path = uci.dir.path() + "/nothing/";
    shown.load_type = "smart";
    EXPECT_EQ(uci.engine->read_until("uciok\n"), UCI_ID + uci_option_lines(shown) + "uciok\n");
    const EngineResult r = uci.quit();
    EXPECT_EQ(r.status, 0);
    // Four commands but two loads: the first path loads with 4-men, the change to smart loads
    // again, and neither <empty> nor the folder without a library adds a line. The last number, 1
    // and then 2, changes with the load type.
    EXPECT_EQ(uci.dir.read("egbb/loads.log"), "load " + egbb + " 4194304 1\nload " + egbb + " 4194304 2\n");
    // Why the last folder failed goes to standard error, in words a GUI accepts.
    EXPECT_NE(r.err.find("Can't load egbb library"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
}

}  // namespace
