// Searches run inside the test binary poll standard input every 1024 nodes. Whatever the test
// runner left there (a terminal, or an input that has ended and so cancels the search) must not
// reach them: standard input becomes a pipe that stays open and never carries a line.
#include <fcntl.h>
#include <unistd.h>

namespace {

struct QuietInput {
    QuietInput() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        dup2(fds[0], 0);
        close(fds[0]);
        writer_ = fds[1];
    }
    int writer_ = -1;
};

const QuietInput quiet_input;

}  // namespace
