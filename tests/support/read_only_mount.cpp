#include "support/read_only_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tk_test {

ReadOnlyMount::ReadOnlyMount(const std::string& from) {
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64m") != 0) {
        reason_ = std::string("mounting a tmpfs is not allowed here (") + std::strerror(errno) +
                  "): the read-only media tests need root";
        return;
    }
    mounted_ = true;
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator(from))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), dir_.file(entry.path().filename().string()), e);
    if (e) reason_ = "copying into the tmpfs: " + e.message();
    else if (::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        reason_ = std::string("mounting the tmpfs read-only: ") + std::strerror(errno);
}

ReadOnlyMount::~ReadOnlyMount() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

}  // namespace tk_test
