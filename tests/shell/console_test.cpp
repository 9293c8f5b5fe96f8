/*
 * Runs the engine as a separate process and compares what it prints at its start, for each console
 * command and at its end. The start-up tests vary the configuration file and rebuild the whole
 * report around the few lines that depend on it. The console test sends one long input through a
 * single run, so mode changes carry over from line to line. The rest cover the ways a run can end,
 * the event log, and a hash table too large for the memory allowed.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "shell/text_match.h"
#include "support/engine_process.h"

namespace {

// The parts of the start-up report that depend on the settings; expected_report supplies the rest.
// The book text holds several whole lines, line ends included, and hash_mb is the bare number.
struct ReportLines {
    std::string threads;  // "" = the CPU count line
    std::string book;
    std::string hash_mb;
};

// The start-up report as it must appear, with the build date taken from the output after
// checking its form (the engine and the tests may be compiled on different days).
std::string expected_report(const std::string& out, const ReportLines& lines) {
    bool found = false;
    // Looks in the first 64 characters, where the report has its date. The day is two characters
    // wide, with a blank in front of a single digit as the compiler's __DATE__ has it, hence the
    // blank in the character class.
    std::string date = find_group(out.substr(0, 64), "Build date: ([A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4})\n", &found);
    // Returned in place of a report, this text can't equal the real output, so the comparison
    // fails and shows the reason.
    if (!found) return "<no build date line>";
    // The processor count is asked from the system at run time, so the expected line holds on
    // whatever machine runs the test.
    std::string threads = lines.threads.empty()
                              ? "Found " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs\n"
                              : lines.threads;
    return "Brindle 1.0\n\nBuild date: " + date + "\nDebugging level: 1\nOptimized for " +
           std::to_string(BRINDLE_EXPECT_BITS) + "-bit\n\nInitializing...\n" + threads + lines.book +
           "Endgame bitbases disabled\nHash table size: " + lines.hash_mb + " MB\n...Done\n\n"
           "Type \"help\" to display a list of commands\n";
}

// Cuts off the end that after_startup returns. The two together cover the whole output, so nothing
// printed between report and first prompt escapes both checks.
std::string report_of(const std::string& out) { return out.substr(0, out.size() - after_startup(out).size()); }

// A configuration, the report lines it leads to and the exact standard error. A null config and an
// empty one differ: without a file the engine reports that the defaults apply, with an empty file
// it stays silent.
struct StartupCase {
    const char* what;
    const char* config;  // nullptr = no brindle.conf
    ReportLines lines;
    std::string err;
};

TEST(Startup, ReportFollowsTheSettings) {
    const std::string learn_off = "Book learning OFF\n";
    const std::string mem = "Using \"book in memory\" book mode\nNo opening book was found\n";
    const ReportLines defaults = {"", mem + "Book learning ON\n", "48"};
    // The size shown for "hash = 8" is 7 because it is worked out from whole entries and
    // truncated: 349525 entries of 24 bytes make 8388600 bytes, 8 short of 8 MB. The default of 48
    // MB divides evenly and stays 48. With the book on disk, learning is reported as off although
    // its setting is still on, and standard error says why.
    const std::vector<StartupCase> cases = {
        {"no config", nullptr, defaults, "No brindle.conf in this directory; the defaults apply\n"},
        {"empty config", "", defaults, ""},
        {"book on disk", "bookmode = disk\n",
         {"", "Using \"book on disk\" book mode\nNo opening book was found\n" + learn_off, "48"},
         "Can't use learning in this book mode\n"},
        {"book off", "bookmode = off\nlearn = off\n", {"", "Opening book is disabled\n" + learn_off, "48"}, ""},
        {"learning off", "learn = off\n",
{"", mem + learn_off, "48"}, ""},
        {"hash 8 MB", "hash = 8\n", {"", defaults.book, "7"}, ""},
        {"threads", "threads = 3\n", {"Using 3 threads (for perft)\n", defaults.book, "48"}, ""},
        {"bitbases without a library", "egbb_path = /nonexistent/egbb\negbb_load_type = 4men\n", defaults,
         BRINDLE_EXPECT_BITS == 64 ? "Can't load egbb library /nonexistent/egbb/egbbso64.so: does not exist\n"
                                   : "Can't load egbb library /nonexistent/egbb/egbbso.so: does not exist\n"},
        {"bad entries", "hash = 0\nthreads = x\n", defaults,
         "config: invalid hash size: 0\nconfig: invalid thread count: x\n"},
        {"a huge thread count", "threads = 2000000\n", defaults, "config: invalid thread count: 2000000\n"},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (c.config) dir.write("brindle.conf", c.config);
        EngineResult r = run_engine_in(dir.path(), "quit\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(report_of(r.out), expected_report(r.out, c.lines));
        EXPECT_EQ(after_startup(r.out), "White(1): ");
        EXPECT_EQ(r.err, c.err);
        // Holds for the cases with reports on standard error too, since none of these files turns
        // logfile on.
        EXPECT_FALSE(dir.exists("errlog.txt"));
    }
}

// The complete answer to "help", compared character for character, so a change of a command's
// description has to be made here as well.
const char* const HELP =
    "Accepted commands:\n\n"
    "bench [threads] - runs Brindle's own benchmark, on [threads] search threads (default 1)\n"
    "debug - toggles debugging mode\n"
    "divide [depth] - perft with a node count for each root move\n"
    "help - shows this list\n"
    "perft [depth] - runs the perft test [depth] plies deep\n"
    "printboard - prints an ASCII chess board and the FEN string\n"
    "printeval - prints the static evaluation\n"
    "printkey - prints the hash key\n"
    "printmat - prints the material each player has on the board\n"
    "printmoves - prints a list of legal moves\n"
    "quit - quits the program\n"
    "readpgn [file] - imports a pgn file to the book\n"
    "readpgnlist [file] - imports a list of pgn files to the book\n"
    "testpos [time] [fen] - runs a test position (eg. WAC, WCSAC)\n"
    "testsee [move] [fen] - tests the Static Exchange Evaluator\n"
    "testsuite [time] [file] - runs a list of test positions\n"
    "uci - switches to UCI mode\n"
    "xboard - switches to Xboard/Winboard mode\n\n"
    "Game commands:\n\n"
    "analyze - analyzes the position until \"exit\"\n"
    "bk - lists the book moves of the position\n"
    "easy - stops thinking on the opponent's time\n"
    "egtpath [type] [path] - loads endgame tables\n"
    "force - makes the engine play neither side\n"
    "go - makes the engine play the side to move\n"
    "hard - thinks on the opponent's time\n"
    "hint - suggests a move\n"
    "level [moves] [minutes] [increment] - sets the time control\n"
    "memory [MB] - sets the hash table size\n"
    "new - starts a new game with the engine as Black\n"
    "nopost - hides the engine's thinking\n"
    "playother - makes the engine play the side not to move\n"
    "post - shows the engine's thinking\n"
    "remove - takes back the last two half-moves\n"
    "sd [depth] - limits the search to [depth] plies\n"
    "setboard [fen] - sets up the position [fen]\n"
    "st [seconds] - gives the engine [seconds] seconds per move\n"
    "undo - takes back the last half-move\n"
    "variant [normal|fischerandom] - sets the variant of the games to come\n"
    "Moves are typed in SAN (Nf3, O-O) or in coordinates (g1f3).\n\n";

// Each row starts with its line end instead of closing with one, which gives the empty line after
// the prompt and the one above the FEN.
const char* const INITIAL_BOARD =
    "\nr n b q k b n r"
    "\np p p p p p p p"
    "\n. . . . . . . ."
    "\n. . . . . . . ."
    "\n. . . . . . . ."
    "\n. . . . . . . ."
    "\nP P P P P P P P"
    "\nR N B Q K B N R"
    "\n\nFen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n";

// One input line with the output it causes. The prompt isn't part of the output, because whether
// one appears depends on the mode that earlier lines have left the engine in.
struct CommandCase {
    std::string input;   // one line, line end included
    std::string output;  // after the prompt
    std::string err = "";
};

TEST(Console, CommandsAnswerAfterThePrompt) {
    const std::string overflow = "fgetline: Input too long (max 256 characters)\n";
    // The order matters, as all lines go to one run: the second "debug" undoes the first, and the
    // lines between the two "xboard" entries are read in that mode. The length cases stand at the
    // limit: 254 characters and a line end are accepted, 255 and a line end are refused. A refused
    // line, even one of 10 MB, gives a single report and is not read on as further commands.
    const std::vector<CommandCase> cases = {
        {"help\n", HELP},
        {"printboard\n", INITIAL_BOARD},
        {"printkey\n", "Hash key: 10354470247196783110\n"},
        {"printmat\n", "eval: White 3277, Black 3277\nMax phase: 24\nPhase: 0\n"},
        {"printkey extra words\n", "Hash key: 10354470247196783110\n"},
        {"debug\n", "Debugging mode ON\n"},
        {"debug\n", "Debugging mode OFF\n"},
        {"E2E4\n", "Error (unknown command): E2E4\n"},
        {"Help\n", "Error (unknown command): Help\n"},
        {"\thelp\n", "Error (unknown command): \thelp\n"},
        {"  printkey  \n", "Hash key: 10354470247196783110\n"},
        {"   \n", ""},
        {"\n", ""},
        {"\r\n", "White(1): "},  // "\r" ends a line, the "\n" after it ends an empty one
        {std::string(254, 'x') + "\n", "Error (unknown command): " + std::string(254, 'x') + "\n"},
        {std::string(255, 'x') + "\n", "", overflow},
        {std::string(10 * 1024 * 1024, 'z') + "\n", "", overflow},
        {"xboard\n", "\n"},
        // In xboard mode there is no prompt and the console words are not commands.
        {"printkey\n", "Error (unknown command): printkey\n"},
        {"Nf3\n", "Error (unknown command): Nf3\n"},
        {"xboard\n", "Xboard mode disabled.\n"},
        {"printmat\n", "eval: White 3277, Black 3277\nMax phase: 24\nPhase: 0\n"},
    };
    std::string input, want;
    bool xboard_mode = false;
    for (const CommandCase& c : cases) {
        input += c.input;
        // The prompt comes before the line is read, so it depends on the mode in force before this
        // line.
        if (!xboard_mode) want += "White(1): ";
        want += c.output;
        // Switched after the prompt was added: the "xboard" line that enters the mode still has a
        // prompt before it, and the one that leaves it has none.
        if (c.input == "xboard\n") xboard_mode = !xboard_mode;
    }
    std::string want_err;
    for (const CommandCase& c : cases) want_err += c.err;
    // A single run for the whole table. The added "quit" accounts for the last prompt in the
    // expected output.
    EngineResult r = run_engine(input + "quit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(after_startup(r.out), want + "White(1): ");
    EXPECT_EQ(r.err, "No brindle.conf in this directory; the defaults apply\n" + want_err);
}

struct EndCase {
    const char* what;
    std::string input;
    std::string output;
};

TEST(Console, QuitAndEndOfInputEndTheRunCleanly) {
    // The commands after "quit" show that nothing behind it is carried out. A last line without
    // its line end is dropped, yet costs a prompt: one for the cut read and one for the read that
    // finds the end.
    const std::vector<EndCase> cases = {
        {"quit", "quit\nprintkey\n", "White(1): "},
        {"quit with words after it", "quit now\nprintkey\n", "White(1): "},
        {"end of input", "printkey\n", "White(1): Hash key: 10354470247196783110\nWhite(1): "},
        // The cut last line is dropped; the next read finds the end.
        {"end of input inside a line", "printkey\nprintmat",
         "White(1): Hash key: 10354470247196783110\nWhite(1): White(1): "},
        {"no input at all", "", "White(1): "},
        {"quit in xboard mode", "xboard\nquit\n", "White(1): \n"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        EngineResult r = run_engine(c.input, 10000);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(after_startup(r.out), c.output);
    }
}

// No "quit" is sent here, so the run has to end by itself. Waiting for the second prompt makes
// sure that the command was answered and the engine is back at its input before that input ends.
TEST(Console, EndOfInputWhileWaitingEndsTheRun) {
    ScratchDir dir;
    EngineProcess engine(dir.path());
    ASSERT_NE(engine.read_until("White(1): "), "");
    engine.send("printkey\n");
    ASSERT_NE(engine.read_until("White(1): "), "");
    EngineResult r = engine.wait(10000);
    EXPECT_EQ(r.status, 0);
}

// Both ways of ending must write the closing line. Setting the book to disk adds a report in
// between, which shows that start-up messages reach the log too, after the opening line.
TEST(Shutdown, EventLogBracketsTheRunWhenLoggingIsOn) {
    const struct { const char* what; const char* input; } cases[] = {{"quit", "quit\n"}, {"end of input", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "logfile = on\nbookmode = disk\n");
        EngineResult r = run_engine_in(dir.path(), c.input);
        EXPECT_EQ(r.status, 0);
        // The whole file has to match, with the time stamps as patterns, so a stray or repeated
        // line fails.
        EXPECT_TRUE(full_match(dir.read("errlog.txt"), std::string("Brindle started at ") + STAMP +
                                                           "\nCan't use learning in this book mode\n"
                                                           "Brindle exited at " + STAMP + "\n"));
    }
}

#ifndef BRINDLE_SANITIZED
// The table is halved until it fits; a wrapper caps the engine's address space at 256 MB.
TEST(Startup, OversizedHashTableIsHalvedUntilItFits) {
    // The first failure has to name the size from the file and its half: 4096 gives 2048.
    const struct { const char* config; const char* first_failure; } cases[] = {
        {"hash = 100000000\n", "Can't allocate 100000000 MB for the hash table, trying 50000000 MB\n"},
        {"hash = 4096\n", "Can't allocate 4096 MB for the hash table, trying 2048 MB\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        ScratchDir dir;
        dir.write("brindle.conf", c.config);
        // "ulimit -v" counts in kilobytes: 262144 / 1024 = 256 MB. With exec the engine takes the
        // shell's place, so the limit applies to it and its exit status is the one the test sees.
        dir.write("capped.sh", std::string("#!/bin/sh\nulimit -v 262144 && exec ") + BRINDLE_BINARY + "\n");
        ASSERT_EQ(chmod((dir.path() + "/capped.sh").c_str(), 0755), 0);
        EngineProcess engine(dir.path(), dir.path() + "/capped.sh");
        engine.send("printkey\nquit\n");
        EngineResult r = engine.wait();
        EXPECT_EQ(r.status, 0);
        // A position of 0 means that standard error begins with this line.
        EXPECT_EQ(r.err.rfind(c.first_failure, 0), 0u) << r.err;
        bool found = false;
        std::string size = find_group(r.out, "Hash table size: ([0-9]+) MB\n", &found);
        ASSERT_TRUE(found) << r.out;
        int mb = std::stoi(size);
        EXPECT_GT(mb, 0);
        // The table must stay below the cap, because the program's own code and data count towards
        // it as well.
        EXPECT_LT(mb, 256);
        // The report rounds, the start-up line truncates: the last size tried is the one in use.
        size_t last = r.err.rfind("trying ");
        ASSERT_NE(last, std::string::npos);
        // Skips the 7 characters of "trying " to reach the number. The search runs from the end,
        // as each halving adds a line and the last one names the size that fitted.
        int tried = std::stoi(r.err.substr(last + 7));
        // Repeated halving can leave a fraction: 100000000 MB halved 19 times is 190.73, reported
        // as 191 but shown as 190 at start-up. Halves of 4096 stay whole, so there both numbers
        // agree.
        EXPECT_TRUE(tried == mb || tried == mb + 1) << r.err;
        // The engine must go on answering commands after the table was reduced, with the same key
        // for the initial position as in a normal run.
        EXPECT_NE(r.out.find("Hash key: 10354470247196783110\n"), std::string::npos);
    }
}
#endif

}  // namespace
