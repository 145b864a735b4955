// Durable, atomic changes to the files of one data directory, and the
// directory's lock.
//
// A change is committed as: the old contents of every region it overwrites
// (and the old length and existence of every file it touches) go to the
// rollback journal TOMEKEEP.JNL under a header with checksums, and are
// synced; the files are written and synced (and the directory, when a file
// is created or removed); the journal's header is cleared and synced. The
// journal file stays from the first commit until recover_journal removes
// it; only a new one costs a sync of the directory. A journal found with a
// valid header is rolled back; one whose header or body does not check out
// was never completed (no data file was touched yet) and is ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tables/file_system.h"
#include "tables/table_file.h"

namespace tables {

inline constexpr const char* kJournalName = "TOMEKEEP.JNL";
inline constexpr const char* kLockName = "TOMEKEEP.LCK";

// Changes marked not durable are written with the others but kept out of the
// journal and never synced. A commit that fails after its journal is synced
// is rolled back at once; *rollback_failed tells when that failed too: the
// files are then half written and the journal stays valid on disk.
ErrorCode commit_file_changes(const std::string& directory, const std::vector<FileChange>& changes,
                              bool* rollback_failed);
// Rolls back the commit in flight, if any, and removes the journal.
ErrorCode recover_journal(const std::string& directory);

// Takes the advisory lock of the directory (held while *lock stays open, or
// until the death of the process): ERR_DIRECTORY_IN_USE when another
// process holds it.
ErrorCode lock_directory(const std::string& directory, std::unique_ptr<File>* lock);

// For tests and the crash benchmarks: a routine called at each stage of a
// commit (it may end the process there; false makes the commit fail there
// with ERR_IO).
enum class CommitStage { JournalSynced, DataWritten };
void set_commit_hook(bool (*hook)(CommitStage));

}  // namespace tables
