/*
 * Starts the engine as a child process with its three standard streams on pipes, feeds it text and
 * collects what it prints. Commands go straight down the input pipe, while output is gathered by
 * `pump` into two buffers that `read_until` and `wait` share. `read_until` moves a read position
 * through the stdout buffer, so successive calls see successive parts of the output. `wait` drains
 * both streams, reaps the child and records its status, which tells the destructor that nothing is
 * left to kill. A descriptor of -1 means closed throughout.
 */
#include "support/engine_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "brindle-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& content) const {
    std::ofstream f(path_ + "/" + name, std::ios::binary);
    f << content;
}

// A file that cannot be opened reads as "", just like an empty one; `exists` tells them apart.
std::string ScratchDir::read(const std::string& name) const {
    std::ifstream f(path_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool ScratchDir::exists(const std::string& name) const { return fs::exists(path_ + "/" + name); }

EngineProcess::EngineProcess(const std::string& dir, const std::string& binary,
                             const std::vector<std::string>& args) {
    std::string bin = binary.empty() ? std::string(BRINDLE_BINARY) : binary;
    std::vector<char*> argv{bin.data()};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int in[2], out[2], err[2];
    // Close-on-exec: another engine started later must not hold this one's input open.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The copies made by dup2 do not inherit close-on-exec, so 0, 1 and 2 survive execv.
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (chdir(dir.c_str()) != 0) _exit(126);
        // As a GUI starts it: the test's own SIGPIPE setting is not inherited.
        signal(SIGPIPE, SIG_DFL);
        execv(bin.c_str(), argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the test process.
        _exit(127);
    }
    // While the parent held the write ends of stdout and stderr, their read ends would never
    // report end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
    // Writing to an engine that has exited must fail with EPIPE, which ends `send`, rather than
    // kill the test process.
    signal(SIGPIPE, SIG_IGN);
}

EngineProcess::~EngineProcess() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
}

void EngineProcess::send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;  // the engine has gone; the caller sees it in the output
        }
        done += size_t(n);
    }
}

void EngineProcess::close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void EngineProcess::close_output() {
    if (out_fd_ >= 0) close(out_fd_);
    out_fd_ = -1;
}

// One poll round over both streams, so that an engine filling its stderr pipe is not blocked while
// the caller waits for stdout.
void EngineProcess::pump(int timeout_ms) {
    pollfd fds[2];
    int n = 0;
    if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
    if (n == 0) return;
    if (poll(fds, nfds_t(n), timeout_ms) <= 0) return;
    for (int i = 0; i < n; i++) {
        // At end of file poll may report POLLHUP without POLLIN; the read then returns 0 and the
        // descriptor is closed.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[65536];
        ssize_t got = read(fds[i].fd, buf, sizeof buf);
        bool is_out = fds[i].fd == out_fd_;
        if (got > 0) {
            (is_out ? out_ : err_).append(buf, size_t(got));
        } else if (got == 0 || errno != EINTR) {
            close(fds[i].fd);
            (is_out ? out_fd_ : err_fd_) = -1;
        }
    }
}

static int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Text already buffered is searched before the deadline is checked. With "pong 1\npong 2\n"
// buffered, asking for "pong 1\n" moves pos_ from 0 to 7, and the next search starts at "pong 2".
// A timeout leaves pos_ where it was.
std::string EngineProcess::read_until(const std::string& needle, int timeout_ms) {
    int64_t end = now_ms() + timeout_ms;
    for (;;) {
        size_t at = out_.find(needle, pos_);
        if (at != std::string::npos) {
            std::string got = out_.substr(pos_, at + needle.size() - pos_);
            pos_ = at + needle.size();
            return got;
        }
        int64_t left = end - now_ms();
        if (left <= 0 || (out_fd_ < 0 && err_fd_ < 0)) return "";
        pump(int(left));
    }
}

EngineResult EngineProcess::wait(int timeout_ms, bool end_input) {
    if (end_input) close_input();
    // One deadline covers both draining and exit. Draining comes first because an engine blocked
    // on a full pipe could not exit.
    int64_t end = now_ms() + timeout_ms;
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        int64_t left = end - now_ms();
        if (left <= 0) break;
        pump(int(left));
    }
    int st = 0;
    for (;;) {
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) break;
        if (now_ms() >= end) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &st, 0);
            break;
        }
        usleep(2000);
    }
    // An engine killed at the deadline gives 128 + 9 = 137.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return {out_, err_, status_};
}

EngineResult run_engine_in(const std::string& dir, const std::string& input, int timeout_ms) {
    EngineProcess p(dir);
    p.send(input);
    return p.wait(timeout_ms);
}

EngineResult run_engine(const std::string& input, int timeout_ms) {
    ScratchDir dir;
    return run_engine_in(dir.path(), input, timeout_ms);
}

std::string after_startup(const std::string& out) {
    const std::string marker = "Type \"help\" to display a list of commands\n";
    size_t at = out.find(marker);
    // Without the marker the whole output is returned.
    return at == std::string::npos ? out : out.substr(at + marker.size());
}
