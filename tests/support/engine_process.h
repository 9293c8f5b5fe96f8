#pragma once
// Drives the built engine over pipes, as a GUI or a terminal user would.
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

struct EngineResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal
};

// A fresh scratch directory (removed by the destructor) to serve as the engine's working directory.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
};

class EngineProcess {
public:
    // `binary` defaults to the built engine; `args` follow the program name on its command line.
    explicit EngineProcess(const std::string& dir, const std::string& binary = "",
                           const std::vector<std::string>& args = {});
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    void send(const std::string& text);  // raw bytes; add "\n" yourself
    void close_input();
    // Stops reading the engine's standard output, as a GUI that crashed or `head` would: the
    // engine's next write to it fails.
    void close_output();
    // Reads stdout until it contains `needle` after the read position; returns what was read
    // (empty on timeout). Advances the read position past the match.
    std::string read_until(const std::string& needle, int timeout_ms = 10000);
    // Waits for exit and collects the rest of stdout and stderr; the engine's input is closed
    // first unless `end_input` is false (then only the engine can end the run).
    EngineResult wait(int timeout_ms = 30000, bool end_input = true);
    const std::string& all_out() const { return out_; }
    const std::string& all_err() const { return err_; }

private:
    void pump(int timeout_ms);
    pid_t pid_ = -1;
    int in_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_;
    size_t pos_ = 0;
    int status_ = -1;
};

// Runs the engine in `dir` with `input` on standard input, then waits for it to end.
EngineResult run_engine_in(const std::string& dir, const std::string& input, int timeout_ms = 30000);
// Same in a fresh scratch directory.
EngineResult run_engine(const std::string& input, int timeout_ms = 30000);

// The part of the engine's output after the start-up report.
std::string after_startup(const std::string& out);
