// Durable, atomic changes to the files of one data directory through the
// rollback journal TOMEKEEP.JNL (its steps and invariants are listed at the
// top of journal.cpp), and the directory's lock.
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
// Where a journal that does not belong to the files it names is set aside.
inline constexpr const char* kOldJournalName = "TOMEKEEP.OLD";

// Changes marked not durable are written with the others but kept out of the
// journal and never synced. A commit that fails after its journal is synced
// is rolled back at once; *rollback_failed tells when that failed too: the
// files are then half written and the journal stays valid on disk.
ErrorCode commit_file_changes(const std::string& directory, const std::vector<FileChange>& changes,
                              bool* rollback_failed);
// Rolls back the commit a crash left in flight, if any, and removes the
// journal. Tables whose files are not as that commit could have left them
// are left alone: the journal is then kept as TOMEKEEP.OLD and *notice (if
// given) gets one line naming them. An error (with its detail) when a file
// cannot be read or put back: the journal then stays.
ErrorCode recover_journal(const std::string& directory, std::string* notice = nullptr);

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
