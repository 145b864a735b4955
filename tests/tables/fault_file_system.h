// A file system for the engine's tests: the POSIX one underneath, with the
// faults of a real disk on call, and a model of what a power cut leaves.
//
// Every call through it (open, status, remove, rename, directory sync,
// listing, and each read, write, size, truncate, sync and lock of a file)
// is counted once armed; the Nth can be made to fail in the way a disk
// fails. It also keeps, for the one directory it watches, what the disk
// holds for sure: each file's contents as of its last sync, and the names
// as of the last sync of the directory (a sync without its length flag
// leaves the length as it was). lose_power() turns the real files
// into that (whole), or into a mix of it and what was written since, cut at
// 512-byte boundaries (torn).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tables/file_system.h"

namespace tk_test {

enum class Fault {
    None,
    Error,       // the call fails with EIO and does nothing
    ShortWrite,  // a write: half its bytes reach the file, then EIO
    NoSpace,     // from this call on, a write that grows a file fails with ENOSPC
    SyncError,   // a sync fails with EIO; nothing more becomes durable
    PowerCut,    // from this call on, every call fails: the machine is off
    DeadDisk,    // from this call on, every call fails with EIO
};

enum class CallKind { Open, Status, Remove, Rename, SyncDirectory, List, Read, Write, Size, Truncate, Sync, Lock };

class FaultFileSystem final : public tables::FileSystem {
public:
    // Watches `directory`: what is in it now counts as durable.
    explicit FaultFileSystem(std::string directory);
    ~FaultFileSystem() override;

    // Counting starts (from 1) with arm(); `fault` hits call number `n`.
    void arm(long n = 0, Fault fault = Fault::None);
    long calls() const { return count_; }
    // The kind of each call since arm(), in order.
    const std::vector<CallKind>& log() const { return log_; }
    // Whether the armed fault has hit.
    bool hit() const { return hit_; }
    // Opening `name` (in the directory) for writing fails with `error`, as
    // for a read-only file.
    void refuse_writes(const std::string& name, int error = EACCES) { refused_[name] = error; }
    // Every open for writing, removal and rename in the directory fails
    // with `error`, as on read-only media (EROFS) or in a directory of
    // another user (EACCES).
    void refuse_every_write(int error) { refuse_all_ = error; }

    // The power goes: the directory becomes what the disk holds for sure
    // (seed 0), or a torn mix chosen by `seed`. Call it with the engine
    // stopped and this file system no longer in use.
    void lose_power(uint64_t seed);

    tables::SysError open(const std::string& path, tables::Access access, std::unique_ptr<tables::File>* out) override;
    tables::SysError status(const std::string& path, tables::FileStatus* out) override;
    tables::SysError remove(const std::string& path) override;
    tables::SysError rename(const std::string& from, const std::string& to) override;
    tables::SysError sync_directory(const std::string& directory) override;
    tables::SysError list(const std::string& directory, std::vector<std::string>* names) override;

    // For its files: counts a call of this kind and gives the fault that
    // hits it (None when the call is to go through).
    Fault fault_for(CallKind kind);
    bool no_space() const { return no_space_; }
    // A file was synced: these contents of it are durable. Without
    // `length` (fdatasync) its length is not: the disk keeps the length the
    // file had at its last sync with it.
    void synced_node(int node, std::vector<uint8_t> bytes, bool length);

private:
    struct Node {
        std::vector<uint8_t> durable;
    };
    std::string name_in_dir(const std::string& path) const;  // "" when outside
    int node_of(const std::string& name);

    std::string dir_;
    long count_ = 0;
    long fault_at_ = 0;
    Fault fault_ = Fault::None;
    bool armed_ = false, hit_ = false, dead_ = false, no_space_ = false;
    std::vector<CallKind> log_;
    std::map<std::string, int> refused_;
    int refuse_all_ = 0;
    std::vector<Node> nodes_;
    std::map<std::string, int> names_;          // the directory now
    std::map<std::string, int> durable_names_;  // as of its last sync
};

}  // namespace tk_test
