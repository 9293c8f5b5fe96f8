// The GUI options through the built engine: the option lines, what each option changes, and
// options that arrive while the engine thinks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "book/book_support.h"
#include "xboard/gui_support.h"

namespace {

const std::string FEATURE_LINE =
    "feature myname=\"Brindle-1.0\" ping=1 setboard=1 playother=1 san=0 usermove=0 time=1 draw=0 "
    "variants=\"normal,fischerandom\" colors=0 sigint=0 sigterm=0 reuse=1 analyze=1 ics=0 name=1 pause=0 nps=0 "
    "debug=0 memory=1 smp=0 egt=\"" + EGT_TYPES + "\" done=1\n";

const char* const MIDDLEGAME = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";

// What the engine printed after its feature line.
std::string after_features(const std::string& out) {
    const size_t at = out.find(FEATURE_LINE);
    return at == std::string::npos ? "<no feature line>" : out.substr(at + FEATURE_LINE.size());
}

// The defaults are the settings after brindle.conf and after start-up's own adjustments.
TEST(GuiOptions, LinesShowTheSettingsInForce) {
    struct Case {
        const char* what;
        const char* conf;
        bool book;
        OptionsShown shown;
    };
    const std::vector<Case> cases = {
        {"defaults", "", false, {"mem", 1, 0, "off", 0, 4, std::min(cpu_count(), 1024)}},
        // no book file: disk becomes off, and learning stays asked for (it waits for the book in
        // memory); threads beyond the range are refused, so the CPU count applies
        {"adjusted at start-up",
         "bookmode = disk\nlogfile = on\negbb_load_type = smart\negbb_5men = on\negbb_cache = 32\nthreads = 5000\n"
         "search_threads = 300\n",
         false, {"off", 1, 1, "smart", 1, 32, std::min(cpu_count(), 1024)}},
        {"a disk book",
         "bookmode = disk\nlearn = off\nthreads = 3\negbb_load_type = none\nsearch_threads = 6\nmultipv = 4\n", true,
         {"disk", 0, 0, "none", 0, 4, 3, 6, 4}},
        {"a level", "threads = 2\nlimit_strength = on\nelo = 1900\n", false,
         {"mem", 1, 0, "off", 0, 4, 2, 1, 1, "", 0, 1, 1900}},
        // an Elo off the scale is refused: the default stays
        {"an Elo off the scale", "threads = 2\nelo = 2500\n", false, {"mem", 1, 0, "off", 0, 4, 2, 1, 1, "", 0, 0, 1350}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", c.conf);
        if (c.book) dir.write("book.bin", book_bytes({{key_after("e4"), 2, 2}}));
        EngineResult r = run_engine_in(dir.path(), "xboard\nprotover 2\nquit\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(after_startup(r.out), "White(1): \n" + option_features(c.shown) + FEATURE_LINE);
    }
}

TEST(GuiOptions, BookModeReloadsTheBook) {
    ScratchDir dir;
    dir.write("brindle.conf", "bookmode = off\n");
    const std::string book = book_bytes({{key_after("e4"), 2, 2}});
    dir.write("book.bin", book);
    EngineResult r = run_engine_in(dir.path(),
                                   "xboard\nprotover 2\nbk\noption Book Mode=mem\nbk\noption Book Mode=disk\nbk\n"
                                   "option Book Mode=disk\noption Book Mode=off\nbk\nquit\n");
    EXPECT_EQ(r.status, 0);
    const std::string listing = "Available book moves:\n  e4: 2\n1 book moves were found\n";
    EXPECT_EQ(after_features(r.out),
              "Opening book is disabled\n"
              "Using \"book in memory\" book mode\nLoading opening book to memory...\nBook learning ON\n" +
                  listing + "Using \"book on disk\" book mode\nBook learning OFF\n" + listing +
                  "Opening book is disabled\nBook learning OFF\nOpening book is disabled\n");
    // Learning is asked for: each mode that cannot learn says so; an unchanged book is not written.
    EXPECT_EQ(r.err, "Can't use learning in this book mode\nCan't use learning in this book mode\n"
                     "Can't use learning in this book mode\n");
    EXPECT_EQ(dir.read("book.bin"), book);
}

// What the engine learned in memory is in the file before the book is opened on disk.
TEST(GuiOptions, ChangedBookIsSavedBeforeTheReload) {
    ScratchDir dir;
    dir.write("brindle.conf", "");
    EngineResult r = run_engine_in(dir.path(),
                                   "xboard\nprotover 2\nforce\ne2e4\ne7e5\nresult 1-0\noption Book Mode=disk\n"
                                   "new\nbk\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(after_features(r.out),
              "Creating a new opening book...\nUsing \"book on disk\" book mode\nBook learning OFF\n"
              "Available book moves:\n  e4: 1\n1 book moves were found\n");
    EXPECT_EQ(r.err, "Can't use learning in this book mode\n");
    EXPECT_EQ(dir.read("book.bin"), book_bytes({{key_after("e4"), 1, 1}}));
}

TEST(GuiOptions, BookLearningNeedsTheBookInMemory) {
    struct Case {
        const char* conf;
        const char* out;
        const char* err;
    };
    const std::vector<Case> cases = {
        {"learn = off\n", "Book learning ON\n", ""},
        {"bookmode = off\nlearn = off\n", "Book learning OFF\n", "Can't use learning in this book mode\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        ScratchDir dir;
        dir.write("brindle.conf", c.conf);
        EngineResult r = run_engine_in(dir.path(), "xboard\nprotover 2\noption Book Learning=1\nquit\n");
        EXPECT_EQ(after_features(r.out), c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(GuiOptions, LogFileSwitchesTheEventLog) {
    struct Case {
        const char* conf;
        const char* line;
        bool started, exited;  // the event lines in errlog.txt
    };
    const std::vector<Case> cases = {
        {"", "option Log File=1\n", false, true},
        {"logfile = on\n", "option Log File=0\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScratchDir dir;
        dir.write("brindle.conf", c.conf);
        EngineResult r = run_engine_in(dir.path(), std::string("xboard\nprotover 2\n") + c.line + "quit\n");
        EXPECT_EQ(r.status, 0);
        const std::string log = dir.read("errlog.txt");
        EXPECT_EQ(log.find("Brindle started at ") != std::string::npos, c.started) << log;
        EXPECT_EQ(log.find("Brindle exited at ") != std::string::npos, c.exited) << log;
    }
}

// Searches MIDDLEGAME, takes the move back and asks for a hint: the table's move for the root.
void search_and_go_back(GuiEngine* gui) {
    gui->engine.send(std::string("setboard ") + MIDDLEGAME + "\nsd 5\ngo\n");
    ASSERT_NE(gui->next_move(), "");
    gui->engine.send("force\nundo\n");
}

TEST(GuiOptions, ClearHashEmptiesTheTable) {
    GuiEngine gui;
    search_and_go_back(&gui);
    gui.engine.send("hint\n");
    EXPECT_NE(gui.sync(1).find("Hint: "), std::string::npos);
    gui.engine.send("option Clear Hash\nhint\n");
    EXPECT_EQ(gui.sync(2), "pong 2\n");
}

// The task directory of the engine the test started last: the newest child of this thread.
std::string engine_tasks() {
    std::ifstream children("/proc/self/task/" + std::to_string(gettid()) + "/children");
    std::string pid, last;
    while (children >> pid) last = pid;
    return last.empty() ? "" : "/proc/" + last + "/task";
}

int count_entries(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    int n = 0;
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// Perft prints no thread count: the engine's threads are counted while it runs. Perft is a
// console command, so this talks to the console.
TEST(GuiOptions, PerftThreadsSetTheWorkers) {
    for (int threads : {2, 5}) {
        SCOPED_TRACE(threads);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        EngineProcess engine(dir.path());
        const std::string tasks = engine_tasks();
        ASSERT_NE(tasks, "");
        EXPECT_EQ(count_entries(tasks), 1);
        // Deep enough that no worker is done before the last one starts, however busy the
        // machine; the quit then stops the count.
        engine.send("option Perft Threads=" + std::to_string(threads) + "\nperft 8\n");
        // Watched until all workers showed, or they are gone again.
        int most = 0, now = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (most <= threads && !(most > 1 && now == 1) && std::chrono::steady_clock::now() < until) {
            now = count_entries(tasks);
            most = std::max(most, now);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The main thread and the workers.
        EXPECT_EQ(most, threads + 1);
        engine.send("quit\n");
        EXPECT_NE(engine.read_until("Perft cancelled by user\n", 60000), "");
        EXPECT_EQ(engine.wait().status, 0);
    }
}

// An option never stops the search: the pong comes first, then the move, and what must wait
// for the search comes after the move.
TEST(GuiOptions, OptionsDuringASearchWaitForTheMove) {
    struct Case {
        const char* line;
        const char* after_move;  // printed once the move is out
        bool hint;               // the root's table move is still there afterwards
    };
    const std::vector<Case> cases = {
        {"", "", true},
        {"option Book Mode=off\n", "Opening book is disabled\nBook learning OFF\n", true},
        {"option Clear Hash\n", "", false},
        {"option Perft Threads=2\noption Log File=0\n", "", true},
        {"option Search Threads=4\n", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GuiEngine gui;
        gui.engine.send(std::string("setboard ") + MIDDLEGAME + "\nst 1\n");
        gui.sync(1);
        gui.engine.send(std::string("go\n") + c.line + "ping 2\n");
        std::string before;
        const std::string move = gui.next_move(&before);
        EXPECT_TRUE(legal_in(MIDDLEGAME, move)) << move;
        EXPECT_EQ(before, "pong 2\n");
        gui.engine.send("force\nundo\nhint\n");
        const std::string out = gui.sync(3);
        EXPECT_EQ(out.substr(0, strlen(c.after_move)), c.after_move);
        EXPECT_EQ(out.find("Hint: ") != std::string::npos, c.hint) << out;
        gui.engine.send("quit\n");
        EXPECT_EQ(gui.engine.wait(10000).status, 0);
    }
}

// In analyze mode the work waits until a command ends the analysis search.
TEST(GuiOptions, AnalyzeModeWaitsForTheSearchToEnd) {
    GuiEngine gui;
    gui.engine.send(std::string("setboard ") + MIDDLEGAME + "\nanalyze\noption Book Mode=off\n");
    EXPECT_EQ(gui.sync(1), "pong 1\n");
    gui.engine.send("exit\n");
    EXPECT_EQ(gui.sync(2), "Opening book is disabled\nBook learning OFF\npong 2\n");
}

}  // namespace
