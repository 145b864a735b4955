// Scratch space for what a command makes before it may write it out: an
// unnamed file in the temporary directory ($TMPDIR, else /tmp), gone when
// closed or when the process dies.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tool {

// Opens a new unnamed scratch file, read and write, for `purpose` (its
// name's stem, "tkr-tool-import"): the descriptor, or -1 with *error set
// to the reason naming where it was to be made.
int open_scratch_file(const char* purpose, std::string* name, std::string* error);

// A command's output, kept until the command has done its work: in memory
// while it is small, in a scratch file once it grows, so that the memory it
// takes stays that of a piece whatever the catalogue's size.
class OutputSpool {
public:
    OutputSpool() = default;
    ~OutputSpool();
    OutputSpool(const OutputSpool&) = delete;
    OutputSpool& operator=(const OutputSpool&) = delete;

    void append(std::string_view bytes);
    size_t size() const { return size_; }
    // "" while everything appended is kept, else the first failure, naming
    // the scratch file and the system's reason.
    const std::string& failure() const { return failure_; }
    // Hands what was appended to `use` piece by piece, in order, and stops
    // at the first piece it refuses (a non-zero system error, returned).
    // A piece that cannot be read back ends it with that error, and
    // failure() tells it.
    int each_piece(const std::function<int(const char* data, size_t n)>& use);

private:
    void spill();

    std::string held_;  // appended and not yet in the scratch file
    int fd_ = -1;
    std::string name_, failure_;
    size_t size_ = 0;
};

}  // namespace tool
