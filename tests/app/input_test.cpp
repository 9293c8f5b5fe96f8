#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>
#include "app/console.h"
#include "board/attacks.h"
#include "notation/notation.h"

namespace {

// The line is split once: handlers see the first word and the text after it, leading blanks
// and tabs included, and take their own words from there.
TEST(CommandLine, FirstWordAndTheRest) {
    const struct { const char* text; const char* word; const char* rest; } cases[] = {
        {"ping 5", "ping", "5"},
        {"  setboard  8/8/8/8/8/8/8/8 w - - 0 1", "setboard", " 8/8/8/8/8/8/8/8 w - - 0 1"},
        {"result 1-0 {White mates}", "result", "1-0 {White mates}"},
        {"name\tSome Body", "name\tSome", "Body"},
        {"go", "go", ""},
        {"   ", nullptr, ""},
        {"", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CommandLine line;
        split_command_line(&line, c.text);
        EXPECT_STREQ(line.text, c.text);
        EXPECT_STREQ(line.word, c.word);
        EXPECT_STREQ(line.rest, c.rest);
    }
}

TEST(FindCommand, MatchesTheFirstWordExactly) {
    const struct { const char* line; const char* name; } cases[] = {
        {"quit", "quit"}, {"  help me", "help"}, {"testsee e4 8/8/8/8/8/8/8/8 w - - 0 1", "testsee"},
        {"readpgn games.pgn", "readpgn"}, {"readpgnlist list.txt", "readpgnlist"},
        {"Help", nullptr}, {"printmovesx", nullptr}, {"print", nullptr}, {"", nullptr}, {"   ", nullptr}, {"e2e4", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLine line;
        split_command_line(&line, c.line);
        const ConsoleCommand* cmd = find_command(line.word);
        EXPECT_STREQ(cmd ? cmd->name : nullptr, c.name);
    }
    CommandLine line;
    split_command_line(&line, "perft 4");
    EXPECT_STREQ(line.text, "perft 4");  // the split works on a copy
}

static Chess chess;

TEST(ReadInput, TakesAPendingLineWithoutPromptOrReading) {
    chess_init(&chess);
    const struct { const char* line; int result; const char* out; } cases[] = {
        {"debug", 0, "Debugging mode ON\n"},
        {"help", 0, "Accepted commands:\n"},
        {"quit", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        copy_string(input_line, c.line, TEXT_SIZE);
        pending_input = 1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(read_input(&chess), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(c.out, 0), 0u);
        EXPECT_EQ(pending_input, 0);
    }
}

// The prompt goes to standard error in the child so that the death test can match it.
void prompt_then_end_of_input(Chess* game) {
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) _exit(2);
    close(fds[1]);
    fflush(stdout);
    if (dup2(2, 1) < 0) _exit(2);
    int result = read_input(game);
    fflush(stdout);
    _exit(result == -1 ? 0 : 3);
}

TEST(ReadInput, PromptsWithTheSideToMoveAndTheMoveNumber) {
    const struct { const char* fen; int protocol; const char* prompt; } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", PROTO_CONSOLE, "White\\(1\\): "},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", PROTO_CONSOLE, "Black\\(1\\): "},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 41", PROTO_CONSOLE, "White\\(41\\): "},
        {"4k3/8/8/8/8/8/8/4K3 b - - 12 41", PROTO_CONSOLE, "Black\\(41\\): "},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", PROTO_XBOARD, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        chess_init(&chess);
        ASSERT_EQ(fen_to_board(&chess.board, c.fen), 0);
        chess.protocol = c.protocol;
        EXPECT_EXIT(prompt_then_end_of_input(&chess), testing::ExitedWithCode(0), std::string("^") + c.prompt + "$");
    }
}

// Each step feeds standard input (a pipe) and checks what the reader sees. It runs in a child
// process because standard input and the reader's buffer belong to the whole process.
struct ReaderStep {
    std::string feed;
    bool close_input;
    bool waiting;  // input_line_waiting() after the feed
    int result;    // input_read_line(); 99 = do not read
    std::string line;
};

int run_reader_steps(const std::vector<ReaderStep>& steps) {
    // A read that waits where it must not would hang the child: end it instead.
    alarm(20);
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) return 2;
    for (size_t i = 0; i < steps.size(); i++) {
        const ReaderStep& s = steps[i];
        if (!s.feed.empty() && write(fds[1], s.feed.data(), s.feed.size()) != ssize_t(s.feed.size())) return 2;
        if (s.close_input) close(fds[1]);
        if (input_line_waiting() != s.waiting) {
            fprintf(stderr, "step %zu: waiting %d\n", i, !s.waiting);
            return 1;
        }
        if (s.result == 99) continue;
        char line[TEXT_SIZE];
        int got = input_read_line(line, TEXT_SIZE);
        if (got != s.result || (got >= 0 && s.line != line)) {
            fprintf(stderr, "step %zu: got %d \"%s\"\n", i, got, got >= 0 ? line : "");
            return 1;
        }
    }
    return 0;
}

TEST(InputReader, AppliesTheLineRulesAndSeesWaitingLines) {
    const std::vector<ReaderStep> steps = {
        {"", false, false, 99, ""},
        {"abc", false, false, 99, ""},
        {"\n", false, true, 3, "abc"},
        {"", false, false, 99, ""},
        {"one\rtwo\r\n", false, true, 3, "one"},
        {"", false, true, 3, "two"},
        {"", false, true, 0, ""},
        {std::string(254, 'x') + "\n", false, true, 254, std::string(254, 'x')},
        {std::string(255, 'x') + "\nafter\n", false, true, -1, ""},
        {"", false, true, 5, "after"},
        {std::string(9000, 'y') + "\nok\n", false, true, -1, ""},
        {"", false, true, 2, "ok"},
        // A long line whose end has not come yet is dropped at once; its rest is skipped as it comes.
        {std::string(5000, 'z'), false, true, -1, ""},
        {"", false, false, 99, ""},
        {std::string(300, 'z'), false, false, 99, ""},
        {"zz\nnext\n", false, true, 4, "next"},
        {std::string(255, 'w'), false, true, -1, ""},
        {"\rlast\n", false, true, 4, "last"},
        {"cut", true, true, -1, ""},
        {"", false, true, INPUT_END, ""},
        {"", false, true, INPUT_END, ""},
    };
    EXPECT_EXIT(exit(run_reader_steps(steps)), testing::ExitedWithCode(0),
                "^(fgetline: Input too long \\(max 256 characters\\)\n){4}$");
}

// What a long command sees when it asks for a quit, and what read_input gets afterwards: every
// line, in the order it came.
struct QuitStep {
    std::string feed;
    bool close_input;
    bool quit;                       // input_poll_quit() after the feed
    std::vector<std::string> reads;  // then read: lines expected (a dropped line reads as "-")
};

int run_quit_steps(const std::vector<QuitStep>& steps) {
    alarm(20);
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) return 2;
    for (size_t i = 0; i < steps.size(); i++) {
        const QuitStep& s = steps[i];
        if (!s.feed.empty() && write(fds[1], s.feed.data(), s.feed.size()) != ssize_t(s.feed.size())) return 2;
        if (s.close_input) close(fds[1]);
        if (input_poll_quit() != s.quit) {
            fprintf(stderr, "step %zu: quit %d\n", i, !s.quit);
            return 1;
        }
        for (const std::string& expected : s.reads) {
            char line[TEXT_SIZE];
            const int got = input_read_line(line, TEXT_SIZE);
            const std::string text = got == -1 ? "-" : got == INPUT_END ? "END" : line;
            if (text != expected) {
                fprintf(stderr, "step %zu: read \"%s\", not \"%s\"\n", i, text.c_str(), expected.c_str());
                return 1;
            }
        }
    }
    return 0;
}

TEST(InputReader, QuitCheckSeesWaitingLinesAndKeepsThemInOrder) {
    std::string many;
    for (int i = 1; i <= 12; i++) many += "ping " + std::to_string(i) + "\n";
    std::vector<std::string> many_read;
    for (int i = 1; i <= 12; i++) many_read.push_back("ping " + std::to_string(i));
    many_read.push_back("quit");
    const std::vector<QuitStep> steps = {
        {"", false, false, {}},
        {"printboard\nperft 5\n", false, false, {}},
        {"qu", false, false, {}},
        {"it\n", false, true, {"printboard", "perft 5", "quit"}},
        {"quitter\n  quit now\n", false, true, {"quitter", "  quit now"}},
        // quit in a line too long to keep is no quit
        {"quit" + std::string(300, ' ') + "\n", false, false, {"-"}},
        // behind a full queue, quit is still seen in the lines that wait in the buffer
        {many + "quit\n", false, true, many_read},
        {"\nhelp\n", false, false, {"", "help"}},
        {"quit", true, false, {"-", "END"}},
    };
    EXPECT_EXIT(exit(run_quit_steps(steps)), testing::ExitedWithCode(0),
                "^fgetline: Input too long \\(max 256 characters\\)\n$");
}

}  // namespace
