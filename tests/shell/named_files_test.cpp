// Files the engine reads by name (config, book, PGN, PGN list, test suite) through the built
// engine: a folder, a FIFO or a device under such a name is said once and treated as absent, and
// opening it never waits.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "shell/text_match.h"
#include "support/engine_process.h"

namespace {

enum Kind { FOLDER, FIFO, DEVICE };

void make_unusable(const ScratchDir& dir, const std::string& name, Kind kind) {
    const std::string path = dir.path() + "/" + name;
    const int made = kind == FOLDER ? mkdir(path.c_str(), 0755)
                     : kind == FIFO ? mkfifo(path.c_str(), 0644)
                                    : symlink("/dev/zero", path.c_str());
    ASSERT_EQ(made, 0) << path;
}

// A regression that blocks in the open must fail, not hang: the engine gets a few seconds.
constexpr int TIMEOUT_MS = 5000;

const char* const READ_NONE = "PGN file read in [0-9]+\\.[0-9]{2} seconds\\.\n0 new positions were stored in the book\\.\n";
const char* const LIST_ONE =
    "PGN file\\(s\\) read in [0-9]+\\.[0-9]{2} seconds\\.\n2 new positions were stored in the book\\.\n";

TEST(NamedFiles, CommandsTakeOnlyRegularFiles) {
    struct Case {
        const char* what;
        const char* command;
        const char* name;  // the file made unusable
        Kind kind;
        std::string out;   // after the prompt, a pattern
        std::string err;
    };
    const std::vector<Case> cases = {
        {"readpgn of a FIFO", "readpgn games.pgn", "games.pgn", FIFO, READ_NONE, "Can't use games.pgn: not a regular file\n"},
        {"readpgn of a folder", "readpgn games.pgn", "games.pgn", FOLDER, READ_NONE,
         "Can't use games.pgn: not a regular file\n"},
        {"readpgn of a device", "readpgn games.pgn", "games.pgn", DEVICE, READ_NONE,
         "Can't use games.pgn: not a regular file\n"},
        {"readpgnlist of a folder", "readpgnlist list.txt", "list.txt", FOLDER, "", "Can't use list.txt: not a regular file\n"},
        {"readpgnlist of a FIFO", "readpgnlist list.txt", "list.txt", FIFO, "", "Can't use list.txt: not a regular file\n"},
        {"a FIFO named in a PGN list", "readpgnlist good.txt", "games.pgn", FIFO,
         std::string("Creating a new opening book\\.\\.\\.\nReading PGN file one\\.pgn\\.\\.\\.\n.*\n") + LIST_ONE,
         "Can't use games.pgn: not a regular file\n"},
        {"testsuite of a folder", "testsuite 1 suite.epd", "suite.epd", FOLDER, "", "Can't use suite.epd: not a regular file\n"},
        {"testsuite of a FIFO", "testsuite 1 suite.epd", "suite.epd", FIFO, "", "Can't use suite.epd: not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        dir.write("good.txt", "games.pgn\none.pgn\n");
        dir.write("one.pgn", "[Result \"1-0\"]\n\n1. e4 e5 1-0\n");
        make_unusable(dir, c.name, c.kind);
        EngineResult r = run_engine_in(dir.path(), std::string(c.command) + "\nquit\n", TIMEOUT_MS);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(full_match(after_startup(r.out), "White\\(1\\): " + c.out + "White\\(1\\): "));
        EXPECT_EQ(r.err, c.err);
    }
}

// At start-up: the defaults apply, or the book counts as missing, and the engine starts at once.
TEST(NamedFiles, StartUpTakesOnlyRegularFiles) {
    struct Case {
        const char* what;
        const char* name;
        Kind kind;
        const char* report_line;  // a line of the start-up report
        std::string err;
    };
    const std::vector<Case> cases = {
        {"brindle.conf a FIFO", "brindle.conf", FIFO, "Book learning ON\n", "Can't use brindle.conf: not a regular file\n"},
        {"brindle.conf a device", "brindle.conf", DEVICE, "Book learning ON\n", "Can't use brindle.conf: not a regular file\n"},
        {"book.bin a FIFO", "book.bin", FIFO, "No opening book was found\n", "Can't use book.bin: not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (std::string(c.name) != "brindle.conf") dir.write("brindle.conf", "");
        make_unusable(dir, c.name, c.kind);
        EngineResult r = run_engine_in(dir.path(), "quit\n", TIMEOUT_MS);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(c.report_line), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Hash table size: 48 MB\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
