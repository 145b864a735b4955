// Copies of a directory on special media, and a file made read-only in
// place: what the programs meet on read-only media, on a full disk and in a
// table file they may not write. A tmpfs mounted in a fresh temporary
// directory, the files copied in, then mounted again read-only or filled
// up; a file bound onto itself, the binding made read-only (a mode alone
// stops nobody when the tests run as root). Mounting needs the right to
// (root, as the tests run on the build machines); where it is refused,
// ok() is false and reason() says why, for a skip.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace tk_test {

// A copy of the regular files of a directory on a tmpfs of its own, which
// goes with the object.
class MediaCopy {
public:
    ~MediaCopy();
    MediaCopy(const MediaCopy&) = delete;
    MediaCopy& operator=(const MediaCopy&) = delete;

    bool ok() const { return mounted_ && reason_.empty(); }
    const std::string& reason() const { return reason_; }
    const std::string& path() const { return dir_.path(); }

protected:
    MediaCopy(const std::string& from, const char* size);

    TempDir dir_;
    bool mounted_ = false;
    std::string reason_;
};

// The copy on read-only media.
class ReadOnlyMount : public MediaCopy {
public:
    explicit ReadOnlyMount(const std::string& from);
};

// The copy with no room left: a write that needs a new block of the disk
// fails with ENOSPC.
class FullMount : public MediaCopy {
public:
    explicit FullMount(const std::string& from);
};

// The file at `path`, read-only (EROFS) until the object goes.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool ok() const { return mounted_ && reason_.empty(); }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace tk_test
