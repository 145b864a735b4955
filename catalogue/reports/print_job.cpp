#include "catalogue/reports/print_job.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace catalogue {

namespace {

// How long one wait in poll lasts at most, and so how often the watch is
// asked.
constexpr int SLICE_MS = 50;
// How much of a command's standard error is kept for its message.
constexpr std::size_t ERROR_KEPT = 4096;
// How long an ended command gets to go before it is killed.
constexpr int GRACE_MS = 1000;

// A write to a pipe or FIFO whose reader has gone fails with EPIPE instead
// of ending the program, while this lives.
class BrokenPipeIgnored {
public:
    BrokenPipeIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~BrokenPipeIgnored() { ::sigaction(SIGPIPE, &previous_, nullptr); }
    BrokenPipeIgnored(const BrokenPipeIgnored&) = delete;
    BrokenPipeIgnored& operator=(const BrokenPipeIgnored&) = delete;

private:
    struct sigaction previous_ {};
};

// The watch, asked at most once a slice, with the time waited since `start`.
class Watcher {
public:
    explicit Watcher(const WaitWatch& watch) : watch_(watch) {}
    bool go_on() {
        if (!watch_) return true;
        const auto now = std::chrono::steady_clock::now();
        if (asked_ && now - last_ < std::chrono::milliseconds(SLICE_MS)) return true;
        asked_ = true;
        last_ = now;
        return watch_(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count()));
    }

private:
    const WaitWatch& watch_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = start_;
    bool asked_ = false;
};

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void set_non_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The first line that holds more than blanks, without its line end.
std::string first_line(const std::string& text) {
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) return line;
        from = end + 1;
    }
    return {};
}

// In the child: the job on standard input, standard output to /dev/null,
// standard error to the pipe; then the command. Never returns.
[[noreturn]] void start_command(const JobCommand& command, int job_fd, int error_fd, bool own_group) {
    if (own_group) ::setpgid(0, 0);
    ::dup2(job_fd, STDIN_FILENO);
    ::dup2(error_fd, STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    for (const auto& [name, value] : command.environment) ::setenv(name.c_str(), value.c_str(), 1);
    if (command.argv.empty()) {
        ::execl("/bin/sh", "sh", "-c", command.shell_command.c_str(), static_cast<char*>(nullptr));
    } else {
        std::vector<char*> argv;
        for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
    }
    const std::string why = command.name() + ": " + std::strerror(errno) + "\n";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, why.data(), why.size());
    ::_exit(127);
}

// Ends the command and everything in its process group: asked first, then
// killed; the command is reaped.
void end_command(pid_t pid) {
    ::kill(-pid, SIGTERM);
    ::kill(-pid, SIGCONT);
    int status = 0;
    bool reaped = false;
    for (int waited = 0; waited < GRACE_MS && !reaped; waited += SLICE_MS) {
        reaped = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!reaped) ::poll(nullptr, 0, SLICE_MS);
    }
    ::kill(-pid, SIGKILL);
    if (!reaped)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
}

// Reads what the command wrote to its standard error, keeping the first
// ERROR_KEPT bytes; closes the pipe at its end.
void read_errors(int& fd, std::string& kept) {
    char buffer[1024];
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            kept.append(buffer, std::min(static_cast<std::size_t>(n), ERROR_KEPT - std::min(ERROR_KEPT, kept.size())));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            close_fd(fd);
        } else if (errno == EAGAIN) {
            return;
        }
    }
}

JobOutcome outcome_of(int status, int write_error, const std::string& errors) {
    JobOutcome outcome;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && write_error == 0) return outcome;
    outcome.result = JobOutcome::Failed;
    outcome.missing = WIFEXITED(status) && WEXITSTATUS(status) == 127;
    outcome.problem = first_line(errors);
    outcome.own_words = !outcome.problem.empty();
    if (outcome.own_words) return outcome;
    if (outcome.missing) outcome.problem = "command not found";
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        outcome.problem = "command failed, exit status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) outcome.problem = "command ended by signal " + std::to_string(WTERMSIG(status));
    else outcome.problem = std::strerror(write_error);
    return outcome;
}

}  // namespace

JobOutcome run_job(const JobCommand& command, std::string_view job, const WaitWatch& watch) {
    JobOutcome failed;
    failed.result = JobOutcome::Failed;
    int job_pipe[2], error_pipe[2];
    if (::pipe2(job_pipe, O_CLOEXEC) != 0) {
        failed.problem = std::strerror(errno);
        return failed;
    }
    if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
        failed.problem = std::strerror(errno);
        ::close(job_pipe[0]);
        ::close(job_pipe[1]);
        return failed;
    }
    // A watched command gets a process group of its own, so that a cancel
    // ends what it started as well; an unwatched one stays in the program's,
    // which the terminal's Ctrl-C reaches.
    const bool own_group = static_cast<bool>(watch);
    const pid_t pid = ::fork();
    if (pid == 0) start_command(command, job_pipe[0], error_pipe[1], own_group);
    ::close(job_pipe[0]);
    ::close(error_pipe[1]);
    int to_job = job_pipe[1], from_errors = error_pipe[0];
    if (pid < 0) {
        failed.problem = std::strerror(errno);
        close_fd(to_job);
        close_fd(from_errors);
        return failed;
    }
    if (own_group) ::setpgid(pid, pid);
    set_non_blocking(to_job);
    set_non_blocking(from_errors);

    const BrokenPipeIgnored broken_pipe_ignored;
    Watcher watcher(watch);
    std::size_t sent = 0;
    int write_error = 0, status = 0;
    std::string errors;
    if (job.empty()) close_fd(to_job);
    for (;;) {
        pollfd fds[2];
        nfds_t count = 0;
        if (to_job >= 0) fds[count++] = {to_job, POLLOUT, 0};
        if (from_errors >= 0) fds[count++] = {from_errors, POLLIN, 0};
        ::poll(fds, count, SLICE_MS);
        while (to_job >= 0 && sent < job.size()) {
            const ssize_t n = ::write(to_job, job.data() + sent, job.size() - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (errno != EINTR) {
                if (errno != EAGAIN) {
                    write_error = errno;
                    close_fd(to_job);
                }
                break;
            }
        }
        if (sent == job.size()) close_fd(to_job);
        read_errors(from_errors, errors);
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // What it has still written is read; a process it left behind
            // may hold the pipe open, so its end is not waited for.
            read_errors(from_errors, errors);
            close_fd(from_errors);
            close_fd(to_job);
            if (sent < job.size() && write_error == 0) write_error = EPIPE;
            return outcome_of(status, write_error, errors);
        }
        if (!watcher.go_on()) {
            close_fd(to_job);
            close_fd(from_errors);
            end_command(pid);
            JobOutcome cancelled;
            cancelled.result = JobOutcome::Cancelled;
            return cancelled;
        }
    }
}

int write_watched(int fd, std::string_view bytes, const WaitWatch& watch) {
    const BrokenPipeIgnored broken_pipe_ignored;
    Watcher watcher(watch);
    std::size_t done = 0;
    // A device that cannot be polled says at once that it is ready, even
    // when it refuses the write: the wait then sleeps instead.
    bool refused_when_ready = false;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            refused_when_ready = false;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return errno;
        if (!watcher.go_on()) return ECANCELED;
        pollfd ready{fd, POLLOUT, 0};
        const int r = ::poll(&ready, 1, SLICE_MS);
        if (r > 0 && refused_when_ready) ::poll(nullptr, 0, SLICE_MS);
        refused_when_ready = r > 0;
    }
    return 0;
}

}  // namespace catalogue
