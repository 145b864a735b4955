// tkr-tool run as its users run it, in a data directory, its output and
// exit code read back.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tk_test {

struct ToolRun {
    int code = -1;
    std::string out, err;
};

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// tkr-tool with the arguments, in `dir`. `shell`: shell text put before the
// command ("ulimit -v 200000;", "< in.csv", "cat in.csv |").
inline ToolRun tool(const std::string& dir, const std::vector<std::string>& args, const std::string& shell = "") {
    static int n = 0;
    const std::string out = dir + "/.out" + std::to_string(n), err = dir + "/.err" + std::to_string(n++);
    // A time limit of its own: a tool that hangs must fail its test, not
    // keep the shell (which holds the test's output) waiting past the run.
    std::string command = "cd " + quoted(dir) + " && " + shell + " exec timeout -s KILL 60 " TK_BIN "/tkr-tool";
    for (const std::string& a : args) command.append(" ").append(quoted(a));
    command += " > " + quoted(out) + " 2> " + quoted(err);
    const int status = std::system(command.c_str());
    ToolRun r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = tk_test::read_file(out);
    r.err = tk_test::read_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

}  // namespace tk_test
