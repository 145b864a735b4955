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

}  // namespace

MediaCopy::MediaCopy(const std::string& from, const char* size) {
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, size) != 0) {
        reason_ = std::string("mounting a tmpfs is not allowed here (") + std::strerror(errno) + kNeedRoot;
        return;
    }
    mounted_ = true;
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator(from))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), dir_.file(entry.path().filename().string()), e);
    if (e) reason_ = "copying into the tmpfs: " + e.message();
}

MediaCopy::~MediaCopy() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

ReadOnlyMount::ReadOnlyMount(const std::string& from) : MediaCopy(from, "size=64m") {
    if (ok() && ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        reason_ = std::string("mounting the tmpfs read-only: ") + std::strerror(errno);
}

FullMount::FullMount(const std::string& from) : MediaCopy(from, "size=2m") {
    if (!ok()) return;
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
