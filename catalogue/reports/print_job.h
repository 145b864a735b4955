// Handing a report to a command (the spooler's lp, or a command of the
// user's) and writing to a file or device, without ever waiting blindly: a
// wait on the destination is watched, so that the program can cancel it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace catalogue {

// Asked about every 50 ms while a job runs or a destination takes no more
// bytes, with the milliseconds waited so far; false stops the wait. No
// watch (an empty function): the wait lasts until the destination is done.
using WaitWatch = std::function<bool(int waited_ms)>;

struct JobCommand {
    // Run directly (argv[0] looked up on PATH), or, when argv is empty, the
    // shell command through /bin/sh -c.
    std::vector<std::string> argv;
    std::string shell_command;
    // Added to the command's environment.
    std::vector<std::pair<std::string, std::string>> environment;
    // The name a message gives the command: "lp", or the shell command.
    std::string name() const { return argv.empty() ? shell_command : argv.front(); }
};

struct JobOutcome {
    enum Result { Done, Failed, Cancelled } result = Done;
    // For Failed: the first line the command wrote to its standard error,
    // else what went wrong ("exit status 3", "Broken pipe").
    std::string problem;
    bool own_words = false;  // the problem is the command's own line
    bool missing = false;    // the command could not be started: not found
};

// Runs the command with the job on its standard input, its standard output
// going nowhere (so that it cannot write over the screen) and its standard
// error kept for the message. Done when it read the whole job and exited
// with status 0. A stopped wait ends the command (and the processes it
// started) and gives Cancelled. The program survives a command that exits
// before reading the whole job.
JobOutcome run_job(const JobCommand& command, std::string_view job, const WaitWatch& watch);

// Writes every byte to fd, which may be non-blocking (a FIFO, a printer
// device): while it takes nothing the wait is watched. Returns 0, ECANCELED
// when the watch stopped it, or the errno of the failed write.
int write_watched(int fd, std::string_view bytes, const WaitWatch& watch);

}  // namespace catalogue
