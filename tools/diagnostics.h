// What tkr-tool tells its user besides a command's results: the exit codes,
// failures on standard error, and the progress line of long work.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tool {

// Exit codes.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// "tkr-tool: <message>" on standard error.
void warn(const std::string& message);
// The same; returns EXIT_FAILED.
int fail(const std::string& message);

// "<file>: <the system's reason for errno>" ("books.csv: No such file or
// directory").
std::string system_error(const std::string& file, int error);

// Text from a file for a message: control characters shown as escapes
// ("\x1b", "\x00"; the C1 controls as "\u009b"), so that they neither act
// on the terminal nor cut the message short.
std::string printable(std::string_view text);

// A progress line on standard error for work that takes over a second, when
// standard error is a terminal; it is cleared when the work is done.
class Progress {
public:
    Progress(const char* what, long total);
    ~Progress();
    void step(long done);

private:
    const char* what_;
    long total_;
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace tool
