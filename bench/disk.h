// What the benchmarks do to the disk beside the engines they time: files
// dropped from the page cache, and the floor of any durable change.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "timing.h"

namespace bench_disk {

// The files out of the page cache; they must be clean (synced).
inline void drop_from_cache(const std::vector<std::string>& files) {
    for (const auto& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// One append of 512 bytes and its sync in a file of `dir`, in ms: the
// least a durable change can cost on that disk.
inline double append_and_sync(const std::string& dir) {
    static char block[512];
    const std::string path = dir + "/sync-floor.tmp";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    const auto t0 = bench_timing::Clock::now();
    if (::write(fd, block, sizeof block) != sizeof block || ::fdatasync(fd) != 0) {
        std::fprintf(stderr, "append and sync failed in %s\n", dir.c_str());
        std::exit(1);
    }
    const double ms = bench_timing::ms_since(t0);
    ::close(fd);
    return ms;
}

inline void remove_floor_file(const std::string& dir) { ::unlink((dir + "/sync-floor.tmp").c_str()); }

}  // namespace bench_disk
