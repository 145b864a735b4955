#include "tables/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace tables {

namespace {

std::atomic<uint64_t> g_syncs{0};

class PosixFile final : public File {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override { ::close(fd_); }

    SysError read(uint64_t offset, void* data, size_t n, size_t* got) override {
        auto* p = static_cast<uint8_t*>(data);
        *got = 0;
        while (*got < n) {
            const ssize_t r = ::pread(fd_, p + *got, n - *got, off_t(offset + *got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return errno;
            if (r == 0) break;
            *got += size_t(r);
        }
        return 0;
    }
    SysError write(uint64_t offset, const void* data, size_t n) override {
        const auto* p = static_cast<const uint8_t*>(data);
        while (n > 0) {
            const ssize_t w = ::pwrite(fd_, p, n, off_t(offset));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            if (w == 0) return EIO;
            p += w;
            n -= size_t(w);
            offset += uint64_t(w);
        }
        return 0;
    }
    SysError write_pieces(uint64_t offset, const std::vector<Piece>& pieces) override {
        std::vector<iovec> io;
        for (const Piece& p : pieces) io.push_back({const_cast<void*>(p.data), p.size});
        for (size_t at = 0; at < io.size();) {
            const int count = int(std::min<size_t>(io.size() - at, IOV_MAX));
            const ssize_t w = ::pwritev(fd_, io.data() + at, count, off_t(offset));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            if (w == 0) return EIO;
            // Past what was written: whole pieces, then the rest of one.
            offset += uint64_t(w);
            for (size_t done = size_t(w); done > 0;) {
                if (done >= io[at].iov_len) {
                    done -= io[at].iov_len;
                    ++at;
                } else {
                    io[at].iov_base = static_cast<uint8_t*>(io[at].iov_base) + done;
                    io[at].iov_len -= done;
                    done = 0;
                }
            }
        }
        return 0;
    }
    SysError size(uint64_t* bytes) override {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return errno;
        *bytes = uint64_t(st.st_size);
        return 0;
    }
    SysError truncate(uint64_t length) override { return ::ftruncate(fd_, off_t(length)) == 0 ? 0 : errno; }
    SysError sync(bool length) override {
        ++g_syncs;
        return (length ? ::fsync(fd_) : ::fdatasync(fd_)) == 0 ? 0 : errno;
    }
    void start_writeback() override { ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }
    SysError lock(bool exclusive) override {
        // An open-file-description lock: it belongs to this File alone, so
        // that closing another descriptor of the same file in this process
        // (a backup, a check) does not drop it, as it drops a process's
        // F_SETLK lock.
        struct flock fl;
        std::memset(&fl, 0, sizeof fl);
        fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

std::string upper_name(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The permission bits of a file that Access::Create makes at `path` (see
// there).
mode_t creation_mode(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = upper_name(path.substr(slash == std::string::npos ? 0 : slash + 1));
    const std::string table = name.substr(0, name.find('.'));
    mode_t own = 0, every = 0777;
    bool found = false, have_own = false;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = upper_name(e->d_name);
            if (n.size() < 4 || n.compare(n.size() - 3, 3, ".DB") != 0 || n == name) continue;
            struct stat st;
            if (::stat((dir + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            every &= st.st_mode;
            found = true;
            if (n == table + ".DB") own = st.st_mode, have_own = true;
        }
        ::closedir(d);
    }
    struct stat st;
    if (!found && ::stat(dir.c_str(), &st) == 0) every = st.st_mode, found = true;
    return (have_own ? own : found ? every : 0600) & 0666;
}

class PosixFileSystem final : public FileSystem {
public:
    SysError open(const std::string& path, Access access, std::unique_ptr<File>* out) override {
        // Not blocking: a FIFO opened for reading would wait for a writer.
        int flags = O_CLOEXEC | O_NONBLOCK;
        if (access == Access::Read) flags |= O_RDONLY;
        if (access == Access::ReadWrite) flags |= O_RDWR;
        if (access == Access::Create) flags |= O_RDWR | O_CREAT | O_NOFOLLOW;
        const int fd = ::open(path.c_str(), flags, access == Access::Create ? creation_mode(path) : 0);
        if (fd < 0) return errno;
        struct stat st;
        SysError e = ::fstat(fd, &st) == 0 ? 0 : errno;
        if (e == 0 && !S_ISREG(st.st_mode)) e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        const int status_flags = e == 0 ? ::fcntl(fd, F_GETFL) : 0;
        if (e == 0 && (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0)) e = errno;
        if (e != 0) {
            ::close(fd);
            return e;
        }
        *out = std::make_unique<PosixFile>(fd);
        return 0;
    }
    SysError status(const std::string& path, FileStatus* out) override {
        struct stat st;
        out->link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        if (::stat(path.c_str(), &st) != 0) return errno;
        out->directory = S_ISDIR(st.st_mode);
        out->regular = S_ISREG(st.st_mode);
        out->size = uint64_t(st.st_size);
        return 0;
    }
    SysError remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
    SysError rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    SysError sync_directory(const std::string& directory) override {
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        ++g_syncs;
        const SysError e = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        return e;
    }
    SysError list(const std::string& directory, std::vector<std::string>* names) override {
        DIR* d = ::opendir(directory.c_str());
        if (!d) return errno;
        names->clear();
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names->push_back(n);
        }
        ::closedir(d);
        return 0;
    }
};

PosixFileSystem g_posix;
FileSystem* g_fs = &g_posix;
std::string g_detail;

}  // namespace

FileSystem& file_system() { return *g_fs; }
FileSystem& posix_file_system() { return g_posix; }
void use_file_system(FileSystem* fs) { g_fs = fs ? fs : &g_posix; }
uint64_t sync_count() { return g_syncs; }

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ErrorCode file_error(const std::string& path, SysError error, ErrorCode code) {
    return detailed_error(code, base_name(path) + ": " + std::strerror(error));
}

ErrorCode detailed_error(ErrorCode code, std::string detail) {
    g_detail = std::move(detail);
    return code;
}

void clear_error_detail() { g_detail.clear(); }
const std::string& current_error_detail() { return g_detail; }

bool file_exists(const std::string& path) {
    FileStatus st;
    return file_system().status(path, &st) == 0;
}

SysError read_exactly(File& f, uint64_t offset, void* data, size_t n) {
    size_t got = 0;
    if (SysError e = f.read(offset, data, n, &got)) return e;
    return got == n ? 0 : EIO;
}

ErrorCode read_whole_file(const std::string& path, std::vector<uint8_t>* out) {
    std::unique_ptr<File> f;
    if (SysError e = file_system().open(path, Access::Read, &f))
        return e == ENOENT ? ERR_FILE_NOT_FOUND : file_error(path, e);
    uint64_t size = 0;
    if (SysError e = f->size(&size)) return file_error(path, e);
    return read_into(*f, path, 0, size, out);
}

ErrorCode read_into(File& f, const std::string& path, uint64_t offset, uint64_t n, std::vector<uint8_t>* out) {
    try {
        out->resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return file_error(path, ENOMEM);
    }
    if (SysError e = read_exactly(f, offset, out->data(), out->size())) return file_error(path, e);
    return OK;
}

}  // namespace tables
