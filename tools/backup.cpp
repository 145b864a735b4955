// backup: a consistent copy of the catalogue's own files, taken under the
// lock and checked after writing; into a new directory, or as one tar
// archive whose files lie in one folder.
//
// Nothing of a backup carries its final name before it is whole: the copy
// is made as DEST.part (a directory, or the archive), created exclusively,
// read back, synced, and renamed to DEST, which must not exist. A failure or
// a signal (SIGINT, SIGTERM, SIGHUP) removes what was made. Files are
// streamed in pieces of bounded size, so that memory does not grow with the
// tables; each table is first opened and checked by the engine, which
// refuses a file longer than its header allows before reading it. Into a
// directory, a table's files are copied on a second thread while the
// engine checks the next table.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands.h"
#include "data_directory.h"
#include "diagnostics.h"
#include "interrupt.h"
#include "open_catalogue.h"
#include "output.h"
#include "tables/catalogue_tables.h"
#include "tables/file_names.h"
#include "tables/table_set.h"
#include "tar.h"

namespace tool {

namespace {

namespace ct = tables::catalogue_tables;
namespace fs = std::filesystem;

constexpr size_t PIECE = 1 << 20;

// A file of the catalogue, as it was when listed.
struct Source {
    std::string name;  // as on disk
    std::string path;  // in the data directory
    struct stat st {};
    const ct::TableDef* table = nullptr;  // whose file it is
};

// "" when the work goes on, else why it stops, naming the file.
using Failure = std::string;
// Takes the next piece of a stream.
using Sink = std::function<Failure(const char* data, size_t n)>;

Failure interruption(const std::string& dest) { return dest + ": interrupted"; }
Failure changed_while_copied(const std::string& path) { return path + ": changed while it was copied"; }
Failure not_read_back(const std::string& copy) { return copy + ": the copy does not read back the same"; }
Failure left_by_a_backup(const std::string& part) {
    return part + ": already there, left by a backup that did not finish; remove it";
}
// The end of a refusal that comes before anything is made.
constexpr const char* NO_BACKUP_MADE = "; no backup made";

// The catalogue's own files, as the engine reads them: each table's .DB and
// .PX and the .Xnn/.Ynn pairs of its fields, in any case. Anything else in
// the directory is left out; a table file that is a symbolic link, or no
// regular file, is refused.
Failure list_files(const std::string& dir, std::vector<Source>* files) {
    tables::FileNames names(dir);
    if (names.refresh() != tables::OK) return engine_error(dir, tables::ERR_IO, tables::error_detail());
    for (const ct::TableDef* def : ct::ALL_TABLES) {
        std::vector<std::string> own = {tables::db_name(def->name), tables::px_name(def->name)};
        for (int f = 1; f <= def->field_count; ++f) {
            own.push_back(tables::x_name(def->name, f));
            own.push_back(tables::y_name(def->name, f));
        }
        for (const std::string& name : own) {
            bool there = false;
            if (const tables::ErrorCode e = names.present(name, &there))
                return engine_error(in_directory(dir, name), e, tables::error_detail());
            if (!there) continue;
            Source s{names.on_disk(name), in_directory(dir, names.on_disk(name)), {}, def};
            if (::lstat(s.path.c_str(), &s.st) != 0) return system_error(s.path, errno);
            if (S_ISLNK(s.st.st_mode))
                return s.path + ": a symbolic link; a backup copies only the catalogue's own files";
            if (!S_ISREG(s.st.st_mode)) return s.path + ": not a regular file";
            files->push_back(std::move(s));
        }
    }
    return "";
}

// The source's bytes, piece by piece, exactly as many as it had when
// listed.
Failure read_pieces(const Source& s, std::vector<char>& buffer, const Sink& sink) {
    const int fd = ::open(s.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return system_error(s.path, errno);
    Failure failure;
    struct stat now {};
    if (::fstat(fd, &now) != 0) failure = system_error(s.path, errno);
    else if (now.st_ino != s.st.st_ino || now.st_dev != s.st.st_dev || now.st_size != s.st.st_size)
        failure = changed_while_copied(s.path);
    for (off_t done = 0; failure.empty() && done < s.st.st_size;) {
        const size_t want =
            static_cast<size_t>(std::min<off_t>(static_cast<off_t>(buffer.size()), s.st.st_size - done));
        const ssize_t got = ::pread(fd, buffer.data(), want, done);
        if (got < 0 && errno == EINTR && !interrupted()) continue;
        if (got < 0) failure = system_error(s.path, errno);
        else if (got == 0) failure = changed_while_copied(s.path);
        else if ((failure = sink(buffer.data(), static_cast<size_t>(got))).empty()) done += got;
    }
    ::close(fd);
    return failure;
}

// A sink that writes to a descriptor.
Sink writer(int fd, const std::string& path, const std::string& dest) {
    return [fd, path, dest](const char* data, size_t n) -> Failure {
        const int error = write_all(fd, data, n);
        if (error == EINTR && interrupted()) return interruption(dest);
        return error ? system_error(path, error) : "";
    };
}

// A sink that writes to a file opened for reading and writing, then reads
// the piece back from the file and compares it with what it was given, so
// that each byte is read from the source once and from the copy once;
// `written` counts the bytes that read back the same.
Sink checked_writer(int fd, const std::string& path, const std::string& dest, std::vector<char>& buffer,
                    off_t& written) {
    return [fd, path, dest, &buffer, &written, write = writer(fd, path, dest)](const char* data, size_t n) -> Failure {
        if (Failure failure = write(data, n); !failure.empty()) return failure;
        if (interrupted()) return interruption(dest);
        for (size_t done = 0; done < n;) {
            const ssize_t got = ::pread(fd, buffer.data(), std::min(buffer.size(), n - done), written);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return system_error(path, errno);
            if (got == 0 || std::memcmp(buffer.data(), data + done, static_cast<size_t>(got)) != 0)
                return not_read_back(path);
            done += static_cast<size_t>(got);
            written += got;
        }
        return "";
    };
}

// The copy holds exactly the bytes that read back the same, no more.
Failure check_length(int fd, const std::string& path, off_t length) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return system_error(path, errno);
    return st.st_size == length ? "" : not_read_back(path);
}

Failure sync_and_close(int fd, const std::string& path) {
    Failure failure = ::fsync(fd) == 0 ? "" : system_error(path, errno);
    if (::close(fd) != 0 && failure.empty()) failure = system_error(path, errno);
    return failure;
}

// A copy's descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Failure sync_and_close() { return tool::sync_and_close(std::exchange(fd_, -1), path_); }

private:
    int fd_;
    std::string path_;
};

std::string parent_of(const std::string& path) {
    const std::string parent = fs::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

Failure sync_directory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return system_error(path, errno);
    return sync_and_close(fd, path);
}

// The permissions of what a backup makes: no wider than every file it
// copies allows; a folder's as its data directory's, and readable by those
// who may read the files (0600 files: 0700).
struct Permissions {
    mode_t file = 0666, folder = 0777;
};

Permissions permissions(const std::string& dir, const std::vector<Source>& files) {
    Permissions p;
    for (const Source& s : files) p.file &= s.st.st_mode;
    struct stat st {};
    const mode_t searchable = p.file | ((p.file & 0444) >> 2);
    p.folder = (::stat(dir.c_str(), &st) == 0 ? st.st_mode & 0777 : 0777) & searchable;
    return p;
}

// What a backup made, removed unless it is kept.
class Made {
public:
    ~Made() {
        if (kept_) return;
        for (auto it = files_.rbegin(); it != files_.rend(); ++it) ::unlink(it->c_str());
        if (!folder_.empty()) ::rmdir(folder_.c_str());
    }
    void file(const std::string& path) { files_.push_back(path); }
    void folder(const std::string& path) { folder_ = path; }
    void keep() { kept_ = true; }

private:
    std::vector<std::string> files_;
    std::string folder_;
    bool kept_ = false;
};

// Renames the finished copy to its final name, which must still be free,
// and makes the name durable; from the rename on, the backup is kept.
Failure put_in_place(const std::string& part, const std::string& dest, Made& made) {
    if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system without the flag: the name is checked just before.
        struct stat st {};
        if (errno != EINVAL) return system_error(dest, errno);
        if (::lstat(dest.c_str(), &st) == 0) return system_error(dest, EEXIST);
        if (::rename(part.c_str(), dest.c_str()) != 0) return system_error(dest, errno);
    }
    made.keep();
    const Failure failure = sync_directory(parent_of(dest));
    return failure.empty() ? "" : failure + "; " + dest + " is whole but may not be on the disk yet";
}

// The engine's check of each table, in the order given; `passed` is told of
// each table that passes, before the next is checked.
Failure check_tables(const std::string& dir, const std::string& dest, const std::vector<const ct::TableDef*>& order,
                     const std::function<Failure(const ct::TableDef&)>& passed) {
    for (const ct::TableDef* def : order) {
        if (const std::string problem = table_files_problem(dir, *def); !problem.empty()) return problem;
        if (interrupted()) return interruption(dest);
        if (Failure failure = passed(*def); !failure.empty()) return failure;
    }
    return "";
}

// Copies the files handed to it into the folder, in the order given, on a
// thread of its own, while the caller goes on checking the tables whose
// files come next: a file is handed over only once its table has passed
// the engine's check, and the thread touches nothing of the engine. The
// signals of CatchInterrupts stay with the caller's thread; a signal, a
// stop or the first failure ends the copying. Each file is written and
// compared, and its writing to the disk started; the syncs come after the
// last file, when most of the bytes are on the disk already.
class Copier {
public:
    Copier(std::string part, std::string dest, Made& made)
        : part_(std::move(part)), dest_(std::move(dest)), made_(made) {
        sigset_t block, before;
        sigemptyset(&block);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, signal);
        pthread_sigmask(SIG_BLOCK, &block, &before);
        thread_ = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    Copier(const Copier&) = delete;
    Copier& operator=(const Copier&) = delete;
    ~Copier() {
        stop_ = true;
        join();
    }

    void hand_over(const Source& s) {
        const std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(&s);
        more_.notify_one();
    }
    // Waits for every file handed over to be copied: its first failure, or
    // "" with the copies synced.
    Failure finish() {
        join();
        if (!failure_.empty()) return failure_;
        for (Descriptor& copy : copies_) {
            if (Failure failure = copy.sync_and_close(); !failure.empty()) return failure;
            if (interrupted()) return interruption(dest_);
        }
        return "";
    }

private:
    void join() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
            more_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
    }

    void run() {
        std::vector<char> buffer(PIECE), other(PIECE);
        for (;;) {
            const Source* s = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                more_.wait(lock, [this] { return !queue_.empty() || done_; });
                if (queue_.empty() || stop_) return;
                s = queue_.front();
                queue_.pop_front();
            }
            if (Failure failure = copy(*s, buffer, other); !failure.empty()) {
                failure_ = failure;
                return;
            }
        }
    }

    Failure copy(const Source& s, std::vector<char>& buffer, std::vector<char>& other) {
        const std::string copy = part_ + "/" + s.name;
        const int fd = ::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, s.st.st_mode & 0666);
        if (fd < 0) return system_error(copy, errno);
        copies_.emplace_back(fd, copy);
        made_.file(copy);
        off_t written = 0;
        const Sink checked = checked_writer(fd, copy, dest_, other, written);
        const Sink stoppable = [&](const char* data, size_t n) {
            return stop_ ? interruption(dest_) : checked(data, n);
        };
        if (Failure failure = read_pieces(s, buffer, stoppable); !failure.empty()) return failure;
        if (Failure failure = check_length(fd, copy, written); !failure.empty()) return failure;
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        return "";
    }

    const std::string part_, dest_;
    Made& made_;  // touched by the thread alone until it is joined
    std::vector<Descriptor> copies_;
    Failure failure_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable more_;
    std::deque<const Source*> queue_;
    bool done_ = false;
    std::thread thread_;
};

// The catalogue's tables, those with the most bytes of files first (in the
// catalogue's order where they have as many).
std::vector<const ct::TableDef*> largest_first(const std::vector<Source>& files) {
    std::vector<std::pair<off_t, const ct::TableDef*>> sized;
    for (const ct::TableDef* def : ct::ALL_TABLES) {
        off_t bytes = 0;
        for (const Source& s : files)
            if (s.table == def) bytes += s.st.st_size;
        sized.emplace_back(bytes, def);
    }
    std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const ct::TableDef*> order;
    for (const auto& [bytes, def] : sized) order.push_back(def);
    return order;
}

// The folder is made once the first table has passed its check; each
// table's files are copied while the next table is checked, the largest
// first, so that little of the copying is left after the last check.
Failure backup_to_directory(const std::string& dir, const std::vector<Source>& files, const Permissions& modes,
                            const std::string& dest) {
    const std::string part = dest + ".part";
    Made made;
    std::optional<Copier> copier;
    const Failure failure = check_tables(dir, dest, largest_first(files), [&](const ct::TableDef& table) -> Failure {
        if (!copier) {
            std::error_code ec;
            fs::create_directories(parent_of(dest), ec);
            if (::mkdir(part.c_str(), modes.folder) != 0) {
                if (errno == EEXIST) return left_by_a_backup(part);
                return system_error(part, errno);
            }
            made.folder(part);
            copier.emplace(part, dest, made);
        }
        for (const Source& s : files)
            if (s.table == &table) copier->hand_over(s);
        return "";
    });
    if (!failure.empty()) return failure;
    if (Failure copied = copier->finish(); !copied.empty()) return copied;
    if (interrupted()) return interruption(dest);
    if (Failure synced = sync_directory(part); !synced.empty()) return synced;
    return put_in_place(part, dest, made);
}

// The archive, piece by piece: the folder, each file in it, the end.
Failure tar_stream(const std::vector<Source>& files, const std::string& folder, const struct stat& folder_st,
                   std::vector<char>& buffer, const Sink& sink) {
    const std::string first = tar_folder_header(folder, folder_st);
    Failure failure = sink(first.data(), first.size());
    for (const Source& s : files) {
        if (!failure.empty()) return failure;
        const std::string header = tar_file_header(folder, s.name, s.st), padding = tar_padding(s.st.st_size);
        if ((failure = sink(header.data(), header.size())).empty() && (failure = read_pieces(s, buffer, sink)).empty())
            failure = sink(padding.data(), padding.size());
    }
    const std::string end = tar_end();
    return failure.empty() ? sink(end.data(), end.size()) : failure;
}

// The archive's folder: named after the archive (books.tar: books).
std::string folder_for(const std::string& dest) {
    if (dest == STANDARD_STREAM) return "tomekeeper-backup";
    std::string name = fs::path(dest).filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tar") == 0) name.resize(name.size() - 4);
    return name;
}

Failure backup_to_tar(const std::string& dir, const std::vector<Source>& files, const Permissions& modes,
                      const std::string& dest) {
    const std::string folder = folder_for(dest);
    if (!tar_folder_name_fits(folder)) return dest + ": an archive's name before .tar is 1 to 99 bytes";
    for (const Source& s : files)
        if (s.st.st_size > TAR_LARGEST_FILE) return s.path + ": too large for a tar archive";
    struct stat folder_st {};
    ::stat(dir.c_str(), &folder_st);
    folder_st.st_mode = modes.folder;
    std::vector<char> buffer(PIECE), other(PIECE);
    if (dest == STANDARD_STREAM) {
        if (::isatty(STDOUT_FILENO)) return "standard output: a terminal; send the archive to a file or a pipe";
        return tar_stream(files, folder, folder_st, buffer, writer(STDOUT_FILENO, "standard output", dest));
    }

    const std::string part = dest + ".part";
    Made made;
    const int fd = ::open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modes.file);
    if (fd < 0) {
        if (errno == EEXIST) return left_by_a_backup(part);
        return system_error(part, errno);
    }
    made.file(part);
    off_t written = 0;
    Failure failure = tar_stream(files, folder, folder_st, buffer, checked_writer(fd, part, dest, other, written));
    if (failure.empty()) failure = check_length(fd, part, written);
    const Failure closed = sync_and_close(fd, part);
    if (failure.empty()) failure = closed;
    if (failure.empty() && interrupted()) failure = interruption(dest);
    return failure.empty() ? put_in_place(part, dest, made) : failure;
}

}  // namespace

int run_backup(const std::string& dir, const std::string& dest, bool tar) {
    CatchInterrupts catching;
    Engine engine(dir, Engine::Use::Change);
    if (engine.status() != tables::OK) return EXIT_FAILED;
    struct stat st {};
    if (dest != STANDARD_STREAM && ::lstat(dest.c_str(), &st) == 0)
        return fail(dest + ": already exists; a backup makes a new " + (tar ? "archive" : "directory"));
    std::vector<Source> files;
    if (Failure failure = list_files(dir, &files); !failure.empty()) return fail(failure + NO_BACKUP_MADE);
    const Permissions modes = permissions(dir, files);
    Failure failure;
    if (!tar) failure = backup_to_directory(dir, files, modes, dest);
    else if ((failure = check_tables(dir, dest, {std::begin(ct::ALL_TABLES), std::end(ct::ALL_TABLES)},
                                     [](const ct::TableDef&) { return Failure(); }))
                 .empty())
        failure = backup_to_tar(dir, files, modes, dest);
    if (!failure.empty())
        return fail(failure.find(" is whole but ") != std::string::npos ? failure : failure + NO_BACKUP_MADE);
    std::fprintf(stderr, "tkr-tool: %zu files backed up to %s\n", files.size(),
                 dest == STANDARD_STREAM ? "standard output" : dest.c_str());
    return engine.finish(EXIT_OK);
}

}  // namespace tool
