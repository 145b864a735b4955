// Durable, atomic changes to the files of one data directory through the
// redo log TOMEKEEP.JNL (its steps and invariants are listed at the top of
// redo_log.cpp), the start after a crash that replays it (log_replay.cpp),
// and the directory's lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tables/file_change.h"
#include "tables/file_system.h"

namespace tables {

// The names on disk are those that stored catalogues hold (the log's .JNL
// is older than the redo log): they never change.
inline constexpr const char* kRedoLogName = "TOMEKEEP.JNL";
inline constexpr const char* kLockName = "TOMEKEEP.LCK";
// Where a log that does not belong to the files it names is set aside.
inline constexpr const char* kOldRedoLogName = "TOMEKEEP.OLD";

class RedoLog {
public:
    explicit RedoLog(std::string directory);
    ~RedoLog();
    RedoLog(const RedoLog&) = delete;
    RedoLog& operator=(const RedoLog&) = delete;

    // Makes the changes durable with one sync of the log, then writes them
    // into the data files without a sync. Changes marked not durable are
    // written with the others, never logged or synced. An error leaves the
    // durable files as they were (the error names a file); *broken tells
    // when putting them back failed too: they are then half written, and the
    // log holds the change, which the next start replays whole.
    // `part`: the changes are a part of a larger change, which later
    // commits continue and the next commit that is no part ends (step 10
    // of redo_log.cpp): they are written and read back as any others, but
    // count only once that end is durable.
    ErrorCode commit(const std::vector<FileChange>& changes, bool* broken, bool part = false);
    // Whether parts of a change are written and not yet ended.
    bool change_open() const { return !parts_.empty(); }
    // The parts of the open change undone: every file they wrote gets its
    // old bytes, length and entry back, synced, and the parts are cleared
    // from the log, synced. An error leaves them in the log, which the next
    // start then undoes.
    ErrorCode undo_parts();
    // Syncs every data file written since the last checkpoint (and the
    // directory when an entry changed), then starts the log afresh. An error
    // leaves the log as it was: every change stays in it.
    ErrorCode checkpoint();
    // A checkpoint, then the log removed: the data files alone hold every
    // change.
    ErrorCode close();

private:
    struct Target;
    ErrorCode prepare(const std::vector<FileChange>& changes, std::vector<Target>* targets);
    ErrorCode append(const std::vector<uint8_t>& record, bool* created, bool* written);
    bool forget_record(uint64_t at, bool created);
    ErrorCode apply(std::vector<Target>& targets);
    ErrorCode sync_files();
    bool put_back(std::vector<Target>& targets);
    File* cached(const std::string& path);

    std::string dir_, path_;
    bool have_log_ = false;  // a log of this engine's start is on disk
    uint64_t salt_ = 0;      // of that log
    uint64_t next_sequence_ = 1;
    uint64_t end_ = 0;      // where the next record goes
    uint64_t length_ = 0;   // of the log file
    uint64_t records_ = 0;  // since the last checkpoint
    // Where each part of the open change lies in the log, and its length.
    std::vector<std::pair<uint64_t, uint64_t>> parts_;
    // Data files open for writing, and those written since the last
    // checkpoint (durable ones only).
    std::map<std::string, std::unique_ptr<File>> files_;
    std::map<std::string, uint64_t> lengths_;  // of those files, as written
    std::set<std::string> unsynced_;
    bool entries_changed_ = false;
};

// What recover_log found: the whole changes of the log (a change in parts
// counted once, and only with its end), and the tables it left alone (", "
// between their names; "" for none).
struct Recovery {
    size_t records = 0;
    std::string left_alone;
};

// Replays the log a crash left, if any, and removes it. Tables whose files
// are not as the logged changes could have left them are left alone, with
// every change that touches them: the log is then kept as TOMEKEEP.OLD and
// *notice (if given) gets one line naming them. An error (with its detail)
// when a file cannot be read or written: the log then stays. `read_only`:
// nothing can be written; a log that holds changes is refused with
// ERR_READ_ONLY naming it, and one that holds none is left where it is.
ErrorCode recover_log(const std::string& directory, std::string* notice = nullptr, bool read_only = false,
                      Recovery* found = nullptr);

// Takes the advisory lock of the directory (held while *lock stays open, or
// until the death of the process): ERR_DIRECTORY_IN_USE when another
// process holds it. Where the lock file can be neither made nor opened for
// writing (read-only media, a directory or a lock file of another user),
// *read_only is set, and *why (if given) to the lock file and the system's
// reason ("TOMEKEEP.LCK: Permission denied"): the lock is then a shared one
// on the lock file that is there, or none when there is no lock file
// (nobody can write there). `to_read`: the directory is only looked at: the
// lock file is never made, and locked shared when it is there. A lock file
// that is a symbolic link is refused.
ErrorCode lock_directory(const std::string& directory, std::unique_ptr<File>* lock, bool* read_only,
                         bool to_read = false, std::string* why = nullptr);

// For tests and the crash benchmarks: a routine called at each stage of a
// commit (it may end the process there; false makes the commit fail there
// with ERR_IO), and the log's length at which a commit checkpoints first
// (0: the engine's own).
enum class CommitStage { LogSynced, DataWritten };
void set_commit_hook(bool (*hook)(CommitStage));
void set_checkpoint_threshold(uint64_t bytes);

}  // namespace tables
