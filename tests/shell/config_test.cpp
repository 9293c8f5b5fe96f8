/*
 * Checks how configuration text becomes fields of the global settings, and what is reported when
 * an entry is refused. A table pairs each file with its standard error, its changes from the
 * defaults and its errlog.txt; one test writes the files in turn, runs read_config and compares
 * all three. A second table passes single values to config_apply and reads them back with
 * config_value. Both functions work on the same global, so it has to be put back to
 * default_settings before each case, and the fixture does so once more at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include "core/settings.h"
#include "shell/config.h"
#include "support/engine_process.h"

namespace {

// One configuration file and what it must cause. The expect function edits a copy of the defaults,
// so a case states just the fields that differ, and the other fields that expect_equal compares
// are checked for having kept their defaults.
struct ConfigCase {
    const char* what;
    std::string file;
    std::string err;             // everything on standard error
    void (*expect)(Settings*);   // changes from the defaults
    std::string log = "";        // errlog.txt afterwards ("" = no file)
};

// For cases whose entries are refused, ignored or lead back to the default, as with "egbb_5men =
// on" followed by "egbb_5men = off".
void no_change(Settings*) {}

// Compares field by field, with the paths as C strings, so bytes behind a terminator don't count.
// A field added to Settings needs a line here too, or a wrong value in it passes unnoticed. The
// checks are EXPECT, not ASSERT, so one run lists all the fields that differ.
void expect_equal(const Settings& got, const Settings& want) {
    EXPECT_EQ(got.hash_entries, want.hash_entries);
    EXPECT_EQ(got.egbb_max_men, want.egbb_max_men);
    EXPECT_EQ(got.egbb_load_type, want.egbb_load_type);
    EXPECT_EQ(got.egbb_cache_size, want.egbb_cache_size);
    EXPECT_STREQ(got.book_path, want.book_path);
    EXPECT_STREQ(got.egbb_path, want.egbb_path);
    EXPECT_EQ(got.perft_threads, want.perft_threads);
    EXPECT_EQ(got.book_mode, want.book_mode);
    EXPECT_EQ(got.learn, want.learn);
    EXPECT_EQ(got.logfile, want.logfile);
    EXPECT_EQ(got.search_threads, want.search_threads);
    EXPECT_EQ(got.multipv, want.multipv);
    EXPECT_STREQ(got.polyglot_path, want.polyglot_path);
    EXPECT_EQ(got.polyglot_best_move, want.polyglot_best_move);
    EXPECT_STREQ(got.syzygy_path, want.syzygy_path);
    EXPECT_EQ(got.syzygy_probe_depth, want.syzygy_probe_depth);
    EXPECT_EQ(got.syzygy_50_move_rule, want.syzygy_50_move_rule);
    EXPECT_EQ(got.syzygy_probe_limit, want.syzygy_probe_limit);
}

// The longest value the cases accept: egbb_path and syzygy_path take it whole, though egbb_path
// then has no room for its closing slash. With one more character the reader reports "Config
// string too long".
const std::string LONG_255(255, 'p');

// Hash sizes are expected as entry counts that match 24 bytes an entry, rounded down: 64 MB is
// 67108864 / 24 = 2796202, and 1 MB is 43690. The egbb_cache limit follows from the byte count:
// 2047 * 1048576 = 2146435072 still fits a signed 32-bit int, 2048 * 1048576 doesn't. An entry
// counts once its line end is read, so a last line without one changes nothing. Reports are cut at
// 255 characters: "config: invalid option: " takes 24, which leaves 231 of a 256-character name.
const std::vector<ConfigCase> CASES = {
    // hash
    {"hash in MB", "hash = 64\n", "", [](Settings* s) { s->hash_entries = 2796202; }},
    {"hash with a unit", "hash = 64MB\n", "", [](Settings* s) { s->hash_entries = 2796202; }},
    {"hash one MB", "hash=1\n", "", [](Settings* s) { s->hash_entries = 43690; }},
    {"hash zero", "hash = 0\n", "config: invalid hash size: 0\n", no_change},
    {"hash text", "hash = abc\n", "config: invalid hash size: abc\n", no_change},
    {"hash negative", "hash = -8\n", "config: invalid hash size: -8\n", no_change},
    {"hash beyond int", "hash = 99999999999\n", "config: invalid hash size: 99999999999\n", no_change},
    // egbb_5men
    {"5men on", "egbb_5men = on\n", "", [](Settings* s) { s->egbb_max_men = 5; }},
    {"5men on then off", "egbb_5men = on\negbb_5men = off\n", "", no_change},
    {"5men bad", "egbb_5men = yes\n", "config: invalid egbb_5men type: yes\n", no_change},
    // egbb_load_type
    {"load 4men", "egbb_load_type = 4men\n", "", [](Settings* s) { s->egbb_load_type = EGBB_4MEN; }},
    {"load 5men", "egbb_load_type = 5men\n", "", [](Settings* s) { s->egbb_load_type = EGBB_5MEN; }},
    {"load smart", "egbb_load_type = smart\n", "", [](Settings* s) { s->egbb_load_type = EGBB_SMART; }},
    {"load none", "egbb_load_type = none\n", "", [](Settings* s) { s->egbb_load_type = EGBB_NONE; }},
    {"load off", "egbb_load_type = none\negbb_load_type = off\n", "", no_change},
    {"load bad", "egbb_load_type = 5MEN\n", "config: invalid egbb load type: 5MEN\n", no_change},
    // egbb_cache
    {"cache 16", "egbb_cache = 16\n", "", [](Settings* s) { s->egbb_cache_size = 16777216; }},
    {"cache 2047", "egbb_cache = 2047\n", "", [](Settings* s) { s->egbb_cache_size = int64_t(2047) * 1048576; }},
    {"cache 2048", "egbb_cache = 2048\n", "config: invalid egbb size: 2048\n", no_change},
    {"cache 0", "egbb_cache = 0\n", "config: invalid egbb size: 0\n", no_change},
    // bookmode
    {"book disk", "bookmode = disk\n", "", [](Settings* s) { s->book_mode = BOOK_DISK; }},
    {"book off", "bookmode = off\n", "", [](Settings* s) { s->book_mode = BOOK_OFF; }},
    {"book mem", "bookmode = disk\nbookmode = mem\n", "", no_change},
    {"book bad", "bookmode = memory\n", "config: invalid book mode: memory\n", no_change},
    // egbb_path
    {"path gets a slash", "egbb_path = /opt/egbb\n", "", [](Settings* s) { strcpy(s->egbb_path, "/opt/egbb/"); }},
    {"path keeps its slash", "egbb_path = /opt/egbb/\n", "", [](Settings* s) { strcpy(s->egbb_path, "/opt/egbb/"); }},
    {"unquoted blanks go", "egbb_path = my dir\n", "", [](Settings* s) { strcpy(s->egbb_path, "mydir/"); }},
    {"tabs go too", "egbb_path =\tmy\tdir\n", "", [](Settings* s) { strcpy(s->egbb_path, "mydir/"); }},
    {"quoted text is kept whole", "egbb_path = \"my dir # = x\"\n", "",
     [](Settings* s) { strcpy(s->egbb_path, "my dir # = x/"); }},
    {"open quote ends with the line", "egbb_path = \"a b\nthreads = 2\n", "",
     [](Settings* s) { strcpy(s->egbb_path, "a b/"); s->perft_threads = 2; }},
    {"full path has no room for the slash", "egbb_path = " + LONG_255 + "\n", "",
     [](Settings* s) { strcpy(s->egbb_path, LONG_255.c_str()); }},
    {"path without value", "egbb_path\n", "", no_change},
    // learn, logfile
    {"learn off", "learn = off\n", "", [](Settings* s) { s->learn = 0; }},
    {"learn bad", "learn = no\n", "config: invalid learning mode: no\n", no_change},
    {"logfile off", "logfile = off\n", "", no_change},
    {"logfile is case-sensitive", "logfile = On\n", "config: invalid logfile mode: On\n", no_change},
    {"logfile on logs later reports", "logfile = on\nspeed = 3\n", "config: invalid option: speed\n",
     [](Settings* s) { s->logfile = 1; }, "config: invalid option: speed\n"},
    {"reports before logfile = on stay out of the log", "speed = 3\nlogfile = on\n", "config: invalid option: speed\n",
     [](Settings* s) { s->logfile = 1; }},
    // threads
    {"threads", "threads = 3\n", "", [](Settings* s) { s->perft_threads = 3; }},
    {"threads zero", "threads = 0\n", "config: invalid thread count: 0\n", no_change},
    {"threads at the limit", "threads = 1024\n", "", [](Settings* s) { s->perft_threads = 1024; }},
    {"threads beyond the limit", "threads = 1025\n", "config: invalid thread count: 1025\n", no_change},
    {"threads beyond int", "threads = 99999999999\n", "config: invalid thread count: 99999999999\n", no_change},
    // search_threads
    {"search threads", "search_threads = 4\n", "", [](Settings* s) { s->search_threads = 4; }},
    {"search threads zero", "search_threads = 0\n", "config: invalid search thread count: 0\n", no_change},
    {"search threads at the limit", "search_threads = 256\n", "", [](Settings* s) { s->search_threads = 256; }},
    {"search threads beyond the limit", "search_threads = 257\n", "config: invalid search thread count: 257\n",
     no_change},
    {"search threads in words", "search_threads = four\n", "config: invalid search thread count: four\n", no_change},
    // multipv
    {"multipv", "multipv = 3\n", "", [](Settings* s) { s->multipv = 3; }},
    {"multipv at the limit", "multipv = 256\n", "", [](Settings* s) { s->multipv = 256; }},
    {"multipv zero", "multipv = 0\n", "config: invalid multipv line count: 0\n", no_change},
    {"multipv beyond the limit", "multipv = 257\n", "config: invalid multipv line count: 257\n", no_change},
    // polyglot_book, polyglot_best_move
    {"polyglot book", "polyglot_book = \"my books/a.bin\"\n", "", [](Settings* s) { strcpy(s->polyglot_path, "my books/a.bin"); }},
    {"an empty value is no entry", "polyglot_book = a.bin\npolyglot_book =\n", "",
     [](Settings* s) { strcpy(s->polyglot_path, "a.bin"); }},
    {"polyglot book <empty>", "polyglot_book = a.bin\npolyglot_book = <empty>\n", "", no_change},
    // A name that fills the field may have been cut: it is not taken (the report is cut too).
    {"polyglot book name cut short", "polyglot_book = " + LONG_255 + "x\n",
     "Config string too long\n" + ("config: invalid polyglot book: " + LONG_255).substr(0, 255) + "\n", no_change},
    {"polyglot best move", "polyglot_best_move = on\n", "", [](Settings* s) { s->polyglot_best_move = 1; }},
    {"polyglot best move in other words", "polyglot_best_move = true\n",
     "config: invalid polyglot best move mode: true\n", no_change},
    // syzygy
    {"syzygy folders", "syzygy_path = /srv/tb/345:/srv/tb/6\n", "",
     [](Settings* s) { strcpy(s->syzygy_path, "/srv/tb/345:/srv/tb/6"); }},
    {"syzygy path of 255 characters", "syzygy_path = " + LONG_255 + "\n", "",
     [](Settings* s) { strcpy(s->syzygy_path, LONG_255.c_str()); }},
    {"syzygy path and = only keeps the path", "syzygy_path = /srv/tb\nsyzygy_path =\n", "",
     [](Settings* s) { strcpy(s->syzygy_path, "/srv/tb"); }},
    {"syzygy path <empty>", "syzygy_path = /srv/tb\nsyzygy_path = <empty>\n", "", no_change},
    {"probe depth", "syzygy_probe_depth = 100\n", "", [](Settings* s) { s->syzygy_probe_depth = 100; }},
    {"probe depth 0", "syzygy_probe_depth = 0\n", "config: invalid syzygy probe depth: 0\n", no_change},
    {"probe depth 101", "syzygy_probe_depth = 101\n", "config: invalid syzygy probe depth: 101\n", no_change},
    {"fifty-move rule off", "syzygy_50_move_rule = off\n", "", [](Settings* s) { s->syzygy_50_move_rule = 0; }},
    {"fifty-move rule bad", "syzygy_50_move_rule = true\n", "config: invalid syzygy 50-move rule: true\n",
     no_change},
    {"probe limit 0", "syzygy_probe_limit = 0\n", "", [](Settings* s) { s->syzygy_probe_limit = 0; }},
    {"probe limit 8", "syzygy_probe_limit = 8\n", "config: invalid syzygy probe limit: 8\n", no_change},
    // names
    {"unknown name", "Hash = 64\n", "config: invalid option: Hash\n", no_change},
    {"name without = gets an empty value", "hash = 64\nthreads\n", "config: invalid thread count: \n",
     [](Settings* s) { s->hash_entries = 2796202; }},
    {"name without = and nothing before", "egbb_5men\nlearn = off\n", "config: invalid egbb_5men type: \n",
     [](Settings* s) { s->learn = 0; }},
    // line structure
    {"comment ends the entry", "threads = 4 # four workers\nhash = 64\n", "",
     [](Settings* s) { s->perft_threads = 4; s->hash_entries = 2796202; }},
    {"comment lines and blank lines", "# settings\n\n   \n\t\nthreads = 2\n  # more\n", "",
     [](Settings* s) { s->perft_threads = 2; }},
    {"crlf lines", "hash = 8\r\nthreads = 4 # x\r\nlearn = off\r\n", "",
     [](Settings* s) { s->hash_entries = 349525; s->perft_threads = 4; s->learn = 0; }},
    {"last line without line end", "threads = 2\nhash = 64", "", [](Settings* s) { s->perft_threads = 2; }},
    {"comment to the end of the file", "threads = 2 # end", "", no_change},
    {"name and = only", "hash =\nthreads = 2\n", "", [](Settings* s) { s->perft_threads = 2; }},
    {"value after the last =", "threads = 1 = 5\n", "", [](Settings* s) { s->perft_threads = 5; }},
    {"binary junk", std::string("\x01\xff=\x7f\n", 5) + "threads = 2\n",
     "config: invalid option: \x01\xff\n", [](Settings* s) { s->perft_threads = 2; }},
    // failure stops
    {"= first stops reading", "learn = off\n= 5\nthreads = 2\n", "Error in config file\n",
     [](Settings* s) { s->learn = 0; }},
    {"== stops reading", "threads == 2\nlearn = off\n", "Error in config file\n", no_change},
    {"256-character name is cut", std::string(256, 'n') + " = 1\nthreads = 2\n",
     "Config string too long\nconfig: invalid option: " + std::string(231, 'n') + "\n",
     [](Settings* s) { s->perft_threads = 2; }},
    {"257-character name stops reading", std::string(257, 'n') + " = 1\nthreads = 2\n",
     "Config string too long\n", no_change},
    {"over-long quoted value stops reading", "egbb_path = \"" + std::string(300, 'v') + "\"\nthreads = 2\n",
     "Config string too long\n", no_change},
};

// Runs each test inside its own scratch directory, since read_config is given bare file names and
// errlog.txt appears in the working directory. The directory and the settings are both state of
// the whole process, so both are put back afterwards.
class ConfigReader : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(old_dir_, sizeof old_dir_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override {
        // Comes before the assertion, so the settings are restored even if the way back to the old
        // directory fails.
        settings = default_settings;
        ASSERT_EQ(chdir(old_dir_), 0);
    }
    ScratchDir dir_;
    char old_dir_[4096];
};

TEST_F(ConfigReader, AppliesValidEntriesAndReportsTheRest) {
    for (const ConfigCase& c : CASES) {
        // Puts the case's name into each failure message; without it a failure in this loop
        // wouldn't tell which file caused it.
        SCOPED_TRACE(c.what);
        // The cases share one process, so what the previous file set has to go first. This also
        // switches logfile off again after a case that turned it on.
        settings = default_settings;
        // A log left by an earlier case would otherwise pass for this one's. The result is ignored
        // because there is mostly no file to delete.
        unlink("errlog.txt");
        dir_.write("test.conf", c.file);
        // Captures around the single call, so the text compared below is what read_config itself
        // wrote. It is compared whole: an extra report fails the case as much as a lacking one.
        testing::internal::CaptureStderr();
        read_config("test.conf");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        // The expected settings are built from the defaults and not from the result, so a field
        // changed by accident shows up as a difference.
        Settings want = default_settings;
        c.expect(&want);
        expect_equal(settings, want);
        // A log must exist exactly when the case expects text in it. The order of entries decides
        // this: "logfile = on" before "speed = 3" logs the report, while the other order leaves no
        // file, although standard error is the same.
        EXPECT_EQ(dir_.exists("errlog.txt"), !c.log.empty());
        // The file is read only when one is expected, as most cases leave none behind.
        if (!c.log.empty()) {
            EXPECT_EQ(dir_.read("errlog.txt"), c.log);
        }
    }
}

// A missing file is no failure: it gives one line on standard error and leaves the settings as
// they were. An empty file, by contrast, gives no line at all.
TEST_F(ConfigReader, MissingFileKeepsTheDefaults) {
    settings = default_settings;
    testing::internal::CaptureStderr();
    read_config("brindle.conf");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No brindle.conf in this directory; the defaults apply\n");
    expect_equal(settings, default_settings);
}

// The same rules for a single value, as the interface's options use them: a success result and
// no report, and the value in force read back in the file's words.
TEST_F(ConfigReader, OneKeyAtATime) {
    // A key and value as config_apply takes them, its result (0 for taken, -1 for refused), and
    // the text config_value must then give. A null text marks a key that config_value doesn't know
    // either.
    struct Case {
        const char* key;
        const char* value;
        int result;
        const char* reads;  // config_value afterwards
    };
    // After a refusal the text read back is the default, because each case starts from there:
    // egbb_cache refuses "2048" and still reads "4". A value may also come back changed, as
    // "/opt/egbb" does with its added slash. An empty egbb_path is refused with -1 here, whereas
    // the file reader passes over a path without a value in silence.
    const std::vector<Case> cases = {
        {"egbb_5men", "on", 0, "on"},          {"egbb_5men", "yes", -1, "off"},
        {"egbb_load_type", "smart", 0, "smart"}, {"egbb_load_type", "5MEN", -1, "off"},
        {"egbb_cache", "16", 0, "16"},         {"egbb_cache", "2048", -1, "4"},
        {"bookmode", "disk", 0, "disk"},       {"bookmode", "memory", -1, "mem"},
        {"egbb_path", "/opt/egbb", 0, "/opt/egbb/"}, {"egbb_path", "", -1, ""},
        {"learn", "off", 0, "off"},            {"learn", "no", -1, "on"},
        {"logfile", "on", 0, "on"},            {"logfile", "On", -1, "off"},
        {"threads", "3", 0, "3"},              {"threads", "0", -1, "-1"},
        {"search_threads", "8", 0, "8"},       {"search_threads", "257", -1, "1"},
        {"multipv", "4", 0, "4"},              {"multipv", "-1", -1, "1"},
        {"speed", "3", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        // Needed for the refused values: their expected text is the default, not what the case
        // before has set.
        settings = default_settings;
        testing::internal::CaptureStderr();
        EXPECT_EQ(config_apply(c.key, c.value), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // The preset text shows whether config_value writes to the buffer. For an unknown key such
        // as "speed" it must return -1 and leave the buffer as it was.
        char text[TEXT_SIZE] = "unchanged";
        // Reading back succeeds even after a refused value, as long as the key is known; the two
        // results are independent.
        EXPECT_EQ(config_value(c.key, text), c.reads ? 0 : -1);
        EXPECT_STREQ(text, c.reads ? c.reads : "unchanged");
    }
    // The hash size is read back at its default, without applying a value first. It comes out in
    // megabytes, the unit of the file, although the settings hold a number of entries.
    settings = default_settings;
    char text[TEXT_SIZE];
    ASSERT_EQ(config_value("hash", text), 0);
    EXPECT_STREQ(text, "48");
}

}  // namespace
