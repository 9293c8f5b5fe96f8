#include "shell/output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

static std::atomic<bool> closed{false};

// Every byte printed to stdout passes here. A non-blocking descriptor inherited from the parent
// waits for the reader instead of losing the text; any other failure closes the output for good,
// and the rest is dropped without another system call, so nothing retries or spins.
static ssize_t write_stdout(void*, const char* data, size_t size) {
    size_t done = 0;
    while (done < size && !closed.load(std::memory_order_relaxed)) {
        const ssize_t n = write(STDOUT_FILENO, data + done, size - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd fd = {STDOUT_FILENO, POLLOUT, 0};
            poll(&fd, 1, -1);
        } else {
            closed.store(true, std::memory_order_relaxed);
        }
    }
    return ssize_t(size);
}

void output_init() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (null_fd >= 0 && null_fd != fd) {
                dup2(null_fd, fd);
                close(null_fd);
            }
        }
    // A write to a pipe nobody reads fails with EPIPE, which the writer turns into the end.
    signal(SIGPIPE, SIG_IGN);
    const cookie_io_functions_t io = {nullptr, write_stdout, nullptr, nullptr};
    if (FILE* out = fopencookie(nullptr, "w", io)) stdout = out;
    setvbuf(stdout, nullptr, _IONBF, 0);
}

bool output_closed() { return closed.load(std::memory_order_relaxed); }

void output_note_poll(short revents) {
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) closed.store(true, std::memory_order_relaxed);
}
