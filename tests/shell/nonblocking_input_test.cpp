/*
 * Starts the engine on a non-blocking pipe that is empty at first, sends two commands later, and
 * expects both to be carried out before a normal exit.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "support/engine_process.h"

namespace {

// A GUI may hand the engine a non-blocking pipe: no data yet is not the end of input.
TEST(StandardInput, NonBlockingPipeWaitsForLines) {
    ScratchDir dir;
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // The child must not keep in[1], or its own standard input could never reach end of file.
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        execl(BRINDLE_BINARY, BRINDLE_BINARY, (char*)nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // The pause lets the engine meet the empty pipe first; with the commands already there, the
    // case would go untested.
    usleep(300000);
    const std::string commands = "printkey\nquit\n";
    ASSERT_EQ(write(in[1], commands.data(), commands.size()), ssize_t(commands.size()));
    close(in[1]);
    std::string output;
    char buf[4096];
    // Ends when the child exits, since the parent closed its own copy of the write end.
    ssize_t got;
    while ((got = read(out[0], buf, sizeof buf)) > 0) output.append(buf, size_t(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(output.find("Hash key: 10354470247196783110\n"), std::string::npos) << output;
}

}  // namespace
