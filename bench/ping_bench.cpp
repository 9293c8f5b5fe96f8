// How fast a ping is answered while the engine thinks: the time from writing "ping N" to
// reading "pong N", over many pings, in a normal search and in analyze mode, with the engine
// at rest as the baseline; the same for UCI's isready and readyok. Then how long a move takes
// from the command to the move: xboard's st 1 against UCI's go movetime 1000 with a Move
// Overhead of 200 ms, which ask for the same time. Usage: ping_bench ENGINE [PINGS]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "engine_pipe.h"

namespace {

int to_engine = -1, from_engine = -1;
std::string pending;

void send(const std::string& text) { send_to(to_engine, text); }

// Reads until `needle` arrives; false after 10 seconds without it.
bool wait_for(const std::string& needle) {
    const double end = now_ms() + 10000;
    for (;;) {
        const size_t at = pending.find(needle);
        if (at != std::string::npos) {
            pending.erase(0, at + needle.size());
            return true;
        }
        const double left = end - now_ms();
        if (left <= 0) return false;
        pollfd pfd = {from_engine, POLLIN, 0};
        if (poll(&pfd, 1, int(left) + 1) <= 0) continue;
        char buf[65536];
        const ssize_t got = read(from_engine, buf, sizeof buf);
        if (got <= 0) return false;
        pending.append(buf, size_t(got));
    }
}

void start_engine(const char* path) {
    const EnginePipe e = start_engine_pipe(path, 0);
    to_engine = e.to_engine;
    from_engine = e.from_engine;
}

// Round trips of `count` pings, one at a time with a short pause between them.
std::vector<double> ping_round_trips(int count, int* next_id) {
    std::vector<double> delays;
    for (int i = 0; i < count; i++) {
        const std::string id = std::to_string((*next_id)++);
        const double t0 = now_ms();
        send("ping " + id + "\n");
        if (!wait_for("pong " + id + "\n")) {
            fprintf(stderr, "no pong %s\n", id.c_str());
            exit(1);
        }
        delays.push_back(now_ms() - t0);
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + i % 7));
    }
    return delays;
}

void report(const char* what, std::vector<double> delays) {
    std::sort(delays.begin(), delays.end());
    const size_t n = delays.size();
    printf("%-24s %4zu pings  median %7.3f ms  90%% %7.3f ms  99%% %7.3f ms  worst %7.3f ms\n", what, n,
           delays[n / 2], delays[n * 9 / 10], delays[std::min(n - 1, n * 99 / 100)], delays[n - 1]);
}

// Round trips of `count` isready lines, as ping_round_trips does.
std::vector<double> isready_round_trips(int count) {
    std::vector<double> delays;
    for (int i = 0; i < count; i++) {
        const double t0 = now_ms();
        send("isready\n");
        if (!wait_for("readyok\n")) {
            fprintf(stderr, "no readyok\n");
            exit(1);
        }
        delays.push_back(now_ms() - t0);
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + i % 7));
    }
    return delays;
}

// The time from sending `command` to reading `answer`, `count` times, each from `setup`.
std::vector<double> move_times(const std::string& setup, const std::string& command, const std::string& answer,
                               int count) {
    std::vector<double> times;
    for (int i = 0; i < count; i++) {
        send(setup);
        const double t0 = now_ms();
        send(command);
        if (!wait_for(answer) || !wait_for("\n")) {
            fprintf(stderr, "no %s\n", answer.c_str());
            exit(1);
        }
        times.push_back(now_ms() - t0);
    }
    return times;
}

void report_times(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    printf("%-24s %4zu moves  median %8.1f ms  fastest %8.1f ms  slowest %8.1f ms\n", what, n, times[n / 2],
           times[0], times[n - 1]);
}

void stop_engine() {
    close(to_engine);
    close(from_engine);
    pending.clear();
    int status = 0;
    wait(&status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s ENGINE [PINGS]\n", argv[0]);
        return 2;
    }
    const int count = argc > 2 ? std::max(1, atoi(argv[2])) : 300;
    const int moves = 5;
    // Out of any book, with enough to think about for a second.
    const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

    start_engine(argv[1]);
    int id = 1;
    send("xboard\nprotover 2\nforce\n");
    if (!wait_for("done=1\n")) return 1;

    report("at rest", ping_round_trips(count, &id));

    // A search far longer than the measurement; ? ends it.
    send("new\nst 600\ngo\n");
    report("thinking", ping_round_trips(count, &id));
    send("?\n");
    if (!wait_for("move ")) return 1;

    send("force\nanalyze\n");
    report("analyzing", ping_round_trips(count, &id));
    send("exit\nst 1\n");
    report_times("xboard st 1", move_times("force\nsetboard " + fen + "\n", "go\n", "move ", moves));
    send("quit\n");
    stop_engine();

    start_engine(argv[1]);
    send("uci\nsetoption name Move Overhead value 200\n");
    if (!wait_for("uciok\n")) return 1;
    report("UCI at rest", isready_round_trips(count));
    send("position startpos\ngo infinite\n");
    report("UCI thinking", isready_round_trips(count));
    send("stop\n");
    if (!wait_for("bestmove ")) return 1;
    report_times("UCI go movetime 1000", move_times("position fen " + fen + "\n", "go movetime 1000\n", "bestmove ", moves));
    send("quit\n");
    stop_engine();
    return 0;
}
