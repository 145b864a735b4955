/*
 * Writes messages to standard error and keeps a one-line progress display there. fail() goes
 * through warn(), which writes its message unchanged, so text taken from a file has to pass
 * through printable() first. Progress draws in step() and wipes the line in its destructor.
 */
#include "diagnostics.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace tool {

void warn(const std::string& message) { std::fprintf(stderr, "tkr-tool: %s\n", message.c_str()); }

int fail(const std::string& message) {
    warn(message);
    return EXIT_FAILED;
}

std::string system_error(const std::string& file, int error) { return file + ": " + std::strerror(error); }

std::string printable(std::string_view text) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += "\\u00";
            out += HEX[next >> 4];
            out += HEX[next & 15];
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// `what` is kept as a pointer, so the text must outlive the object.
Progress::Progress(const char* what, long total)
    : what_(what),
      total_(total),
      terminal_(isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
}

void Progress::step(long done) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    // Nothing is drawn in the first second, then at most ten times a second, however often step()
    // is called.
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    const long percent = total_ > 0 ? done * 100 / total_ : 0;
    std::fprintf(stderr, "\r%s... %ld%%", what_, percent);
    std::fflush(stderr);
}

}  // namespace tool
