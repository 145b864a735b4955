// A copy of a directory on read-only media: a tmpfs mounted in a fresh
// temporary directory, the files copied in, then mounted again read-only.
// Mounting needs the right to (root, as the tests run on the build machines);
// where it is refused, ok() is false and reason() says why, for a skip.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace tk_test {

class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const std::string& from);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool ok() const { return mounted_ && reason_.empty(); }
    const std::string& reason() const { return reason_; }
    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace tk_test
