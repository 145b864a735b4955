#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "diagnostics.h"
#include "interrupt.h"

namespace tool {

int write_all(int fd, const char* data, size_t n, bool stop_when_interrupted) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR && !(stop_when_interrupted && interrupted())) continue;
        if (w < 0) return errno;
        if (w == 0) return EIO;
        data += w;
        n -= static_cast<size_t>(w);
        if (stop_when_interrupted && interrupted()) return EINTR;
    }
    return 0;
}

namespace {

std::string why(const std::string& path, int error) {
    return error == EINTR && interrupted() ? path + ": interrupted" : system_error(path, error);
}

// The spool's bytes to the descriptor at its position.
int write_spool(int fd, OutputSpool& bytes, bool stop_when_interrupted = true) {
    return bytes.each_piece([&](const char* data, size_t n) { return write_all(fd, data, n, stop_when_interrupted); });
}

// The failure of writing to `path`: the spool's own when its scratch file
// failed it.
int failed_output(const std::string& path, const OutputSpool& bytes, int error) {
    return fail(bytes.failure().empty() ? why(path, error) : bytes.failure());
}

int write_new_file(const std::string& path, OutputSpool& bytes, mode_t mode) {
    // O_EXCL makes the file or fails, whatever is at the name meanwhile (a
    // link included); O_NOFOLLOW says so twice.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0666);
    if (fd < 0) return fail(system_error(path, errno));
    int error = write_spool(fd, bytes);
    if (::close(fd) != 0 && !error) error = errno;
    if (!error) return EXIT_OK;
    ::unlink(path.c_str());
    return failed_output(path, bytes, error);
}

// An existing regular file, in place: reserved, written, cut to its length.
// A signal does not stop it halfway, which would leave neither the old
// bytes nor the new.
int rewrite_in_place(int fd, OutputSpool& bytes) {
    const off_t length = static_cast<off_t>(bytes.size());
    if (length > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0 && errno != EOPNOTSUPP && errno != ENOSYS &&
        errno != EINVAL)
        return errno;
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
    if (const int error = write_spool(fd, bytes, false)) return error;
    return ::ftruncate(fd, length) == 0 ? 0 : errno;
}

}  // namespace

int write_output(const std::string& path, OutputSpool& bytes, mode_t new_mode) {
    CatchInterrupts catching;
    if (!bytes.failure().empty()) return fail(bytes.failure());
    if (path.empty() || path == STANDARD_STREAM) {
        const int error = write_spool(STDOUT_FILENO, bytes);
        return error ? failed_output("standard output", bytes, error) : EXIT_OK;
    }
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        if (errno != ENOENT) return fail(system_error(path, errno));
        return write_new_file(path, bytes, new_mode);
    }
    // Not blocking: a FIFO nobody reads gives ENXIO at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO && S_ISFIFO(named.st_mode)) return fail(path + ": a FIFO that nothing reads");
        if (error == ENOENT && S_ISLNK(named.st_mode)) return fail(path + ": a symbolic link to nothing");
        return fail(system_error(path, error));
    }
    struct stat target {};
    int error = ::fstat(fd, &target) == 0 ? 0 : errno;
    const int flags = ::fcntl(fd, F_GETFL);
    if (!error && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) error = errno;
    if (!error) error = S_ISREG(target.st_mode) ? rewrite_in_place(fd, bytes) : write_spool(fd, bytes);
    if (::close(fd) != 0 && !error) error = errno;
    return error ? failed_output(path, bytes, error) : EXIT_OK;
}

}  // namespace tool
