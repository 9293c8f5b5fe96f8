// Whether the clock holds when the engine has far more search threads than CPUs: the engine
// runs on two CPUs only, with 1, 4, 64 and 256 threads, and answers go wtime 1000 btime 1000
// (a hard limit of 120 ms with the default Move Overhead of 100 ms). For each count: the time
// from go to bestmove (the first search of the process on its own, then the rest), and the
// delay of an isready sent during each search. Then the time to bestmove when a ucinewgame or
// a new Hash size comes just before go, with no isready between. A benchmark: it prints
// figures and fails only when the engine stops answering.
// Usage: clock_bench ENGINE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include "engine_pipe.h"

namespace {

int to_engine = -1, from_engine = -1;
pid_t engine_pid = -1;
std::string pending;

// go wtime 1000 with Move Overhead 100: (1000 - 100) / 45 = 20 ms a move, six of them at most.
constexpr double HARD_LIMIT_MS = 120;
const char* const GO = "go wtime 1000 btime 1000\n";
const char* const POSITION =
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n";

void send(const std::string& text) { send_to(to_engine, text); }

struct Line {
    std::string text;
    double at;  // when it was read
};
std::vector<Line> lines;

// The first line read that starts with `prefix`, taken out of the lines read; the time it was
// read at. Exits after 30 s without it.
double wait_for(const std::string& prefix) {
    const double end = now_ms() + 30000;
    for (;;) {
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].text.compare(0, prefix.size(), prefix) == 0) {
                const double at = lines[i].at;
                lines.erase(lines.begin() + long(i));
                return at;
            }
        }
        const double left = end - now_ms();
        if (left <= 0) break;
        pollfd pfd = {from_engine, POLLIN, 0};
        if (poll(&pfd, 1, int(left) + 1) <= 0) continue;
        char buf[65536];
        const ssize_t got = read(from_engine, buf, sizeof buf);
        if (got <= 0) break;
        const double at = now_ms();
        pending.append(buf, size_t(got));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
            if (!pending.compare(0, 7, "readyok") || !pending.compare(0, 9, "bestmove "))
                lines.push_back({pending.substr(0, nl), at});
    }
    fprintf(stderr, "no %s from the engine\n", prefix.c_str());
    exit(1);
}

// The engine on the first two CPUs this process may use.
void start_engine(const char* path) {
    const EnginePipe e = start_engine_pipe(path, 2);
    engine_pid = e.pid;
    to_engine = e.to_engine;
    from_engine = e.from_engine;
}

void stop_engine() {
    send("quit\n");
    close(to_engine);
    close(from_engine);
    pending.clear();
    lines.clear();
    int status = 0;
    waitpid(engine_pid, &status, 0);
}

struct Figures {
    std::vector<double> to_move;
    std::vector<double> ready;
};

// One go: the time to its bestmove; with `ping_after_ms` >= 0 an isready that many ms after
// go, whose delay is kept when its readyok comes before the bestmove.
double timed_go(const std::string& before, double ping_after_ms, std::vector<double>* ready) {
    send(before);
    const double t0 = now_ms();
    send(GO);
    if (ping_after_ms >= 0) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ping_after_ms));
        const double sent = now_ms();
        send("isready\n");
        ready->push_back(wait_for("readyok") - sent);
    }
    const double moved = wait_for("bestmove ");
    return moved - t0;
}

void print_row(const char* what, std::vector<double> v, const char* unit) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    printf("  %-26s %3zu  median %7.1f %s  worst %7.1f %s\n", what, n, v[n / 2], unit, v[n - 1], unit);
}

void print_moves(const char* what, const std::vector<double>& v) {
    const long late = std::count_if(v.begin(), v.end(), [](double t) { return t > HARD_LIMIT_MS; });
    print_row(what, v, "ms");
    printf("  %-26s      %ld of %zu past the hard limit of %.0f ms\n", "", late, v.size(), HARD_LIMIT_MS);
}

void threads_round(const char* engine, int threads, int rounds) {
    start_engine(engine);
    send("uci\nsetoption name Threads value " + std::to_string(threads) + "\nisready\n");
    wait_for("readyok");
    printf("Threads %d:\n", threads);
    std::vector<double> first, later, ready;
    first.push_back(timed_go(POSITION, -1, nullptr));
    for (int i = 0; i < rounds; i++) later.push_back(timed_go(POSITION, 20 + i % 5 * 15, &ready));
    print_moves("first go to bestmove", first);
    print_moves("later go to bestmove", later);
    print_row("isready during the search", ready, "ms");
    stop_engine();
}

// The time to bestmove when `before` comes just ahead of go with no isready between.
void before_go_round(const char* engine, const char* what, const std::string& setup, const std::string& before,
                     int rounds) {
    start_engine(engine);
    send("uci\n" + setup + "isready\n");
    wait_for("readyok");
    std::vector<double> times;
    for (int i = 0; i < rounds; i++) times.push_back(timed_go(before + POSITION, -1, nullptr));
    print_moves(what, times);
    stop_engine();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s ENGINE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    printf("go wtime 1000 btime 1000 on 2 CPUs, %d rounds (load average %s)\n", rounds, [] {
        static char text[64] = "?";
        if (FILE* f = fopen("/proc/loadavg", "r")) {
            if (!fgets(text, sizeof text, f)) text[0] = '\0';
            fclose(f);
            text[strcspn(text, " ")] = '\0';
        }
        return text;
    }());
    for (int threads : {1, 4, 64, 256}) threads_round(argv[1], threads, rounds);
    printf("Before go, no isready (Threads 4):\n");
    before_go_round(argv[1], "ucinewgame, go", "setoption name Threads value 4\n", "ucinewgame\n", rounds);
    before_go_round(argv[1], "Hash 1024 MB, go", "setoption name Threads value 4\n",
                    "setoption name Hash value 1024\n", 1);
    before_go_round(argv[1], "Hash 16 MB after 1024, go",
                    "setoption name Threads value 4\nsetoption name Hash value 1024\n",
                    "setoption name Hash value 16\n", 1);
    return 0;
}
