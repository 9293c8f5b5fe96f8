#pragma once
// The engine as a child process on two pipes, as a GUI starts it, for the benchmarks that time
// its answers.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

struct EnginePipe {
    pid_t pid = -1;
    int to_engine = -1;    // its standard input
    int from_engine = -1;  // its standard output
};

// Starts the engine at `path`; with `cpus` > 0 on the first that many CPUs this process may use.
inline EnginePipe start_engine_pipe(const char* path, int cpus) {
    int in[2], out[2];
    if (pipe(in) || pipe(out)) exit(1);
    EnginePipe e;
    e.pid = fork();
    if (e.pid < 0) exit(1);
    if (e.pid == 0) {
        cpu_set_t allowed, some;
        CPU_ZERO(&some);
        if (cpus > 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < cpus; cpu++)
                if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &some), n++;
            sched_setaffinity(0, sizeof some, &some);
        }
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        execl(path, path, (char*)nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    e.to_engine = in[1];
    e.from_engine = out[0];
    signal(SIGPIPE, SIG_IGN);
    return e;
}

inline double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Writes `text` to the engine; a benchmark cannot go on without it.
inline void send_to(int fd, const std::string& text) {
    if (write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        fprintf(stderr, "the engine has gone\n");
        exit(1);
    }
}
