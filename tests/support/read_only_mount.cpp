#include "support/read_only_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tk_test {

namespace {

const std::string kNeedRoot = "): the tests of special media need root";

// A tmpfs of `size` at `dir` with the regular files of `from` copied in;
// false (and the reason) when that cannot be done, *mounted when the tmpfs
// was mounted.
bool mount_copy(const std::string& dir, const std::string& from, const char* size, bool* mounted,
                std::string* reason) {
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, size) != 0) {
        *reason = std::string("mounting a tmpfs is not allowed here (") + std::strerror(errno) + kNeedRoot;
        return false;
    }
    *mounted = true;
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator(from))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), dir + "/" + entry.path().filename().string(), e);
    if (e) *reason = "copying into the tmpfs: " + e.message();
    return !e;
}

}  // namespace

ReadOnlyMount::ReadOnlyMount(const std::string& from) {
    if (mount_copy(dir_.path(), from, "size=64m", &mounted_, &reason_) &&
        ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        reason_ = std::string("mounting the tmpfs read-only: ") + std::strerror(errno);
}

ReadOnlyMount::~ReadOnlyMount() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

FullMount::FullMount(const std::string& from) {
    if (!mount_copy(dir_.path(), from, "size=2m", &mounted_, &reason_)) return;
    const int fd = ::open(dir_.file("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason_ = std::string("making the filler: ") + std::strerror(errno);
        return;
    }
    const std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    if (errno != ENOSPC) reason_ = std::string("filling the tmpfs: ") + std::strerror(errno);
    ::close(fd);
}

FullMount::~FullMount() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

ReadOnlyFile::ReadOnlyFile(const std::string& path) : path_(path) {
    if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        reason_ = std::string("binding a file is not allowed here (") + std::strerror(errno) + kNeedRoot;
        return;
    }
    mounted_ = true;
    if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        reason_ = std::string("binding the file read-only: ") + std::strerror(errno);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

}  // namespace tk_test
