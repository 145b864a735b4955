/*
 * Gathers a command's output in memory, moves it to an unlinked scratch file as it grows, and
 * replays it in order to a callback. After the first failure, appended bytes are still counted but
 * no longer kept, and each_piece returns EIO.
 */
#include "spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "diagnostics.h"
#include "output.h"

namespace tool {

namespace {

// What the spool holds in memory before it moves it to its scratch file,
// and the pieces it reads back.
constexpr size_t PIECE = 1 << 20;

}  // namespace

int open_scratch_file(const char* purpose, std::string* name, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    *name = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + purpose + "-XXXXXX";
    const int fd = ::mkostemp(name->data(), O_CLOEXEC);
    if (fd < 0) {
        *error = system_error(*name, errno);
        return -1;
    }
    ::unlink(name->c_str());
    return fd;
}

OutputSpool::~OutputSpool() {
    if (fd_ >= 0) ::close(fd_);
}

void OutputSpool::append(std::string_view bytes) {
    size_ += bytes.size();
    if (!failure_.empty()) return;
    held_.append(bytes);
    // Spills all that is held, not just one piece: two appends of 600000 bytes reach 1200000, over
    // the 1048576 of PIECE, and all go to the file.
    if (held_.size() >= PIECE) spill();
}

void OutputSpool::spill() {
    if (fd_ < 0 && (fd_ = open_scratch_file("tkr-tool-output", &name_, &failure_)) < 0) return;
    if (const int error = write_all(fd_, held_.data(), held_.size(), false))
        failure_ = system_error(name_ + " (the output kept until it is written)", error);
    held_.clear();
    held_.shrink_to_fit();
}

int OutputSpool::each_piece(const std::function<int(const char* data, size_t n)>& use) {
    if (!failure_.empty()) return EIO;
    // Without a scratch file everything is still in held_, so it goes out as one piece; an empty
    // spool never calls use.
    if (fd_ < 0) return held_.empty() ? 0 : use(held_.data(), held_.size());
    if (!held_.empty()) spill();
    if (!failure_.empty()) return EIO;
    const std::unique_ptr<char[]> piece(new char[PIECE]);
    for (off_t at = 0;;) {
        // Reading at an explicit offset leaves the descriptor's position at the end, so later
        // spills still append and the spool can be replayed.
        const ssize_t got = ::pread(fd_, piece.get(), PIECE, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            failure_ = system_error(name_ + " (the output kept until it is written)", error);
            return error;
        }
        if (got == 0) return 0;
        if (const int error = use(piece.get(), static_cast<size_t>(got))) return error;
        at += got;
    }
}

}  // namespace tool
