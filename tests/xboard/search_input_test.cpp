/*
 * Checks what becomes of an input line that arrives while the engine searches. The first test
 * looks up the action for a command in a given protocol and mode, without running the command. The
 * second puts a pipe on standard input, feeds it lines and polls as a search would, comparing the
 * action, pending_input and the printed text after each step. A line that stops the search stays
 * pending until read_input takes it, so the steps of one run share the reader's state and depend
 * on their order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>
#include "app/console.h"
#include "shell/game_support.h"
#include "xboard/search_input.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The whole game is passed along because the answer also depends on its analyze flag: "exit" at
// the console is immediate during a game but cancels in analyze mode.
int search_action(const Chess* chess, const char* text) {
    CommandLine line;
    split_command_line(&line, text);
    return chess->protocol == PROTO_XBOARD ? xboard_search_action(chess, line.word)
                                           : console_search_action(chess, line.word);
}

TEST(SearchAction, FollowsTheTablesOfTheProtocolAndTheMode) {
    struct Case {
        int protocol;
        int analyze;
        const char* line;
        int action;
    };
    // The poll steps below show the difference: an immediate line is carried out at once and
    // leaves nothing pending, while "?" and a cancelling command such as "force" stay pending for
    // the main loop.
    const int I = ACTION_IMMEDIATE, M = ACTION_MOVE_NOW, C = ACTION_CANCEL;
    const std::vector<Case> cases = {
        // console: its own table first, then the xboard table; unknown words run at once
        {PROTO_CONSOLE, 0, "printmat", I}, {PROTO_CONSOLE, 0, "debug", I},
        {PROTO_CONSOLE, 0, "help", I}, {PROTO_CONSOLE, 0, "quit", C},
        {PROTO_CONSOLE, 0, "perft 3", C}, {PROTO_CONSOLE, 0, "bench", C},
        {PROTO_CONSOLE, 0, "?", M}, {PROTO_CONSOLE, 0, "e2e4", C},
        {PROTO_CONSOLE, 0, "new", C}, {PROTO_CONSOLE, 0, "ping 1", I},
        {PROTO_CONSOLE, 0, ".", I}, {PROTO_CONSOLE, 0, "exit", I},
        {PROTO_CONSOLE, 0, "E2E4", I}, {PROTO_CONSOLE, 0, "   ", I},
        {PROTO_CONSOLE, 0, "uci", C},
        // console in analyze mode: the xboard table only
        {PROTO_CONSOLE, 1, "perft 2", I}, {PROTO_CONSOLE, 1, "quit", C},
        {PROTO_CONSOLE, 1, "exit", C}, {PROTO_CONSOLE, 1, ".", I},
        {PROTO_CONSOLE, 1, "e7e5", C},
        // xboard
        {PROTO_XBOARD, 0, "printmat", I}, {PROTO_XBOARD, 0, "perft 2", I},
        {PROTO_XBOARD, 0, "quit", C}, {PROTO_XBOARD, 0, "?", M},
        {PROTO_XBOARD, 0, "force", C}, {PROTO_XBOARD, 0, "result 1-0 {White mates}", C},
        {PROTO_XBOARD, 0, "level 40 5 0", C}, {PROTO_XBOARD, 0, "a7a8q", C},
        {PROTO_XBOARD, 0, "time 1000", I}, {PROTO_XBOARD, 0, "otim 1000", I},
        {PROTO_XBOARD, 0, "post", I}, {PROTO_XBOARD, 0, "name Some Body", I},
        {PROTO_XBOARD, 0, "random", I}, {PROTO_XBOARD, 0, "hard", I},
        {PROTO_XBOARD, 0, "variant normal", C}, {PROTO_XBOARD, 0, ".", I},
        {PROTO_XBOARD, 0, "exit", I}, {PROTO_XBOARD, 0, "option Book Mode=off", I},
        {PROTO_XBOARD, 0, "option Clear Hash", I}, {PROTO_CONSOLE, 0, "option Log File=1", I},
        {PROTO_XBOARD, 0, "uci", I},
        // xboard in analyze mode
        {PROTO_XBOARD, 1, "quit", C}, {PROTO_XBOARD, 1, "?", I},
        {PROTO_XBOARD, 1, "force", I}, {PROTO_XBOARD, 1, "exit", C},
        {PROTO_XBOARD, 1, ".", I}, {PROTO_XBOARD, 1, "ping 2", I},
        {PROTO_XBOARD, 1, "hint", I}, {PROTO_XBOARD, 1, "bk", I},
        {PROTO_XBOARD, 1, "e7e5", C}, {PROTO_XBOARD, 1, "undo", C},
        {PROTO_XBOARD, 1, "new", C}, {PROTO_XBOARD, 1, "setboard 8/8/8/8/8/8/8/8 w - - 0 1", C},
        {PROTO_XBOARD, 1, "memory 64", C}, {PROTO_XBOARD, 1, "easy", I},
        {PROTO_XBOARD, 1, "option Egbb Cache=8", I},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.protocol == PROTO_XBOARD ? " (xboard" : " (console") +
                     (c.analyze ? ", analyze)" : ")"));
        // The position is the initial one for every case, so a move is classified by its form and
        // not its legality: "a7a8q" cannot be played here and still cancels. "E2E4" in capitals
        // does not count as a move and is immediate at the console.
        auto chess = game_from_fen(START, c.protocol);
        chess->analyze = c.analyze;
        EXPECT_EQ(search_action(chess.get(), c.line), c.action);
    }
}

// One poll: what was fed, what the poll must return and leave behind.
struct PollStep {
    // A std::string built with an explicit length can carry a NUL byte. The feed with "ping 6"
    // needs this: 1 + 6 + 1 + 6 + 1 = 15 bytes, where a plain C string would end at once.
    std::string feed;
    bool close_input;
    // Using 0 as the marker works only while ACTION_NONE, which several steps expect, is itself
    // nonzero.
    int action;  // of handle_search_input; 0 = call poll_search instead and expect a stop
    int pending;
    std::string out;
};

// Runs in a child: standard input and the reader's buffer belong to the whole process.
int run_poll_steps(int protocol, const std::vector<PollStep>& steps) {
    int fds[2];
    // Exit status 2 means that the pipe could not be set up or written, 1 that a step went wrong.
    if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) return 2;
    auto chess = game_from_fen(START, protocol);
    chess->search.hooks = {chess.get(), console_xboard_poll, nullptr};
    for (size_t i = 0; i < steps.size(); i++) {
        const PollStep& s = steps[i];
        if (!s.feed.empty() && write(fds[1], s.feed.data(), s.feed.size()) != ssize_t(s.feed.size())) return 2;
        // This is the pipe's one write end, so closing it gives the reader end of input. Steps
        // after it must have an empty feed, or the write above fails.
        if (s.close_input) close(fds[1]);
        // Checked for steps that feed nothing too: their input is a line left in the buffer by an
        // earlier step, or the end of input, which has to count as waiting.
        if (!input_line_waiting()) {
            fprintf(stderr, "step %zu: no input seen\n", i);
            return 1;
        }
        testing::internal::CaptureStdout();
        int action = 0;
        bool stopped = false;
        if (s.action) {
            action = handle_search_input(chess.get());
        } else {
            SearchData* sd = &chess->search.sd;
            // With the stop flags cleared and both time limits out of reach, a stop with
            // STOP_MOVE_NOW can come only from the waiting line.
            sd->stop = sd->stop_code = 0;
            sd->soft_limit = sd->hard_limit = INT64_MAX;
            stopped = poll_search(&chess->search) && sd->stop == 1 && sd->stop_code == STOP_MOVE_NOW;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        if (action != s.action || (!s.action && !stopped) || pending_input != s.pending || out != s.out) {
            fprintf(stderr, "step %zu: action %d pending %d out \"%s\"\n", i, action, pending_input, out.c_str());
            return 1;
        }
        if (pending_input) {
            // What the main loop does once the search has stopped.
            testing::internal::CaptureStdout();
            // Takes the pending line so that the next step meets its own input. What the command
            // prints is captured and dropped, since the steps compare only the output of the poll.
            read_input(chess.get());
            testing::internal::GetCapturedStdout();
        }
    }
    // Both runs finish with the input closed, so this also requires that end of input still counts
    // as waiting after it has been handled.
    return input_line_waiting() ? 0 : 1;
}

TEST(HandleSearchInput, RunsKeepsOrDropsTheWaitingLine) {
    const std::vector<PollStep> xboard_steps = {
        {"\n", false, ACTION_NONE, 0, ""},
        {"ping 4\n", false, ACTION_IMMEDIATE, 0, "pong 4\n"},
        // two lines in one write: the second is in our buffer and counts as waiting
        {"ping 5\nforce\n", false, ACTION_IMMEDIATE, 0, "pong 5\n"},
        {"", false, ACTION_CANCEL, 1, ""},
        {"bogus\n", false, ACTION_IMMEDIATE, 0, "Error (unknown command): bogus\n"},
        // a line that starts with a NUL byte reads as empty: the next line is neither read
        // inside it nor left pending to run a second time
        {std::string("\0ping 6\nping 7\n", 15), false, ACTION_NONE, 0, ""},
        {"", false, ACTION_IMMEDIATE, 0, "pong 7\n"},
        {std::string(300, 'x') + "\n", false, ACTION_NONE, 0, ""},
        {"?\n", false, 0, 1, ""},
        {"", true, ACTION_CANCEL, 0, ""},
        {"", false, ACTION_CANCEL, 0, ""},
    };
    // The pattern is anchored at both ends: the child's error output must be this one message,
    // caused by the line of 300 characters, and nothing from a failed step.
    EXPECT_EXIT(exit(run_poll_steps(PROTO_XBOARD, xboard_steps)), testing::ExitedWithCode(0),
                "^fgetline: Input too long \\(max 256 characters\\)\n$");
    const std::vector<PollStep> console_steps = {
        {"printmat\n", false, ACTION_IMMEDIATE, 0, "eval: White 3277, Black 3277\nMax phase: 24\nPhase: 0\n"},
        {"perft 1\n", false, ACTION_CANCEL, 1, ""},
        {"e2e4\n", false, ACTION_CANCEL, 1, ""},
        {"", true, ACTION_CANCEL, 0, ""},
    };
    EXPECT_EXIT(exit(run_poll_steps(PROTO_CONSOLE, console_steps)), testing::ExitedWithCode(0), "");
}

}  // namespace
