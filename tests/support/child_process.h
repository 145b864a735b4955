// Forked children that cannot outlive their test. A child a fault leaves
// waiting (for a pipe its parent never writes, a lock, a signal that does
// not come) would otherwise keep the test's output open, and the run would
// hang past every time limit instead of failing. So each child gets a time
// limit of its own, and the parent holds it in a ChildGuard, which ends and
// reaps it on every way out of the test, a failed assertion included.
//
//   const pid_t pid = tk_test::fork_limited();
//   if (pid == 0) { ...; _exit(0); }
//   tk_test::ChildGuard child(pid);
//   ...
//   const int status = child.wait();
#pragma once

#include <pty.h>
#include <sys/types.h>

namespace tk_test {

// Far more than any child of the suite needs, far less than the run's own
// limit on a test.
inline constexpr unsigned kChildSeconds = 60;

// fork(2) and forkpty(3), the child ended by SIGALRM after `seconds`.
pid_t fork_limited(unsigned seconds = kChildSeconds);
pid_t forkpty_limited(int* master, const winsize* size, unsigned seconds = kChildSeconds);

class ChildGuard {
public:
    explicit ChildGuard(pid_t pid) : pid_(pid) {}
    // Kills (SIGKILL) and reaps the child unless wait() already reaped it.
    ~ChildGuard();
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;

    // Waits for the child's end (its time limit bounds the wait); its status
    // as waitpid(2) gives it, -1 when there is no child to wait for.
    int wait();

private:
    pid_t pid_;
};

}  // namespace tk_test
