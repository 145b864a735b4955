// The engine's one way to its files. Every open, read, write, sync, rename,
// remove, directory sync, listing and lock of tables/ goes through the
// FileSystem in use: the POSIX calls by default; tests put one in its place
// that fails a chosen call or cuts the power (tests/tables/fault_file_system.h).
//
// Every call returns 0 or the system's error number (errno). A failed call
// may have done part of its work (a write some of its bytes): the caller
// treats its file as changed in an unknown way. The layer above turns an
// error into an engine code with the file's name and the system's reason
// (file_error), which error_detail() then gives the programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tables/error_codes.h"

namespace tables {

using SysError = int;  // 0, or an errno value

// An open file. Closing it (the destructor) cannot fail and releases its lock.
class File {
public:
    virtual ~File() = default;
    // Up to n bytes from offset; *got < n only at the end of the file.
    virtual SysError read(uint64_t offset, void* data, size_t n, size_t* got) = 0;
    // All n bytes at offset, the file growing when they reach past its end.
    virtual SysError write(uint64_t offset, const void* data, size_t n) = 0;
    // Pieces of bytes one after the other from offset: what write() does
    // for each in turn, in as few calls to the system as it can.
    struct Piece {
        const void* data;
        size_t size;
    };
    virtual SysError write_pieces(uint64_t offset, const std::vector<Piece>& pieces) {
        for (const Piece& p : pieces) {
            if (SysError e = write(offset, p.data, p.size)) return e;
            offset += p.size;
        }
        return 0;
    }
    virtual SysError size(uint64_t* bytes) = 0;
    virtual SysError truncate(uint64_t length) = 0;
    // What was written is on the disk when it returns 0; with `length` the
    // file's length as well (needed after the length changed).
    virtual SysError sync(bool length) = 0;
    // Starts writing what was written to the disk and returns at once, so
    // that a later sync waits less. A hint: it has no result.
    virtual void start_writeback() {}
    // An advisory lock of the whole file, held until this File is closed:
    // exclusive (no other File, of this process or another, takes any lock
    // of the file meanwhile) or shared (others take shared ones too; a File
    // open for reading can take it). Closing another File of the same file
    // does not release it. EAGAIN or EACCES while another holds a lock in
    // the way.
    virtual SysError lock(bool exclusive) = 0;
};

// Every open refuses what is no regular file (a directory EISDIR, a device
// or a FIFO EINVAL), without waiting on it.
enum class Access {
    Read,
    ReadWrite,
    // Read-write, the file made (empty) when missing, never through a
    // symbolic link (ELOOP). A file made so gets no permission that the
    // tables beside it lack: the permissions of its own table's .DB (those
    // of NAME.DB for NAME.PX or NAME.X02), else those that every .DB of its
    // directory has (the engine's TOMEKEEP.* files, a new table), else, in
    // a directory without tables, the directory's own but the right to
    // execute; the process's umask takes its part as ever.
    Create,
};

struct FileStatus {
    bool directory = false;
    bool regular = false;
    bool link = false;  // the name is a symbolic link (status tells of its target)
    uint64_t size = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // 0 with *out holding the open file; on a failure the system's error,
    // and *out is left as it was.
    virtual SysError open(const std::string& path, Access access, std::unique_ptr<File>* out) = 0;
    // ENOENT when nothing is there (and a symbolic link to nothing, with
    // out->link set).
    virtual SysError status(const std::string& path, FileStatus* out) = 0;
    virtual SysError remove(const std::string& path) = 0;
    virtual SysError rename(const std::string& from, const std::string& to) = 0;
    // Makes the directory's entries durable: the files created, removed or
    // renamed in it since.
    virtual SysError sync_directory(const std::string& directory) = 0;
    // The names in the directory, without "." and "..".
    virtual SysError list(const std::string& directory, std::vector<std::string>* names) = 0;
};

// The file system in use, and the POSIX one (which test doubles wrap).
FileSystem& file_system();
FileSystem& posix_file_system();
// Puts `fs` in place of the POSIX calls (nullptr: back to them). The engine
// does not own it; change it only while the engine is stopped.
void use_file_system(FileSystem* fs);

// Number of file and directory syncs the POSIX file system made so far.
uint64_t sync_count();

// --- errors with a name ------------------------------------------------------
// Records "<file>: <the system's reason>" (the file without its directory)
// as the detail of the error the current engine call returns, and returns
// `code`.
ErrorCode file_error(const std::string& path, SysError error, ErrorCode code = ERR_IO);
// Records a detail of the engine's own ("BOOKHDR.X04 is missing").
ErrorCode detailed_error(ErrorCode code, std::string detail);
void clear_error_detail();
const std::string& current_error_detail();

// --- helpers over the file system in use --------------------------------------
std::string base_name(const std::string& path);
// n bytes at offset, all of them, else an error (EIO when the file ends first).
SysError read_exactly(File& f, uint64_t offset, void* data, size_t n);
// n bytes at offset into *out (resized to n), for a file at `path`; memory
// that runs out is an error (ENOMEM), not an exception.
ErrorCode read_into(File& f, const std::string& path, uint64_t offset, uint64_t n, std::vector<uint8_t>* out);
// For tests and tools, which look at the engine's files through the same
// seam: whether a file is there (false on any failure), and a whole file
// (ERR_FILE_NOT_FOUND when absent, ERR_IO with its detail on a failure).
bool file_exists(const std::string& path);
ErrorCode read_whole_file(const std::string& path, std::vector<uint8_t>* out);

}  // namespace tables
