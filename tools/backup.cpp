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
// refuses a file longer than its header allows before reading it.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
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
            Source s{names.on_disk(name), in_directory(dir, names.on_disk(name)), {}};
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

// A sink that reads the same bytes back from a descriptor and compares.
Sink comparer(int fd, const std::string& path, const std::string& dest, std::vector<char>& buffer) {
    return [fd, path, dest, &buffer](const char* data, size_t n) -> Failure {
        if (interrupted()) return interruption(dest);
        for (size_t done = 0; done < n;) {
            const ssize_t got = ::read(fd, buffer.data(), std::min(buffer.size(), n - done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return system_error(path, errno);
            if (got == 0 || std::memcmp(buffer.data(), data + done, static_cast<size_t>(got)) != 0)
                return not_read_back(path);
            done += static_cast<size_t>(got);
        }
        return "";
    };
}

Failure sync_and_close(int fd, const std::string& path) {
    Failure failure = ::fsync(fd) == 0 ? "" : system_error(path, errno);
    if (::close(fd) != 0 && failure.empty()) failure = system_error(path, errno);
    return failure;
}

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

Failure backup_to_directory(const std::vector<Source>& files, const Permissions& modes, const std::string& dest) {
    const std::string part = dest + ".part";
    std::error_code ec;
    fs::create_directories(parent_of(dest), ec);
    Made made;
    if (::mkdir(part.c_str(), modes.folder) != 0) {
        if (errno == EEXIST) return left_by_a_backup(part);
        return system_error(part, errno);
    }
    made.folder(part);
    std::vector<char> buffer(PIECE), other(PIECE);
    for (const Source& s : files) {
        const std::string copy = part + "/" + s.name;
        const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, s.st.st_mode & 0666);
        if (fd < 0) return system_error(copy, errno);
        made.file(copy);
        Failure failure = read_pieces(s, buffer, writer(fd, copy, dest));
        const Failure closed = sync_and_close(fd, copy);
        if (!failure.empty() || !(failure = closed).empty()) return failure;
    }
    for (const Source& s : files) {
        const std::string copy = part + "/" + s.name;
        const int fd = ::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return system_error(copy, errno);
        Failure failure = read_pieces(s, buffer, comparer(fd, copy, dest, other));
        char more = 0;
        if (failure.empty() && ::read(fd, &more, 1) != 0) failure = not_read_back(copy);
        ::close(fd);
        if (!failure.empty()) return failure;
    }
    if (interrupted()) return interruption(dest);
    if (Failure failure = sync_directory(part); !failure.empty()) return failure;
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
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modes.file);
    if (fd < 0) {
        if (errno == EEXIST) return left_by_a_backup(part);
        return system_error(part, errno);
    }
    made.file(part);
    Failure failure = tar_stream(files, folder, folder_st, buffer, writer(fd, part, dest));
    const Failure closed = sync_and_close(fd, part);
    if (!failure.empty() || !(failure = closed).empty()) return failure;
    if ((fd = ::open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) < 0) return system_error(part, errno);
    failure = tar_stream(files, folder, folder_st, buffer, comparer(fd, part, dest, other));
    char more = 0;
    if (failure.empty() && ::read(fd, &more, 1) != 0) failure = not_read_back(part);
    ::close(fd);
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
    for (const ct::TableDef* def : ct::ALL_TABLES)
        if (const std::string problem = table_files_problem(dir, *def); !problem.empty())
            return fail(problem + NO_BACKUP_MADE);
    if (interrupted()) return fail(interruption(dest));
    const Permissions modes = permissions(dir, files);
    const Failure failure = tar ? backup_to_tar(dir, files, modes, dest) : backup_to_directory(files, modes, dest);
    if (!failure.empty())
        return fail(failure.find(" is whole but ") != std::string::npos ? failure : failure + NO_BACKUP_MADE);
    std::fprintf(stderr, "tkr-tool: %zu files backed up to %s\n", files.size(),
                 dest == STANDARD_STREAM ? "standard output" : dest.c_str());
    return engine.finish(EXIT_OK);
}

}  // namespace tool
