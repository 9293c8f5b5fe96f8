/*
 * Checks the helpers for bounded text, line reading, logging, fatal exits and file names against
 * tables of exact results. Tests that touch files or settings run in a scratch directory with
 * default settings, because the log is written under a relative name and switched by a global
 * setting. Messages are captured from standard error, while calls that end the process run in a
 * child whose exit status and output are matched. What such a child logs stays in the scratch
 * directory, where the parent reads it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "core/settings.h"
#include "core/util.h"
#include "shell/text_match.h"
#include "support/engine_process.h"
#include "support/gui_fatal.h"

namespace {

// Runs the code with the working directory set to a scratch directory.
class InScratchDir : public testing::Test {
protected:
    // The old directory must be saved before the change, since TearDown needs it to get back. A
    // failed ASSERT here keeps the test body from running in the wrong directory.
    void SetUp() override {
        ASSERT_NE(getcwd(old_dir_, sizeof old_dir_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        settings = default_settings;
    }
    // The settings are put back first, because a failed ASSERT returns at once and would leave a
    // changed logfile to later tests.
    void TearDown() override {
        settings = default_settings;
        ASSERT_EQ(chdir(old_dir_), 0);
    }
    ScratchDir dir_;
    char old_dir_[4096];
};

// The two lists run in parallel: lines[i] is the buffer after the call that returned results[i].
struct LineCase {
    std::string input;
    std::vector<int> results;  // successive fgetline results
    std::vector<std::string> lines;
    std::string err;
};

TEST(Fgetline, ReadsLinesWithinTheLimit) {
    const std::string overflow = "fgetline: Input too long (max 256 characters)\n";
    // The result is the line's length, or -1 both at the end of input and for a line too long, and
    // the buffer is filled either way. 254 characters and a newline fit; 255 are kept but
    // reported, and the rest of that line is skipped. A carriage return also ends a line, so
    // "\r\n" gives an extra empty one.
    const std::vector<LineCase> cases = {
        {std::string(254, 'x') + "\n", {254, -1}, {std::string(254, 'x'), ""}, ""},
        {std::string(255, 'x') + "\nnext\n", {-1, 4}, {std::string(255, 'x'), "next"}, overflow},
        {std::string(300, 'y') + "\rz\n", {-1, 1}, {std::string(255, 'y'), "z"}, overflow},
        {"abc", {-1}, {"abc"}, ""},
        {"\n\nab\n", {0, 0, 2}, {"", "", "ab"}, ""},
        {"a\r\nb\n", {1, 0, 1}, {"a", "", "b"}, ""},
        {"", {-1}, {""}, ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        // An empty string still has its terminating zero at data(), so one byte can be read from
        // it. The const_cast is only for fmemopen's signature; mode "r" does not write.
        FILE* fp = fmemopen(const_cast<char*>(c.input.data()), c.input.size() ? c.input.size() : 1, "r");
        ASSERT_NE(fp, nullptr);
        if (c.input.empty()) getc(fp);  // fmemopen needs a non-empty buffer; start at its end
        testing::internal::CaptureStderr();
        for (size_t i = 0; i < c.results.size(); i++) {
            // The buffer is new and unset on each turn, so fgetline itself must store the empty
            // string at the end of input.
            char line[TEXT_SIZE];
            EXPECT_EQ(fgetline(line, TEXT_SIZE, fp), c.results[i]);
            EXPECT_EQ(std::string(line), c.lines[i]);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        fclose(fp);
    }
}

// The size is the limit given to the call, and ret is the length the whole result would have had
// without it.
struct StringCase {
    bool append;
    std::string dst, src;
    size_t size;
    std::string result;
    size_t ret;
};

TEST(BoundedStrings, CopyAndAppendCutAndReportTheFullLength) {
    const std::string s300(300, 'a'), s250(250, 'b'), s255(255, 'c');
    // A return value of size or more means the text was cut: "abc" into 3 bytes keeps "ab" and
    // returns 3. Appending 10 characters to 250 returns 260 and keeps five of them, 255 in all
    // with one byte left for the terminator.
    const std::vector<StringCase> cases = {
        {false, "old", s300, 256, std::string(255, 'a'), 300},
        {false, "old", "abc", 256, "abc", 3},
        {false, "old", "", 256, "", 0},
        {false, "old", "abc", 3, "ab", 3},
        {true, "ab", "cd", 256, "abcd", 4},
        {true, s250, "0123456789", 256, s250 + "01234", 260},
        {true, s255, "xyz", 256, s255, 258},
        {true, "", s300, 256, std::string(255, 'a'), 300},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.dst.substr(0, 10) + (c.append ? " += " : " = ") + c.src.substr(0, 10));
        char buf[TEXT_SIZE + 1];
        memcpy(buf, c.dst.c_str(), c.dst.size() + 1);
        size_t ret = c.append ? append_string(buf, c.src.c_str(), c.size) : copy_string(buf, c.src.c_str(), c.size);
        EXPECT_EQ(ret, c.ret);
        EXPECT_EQ(std::string(buf), c.result);
    }
}

// With no terminator within the size, the whole buffer counts as text: 4 + 2 gives 6, and nothing
// is written.
TEST(BoundedStrings, AppendToAnUnterminatedBufferLeavesIt) {
    char buf[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(append_string(buf, "xy", sizeof buf), 6u);
    EXPECT_EQ(memcmp(buf, "abcd", 4), 0);
}

using EventLog = InScratchDir;

// SetUp left logging off, so the first two calls must not even create the file.
TEST_F(EventLog, WritesOnlyWhenLoggingIsOn) {
    report_error("quiet %d", 1);
    log_event("Brindle started at ");
    EXPECT_FALSE(dir_.exists("errlog.txt"));

    settings.logfile = 1;
    testing::internal::CaptureStderr();
    log_event("Brindle started at ");
    report_error("Config %s", "problem");
    // report_sys_error takes its reason from errno, so errno is set right before the call, after
    // the other calls that might change it.
    errno = ENOENT;
    report_sys_error("Can't open file %s", "x.pgn");
    log_text("Book file saved: %s", "book.bin");
    // log_event and log_text go to the log alone, so only the two reports are seen here. In the
    // log, log_event adds the time and a newline, while log_text adds neither.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Config problem\nCan't open file x.pgn: does not exist\n");
    EXPECT_TRUE(full_match(dir_.read("errlog.txt"), std::string("Brindle started at ") + STAMP +
                                      "\nConfig problem\nCan't open file x.pgn: does not exist\n"
                                      "Book file saved: book.bin"));
}

// The newline is added after the cut, so a message of 400 characters still ends its line in both
// places.
TEST_F(EventLog, ReportsAMessageCutAt255Characters) {
    settings.logfile = 1;
    testing::internal::CaptureStderr();
    report_error("%s", std::string(400, 'm').c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(255, 'm') + "\n");
    EXPECT_EQ(dir_.read("errlog.txt"), std::string(255, 'm') + "\n");
}

// A log that cannot be written is said once, on standard error only (the report must not go
// back into the log that failed); file logging is then off and the engine goes on.
TEST_F(EventLog, UnwritableLogIsReportedOnceAndLoggingGoesOff) {
    // The report names the step that fails: a directory can't be opened for writing, while
    // /dev/full opens and then refuses the data.
    const struct {
        const char* what;
        void (*make)();
        const char* report;
    } cases[] = {
        {"a directory", [] { ASSERT_EQ(mkdir("errlog.txt", 0755), 0); },
         "Can't open file errlog.txt: Is a directory; file logging is off\n"},
        {"a full disk", [] { ASSERT_EQ(symlink("/dev/full", "errlog.txt"), 0); },
         "Can't write to file errlog.txt: No space left on device; file logging is off\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This clears what the last case made, since mkdir and symlink fail on a name in use.
        // Removing the link does not touch /dev/full.
        remove("errlog.txt");
        c.make();
        // The last case ended with logging off, so it has to be switched on again.
        settings.logfile = 1;
        testing::internal::CaptureStderr();
        report_error("something");
        log_event("Brindle started at ");
        report_error("more");
        // The order shows that a message reaches standard error before the log is tried. The event
        // after the failure leaves no trace, and "more" brings no second report.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("something\n") + c.report + "more\n");
        EXPECT_EQ(settings.logfile, 0);
    }
}

// Two writers sharing a folder: every text lands whole, however long.
TEST_F(EventLog, AppendedTextsNeverInterleave) {
    settings.logfile = 1;
    const size_t LENGTH = 20000;
    const int TEXTS = 40;
    pid_t children[2];
    for (int w = 0; w < 2; w++) {
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        // The child leaves through _exit, so it neither goes on with the test run nor flushes
        // stdio buffers copied from the parent.
        if (children[w] == 0) {
            const std::string text(LENGTH, char('a' + w));
            for (int i = 0; i < TEXTS; i++)
                if (!append_log_file("shared.txt", text.data(), text.size())) _exit(1);
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string all = dir_.read("shared.txt");
    // Two writers with 40 texts of 20000 bytes make 1600000 bytes; a lost or short text shows
    // here.
    ASSERT_EQ(all.size(), 2 * TEXTS * LENGTH);
    // The writers may take turns in any order, so each block of 20000 is compared only with its
    // own first letter repeated.
    for (size_t at = 0; at < all.size(); at += LENGTH)
        EXPECT_EQ(all.compare(at, LENGTH, std::string(LENGTH, all[at])), 0) << "text at " << at;
}

using FatalPath = InScratchDir;

// The patterns are anchored at both ends, so the message and the abort line must be all the child
// prints.
TEST_F(FatalPath, ReportsAbortsAndExitsWithStatusOne) {
    EXPECT_EXIT(fatal_error("boom %d", 42), testing::ExitedWithCode(1), "^boom 42\nAborted\\.\n$");
    // The formatted message is not read as a format a second time.
    EXPECT_EXIT(fatal_error("%s", "100%s done"), testing::ExitedWithCode(1), "^100%s done\nAborted\\.\n$");
    // The child takes errno over from here, so it must be set right before the call.
    errno = ENOMEM;
    EXPECT_EXIT(fatal_sys_error("Can't allocate %d bytes", 8), testing::ExitedWithCode(1),
                "^Can't allocate 8 bytes: Cannot allocate memory\nAborted\\.\n$");
    errno = EACCES;
    EXPECT_EXIT(fatal_sys_error("Can't open %s", "x"), testing::ExitedWithCode(1),
                "^Can't open x: access refused\nAborted\\.\n$");
    EXPECT_FALSE(dir_.exists("errlog.txt"));
}

TEST_F(FatalPath, FailedAssertionNamesFileLineAndCondition) {
    // The assertion must stay on the line directly below, as its number is computed from this one;
    // a line put between them makes the test fail. The expected text starts with the bare file
    // name, without its folder.
    int line = __LINE__ + 1;
    EXPECT_EXIT(BR_ASSERT(strlen("ab") == 3), testing::ExitedWithCode(1),
                "^util_test\\.cpp:" + std::to_string(line) + ": Assertion 'strlen\\(\"ab\"\\) == 3' failed\\.\nAborted\\.\n$");
}

// The condition's text is fixed, but the line is matched as any number, so util.cpp can change
// without breaking this.
TEST_F(FatalPath, NullFormatIsAnAssertionFailure) {
    const char* no_format = nullptr;
    EXPECT_EXIT(report_error(no_format), testing::ExitedWithCode(1),
                "^util\\.cpp:[0-9]+: Assertion 'format != NULL' failed\\.\nAborted\\.\n$");
    EXPECT_EXIT(fatal_error(no_format), testing::ExitedWithCode(1),
                "^util\\.cpp:[0-9]+: Assertion 'format != NULL' failed\\.\nAborted\\.\n$");
}

// The child inherits the logging switch and the directory. The abort line differs by place:
// "Aborted." on standard error, "Aborted at" with the time in the log.
TEST_F(FatalPath, LogsTheMessageAndTheAbortEvent) {
    settings.logfile = 1;
    EXPECT_EXIT(fatal_error("broken %s", "table"), testing::ExitedWithCode(1), "^broken table\nAborted\\.\n$");
    EXPECT_TRUE(full_match(dir_.read("errlog.txt"), std::string("broken table\nAborted at ") + STAMP + "\n"));
}

// The four bytes wait in the stdio buffer, so the full device is first noticed when the close
// flushes them. The exit status is still 1, but neither output gets an abort line.
TEST_F(FatalPath, FailedCloseEndsTheRunWithoutAbortLine) {
    settings.logfile = 1;
    EXPECT_EXIT(
        {
            FILE* fp = fopen("/dev/full", "w");
            fputs("data", fp);
            close_file(fp, "/dev/full");
        },
        testing::ExitedWithCode(1), "^Can't close file /dev/full: No space left on device\n$");
    EXPECT_EQ(dir_.read("errlog.txt"), "Can't close file /dev/full: No space left on device\n");
}

TEST(SysErrorText, OwnWordsWhereTheSystemsWouldMakeAGuiGiveUp) {
    const struct { int err; const char* text; } cases[] = {
        {ENOENT, "does not exist"}, {EACCES, "access refused"}, {EPERM, "access refused"},
        {EISDIR, "Is a directory"}, {ENOSPC, "No space left on device"},
    };
    for (const auto& c : cases) EXPECT_STREQ(sys_error_text(c.err), c.text) << c.err;
    // The range also takes in numbers that may have no error of their own, so the fallback text is
    // checked too.
    for (int err = 0; err < 200; err++) EXPECT_EQ(gui_fatal_line(sys_error_text(err)), "") << err;
}

// The pattern gives the form that STAMP matches in the log tests. On failure the buffer gets a
// fallback text, so it can still be printed.
TEST(LocalTime, FormatsWithTheGivenPattern) {
    char text[TEXT_SIZE];
    EXPECT_TRUE(format_local_time(text, "%H:%M:%S %m/%d/%Y"));
    EXPECT_TRUE(full_match(std::string(text), STAMP));
    // A format that gives nothing counts as failed.
    EXPECT_FALSE(format_local_time(text, ""));
    EXPECT_STREQ(text, "<no date>");
}

// Only spaces are skipped: a tab stops the scan, and trailing spaces stay.
TEST(BoundedStrings, SkipBlanksStopsAtTheFirstOtherCharacter) {
    const struct { const char* text; const char* rest; } cases[] = {
        {"  e2e4 ", "e2e4 "}, {"e2e4", "e2e4"}, {"   ", ""}, {"", ""}, {" \tx", "\tx"},
    };
    for (const auto& c : cases) EXPECT_STREQ(skip_blanks(c.text), c.rest) << c.text;
}

// A slash is added only if the path doesn't end in one. A path of 300 characters is cut to 255,
// which leaves no room for the slash.
TEST(BoundedStrings, FolderPathEndsInOneSlash) {
    const std::string long_name(300, 'd');
    const struct { std::string path, folder; } cases[] = {
        {"egbb", "egbb/"}, {"egbb/", "egbb/"}, {"/", "/"}, {"/usr/lib/egbb", "/usr/lib/egbb/"},
        {long_name, std::string(255, 'd')},
    };
    for (const auto& c : cases) {
        char folder[TEXT_SIZE];
        copy_folder_path(folder, c.path.c_str());
        EXPECT_EQ(std::string(folder), c.folder) << c.path;
    }
}

using RegularFile = InScratchDir;

// An empty file counts as existing. Only the call for the folder is captured, so its report alone
// is checked.
TEST_F(RegularFile, ExistsOnlyForARegularFile) {
    dir_.write("book.bin", "");
    ASSERT_EQ(mkdir("folder", 0755), 0);
    EXPECT_TRUE(regular_file_exists("book.bin"));
    EXPECT_FALSE(regular_file_exists("missing.bin"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(regular_file_exists("folder"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't use folder: not a regular file\n");
}

TEST(NextWord, SplitsAtTheDelimitersInPlace) {
    const struct { const char* text; std::vector<std::string> words; } cases[] = {
        {"perft 5", {"perft", "5"}},
        {"  a  b   c  ", {"a", "b", "c"}},
        {"one", {"one"}},
        {"a\tb c", {"a\tb", "c"}},
        {"", {}},
        {"    ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The words are cut inside the text itself, so the literal is first copied to a writable
        // buffer.
        char text[TEXT_SIZE];
        copy_string(text, c.text, sizeof text);
        std::vector<std::string> words;
        char* cursor = nullptr;
        // The first call gets the text and later ones nullptr, going on from the cursor. A run of
        // spaces counts as one gap, and a tab stays in its word because it is not among the
        // delimiters.
        for (char* w = next_word(text, " ", &cursor); w; w = next_word(nullptr, " ", &cursor)) words.push_back(w);
        EXPECT_EQ(words, c.words);
    }
}

TEST(NextWord, CursorIsTheRestOfTheLineAndStaysAtTheEnd) {
    char text[] = "testsee e4 rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    char* cursor = nullptr;
    next_word(text, " ", &cursor);
    EXPECT_STREQ(next_word(nullptr, " ", &cursor), "e4");
    // The rest is still uncut, spaces included, so a command can take a whole FEN as its last
    // argument.
    EXPECT_STREQ(cursor, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    char last[] = "word";
    next_word(last, " ", &cursor);
    // After the last word the cursor points at the terminator and is not null, so it can be read
    // as an empty rest. A further call returns nullptr and leaves it there.
    EXPECT_EQ(*cursor, '\0');
    char* at_end = cursor;
    EXPECT_EQ(next_word(nullptr, " ", &cursor), nullptr);
    EXPECT_EQ(cursor, at_end);
}

TEST(ProgressBar, DrawsDoneStepsAndTheNext) {
    struct Case {
        int done;
        std::string text;
    };
    // The bar is 24 cells wide: 5 done steps, the arrow and 18 blanks. 5 of 24 is 20.8%, cut down
    // to 20, and at 24 the arrow is gone. The leading "\r" draws each state over the last one.
    const Case cases[] = {
        {0, "\r  0% [>" + std::string(23, ' ') + "]"},
        {5, "\r 20% [=====>" + std::string(18, ' ') + "]"},
        {24, "\r100% [" + std::string(24, '=') + "]"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        draw_progress_bar(24, c.done);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    }
}

}  // namespace
