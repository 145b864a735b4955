#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tk_test {

namespace {

pid_t limited(pid_t pid, unsigned seconds) {
    if (pid == 0) {
        // The default action of SIGALRM ends the process; a handler the
        // parent had set must not keep it alive.
        std::signal(SIGALRM, SIG_DFL);
        alarm(seconds);
    }
    return pid;
}

}  // namespace

pid_t fork_limited(unsigned seconds) { return limited(fork(), seconds); }

pid_t forkpty_limited(int* master, const winsize* size, unsigned seconds) {
    return limited(forkpty(master, nullptr, nullptr, size), seconds);
}

ChildGuard::~ChildGuard() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    wait();
}

int ChildGuard::wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t got;
    do got = waitpid(pid_, &status, 0);
    while (got < 0 && errno == EINTR);
    pid_ = -1;
    return got < 0 ? -1 : status;
}

}  // namespace tk_test
