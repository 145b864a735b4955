// The tables of one data directory as the engine holds them: each read once
// from its files and shared by all its handles, the changes to their rows
// with the upkeep of their secondary indexes and of the handles' places, and
// the commit that writes what is pending. The handle API (engine.cpp) stands
// on it; nothing here knows handle numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tables/blob_file.h"
#include "tables/error_codes.h"
#include "tables/file_names.h"
#include "tables/paradox_format.h"
#include "tables/redo_log.h"
#include "tables/table_file.h"

namespace tables {

// A handle's place in its table: the order it reads in and its row there.
struct Cursor {
    int order = 0;  // 0: primary order; n: the secondary index on field n
    size_t cur = 0;
    bool closed = false;  // its table or index went away (a failed change made it)
};

// A maintained secondary index on `field` (1-based, of the main table): its
// .Xnn with its .Ynn. Opening a table reads no more of it than the .Xnn's
// header and first block; the rest is read when the index is first needed
// (x()). A read that fails is noted as a block fault, then and at each
// later need, and the index reads as empty meanwhile, so that no call that
// needs it succeeds.
class Secondary {
public:
    int field = 0;
    Secondary() = default;
    Secondary(int field_, TableFile file) : field(field_), file_(std::move(file)) {}
    TableFile& x() const;
    // Whether its files have been read (an index not read has no changes).
    bool read() const { return !reader_; }
    // To be read by `reader` when first needed; `meanwhile` stands for it.
    void read_later(std::function<ErrorCode(TableFile*)> reader, TableFile meanwhile);

private:
    mutable TableFile file_;
    mutable std::function<ErrorCode(TableFile*)> reader_;
    mutable ErrorCode failure_ = OK;
    mutable std::string failure_detail_;
};

// A stamp no table has had in this process: each copy of a table is made
// with one, and takes another at every change of its rows or their order.
uint64_t new_table_stamp();

// The one in-memory copy of a table.
struct TableData {
    std::string name;                    // upper case, as in the file names
    uint64_t stamp = new_table_stamp();  // table_stamp (engine.h)
    TableFile main;
    std::vector<Secondary> secs;
    std::vector<size_t> offsets;   // of each field in a record, plus the record size
    std::vector<Cursor*> cursors;  // of its open handles
    bool temporary = false;        // changes skip the log and the syncs
    // Whether its files were ever written through the log: a work table
    // made and marked in one group was not, and its removal skips it too.
    bool logged = true;
    std::shared_ptr<BlobFile> blobs;  // its .MB, when it has blob fields

    const std::vector<px::Field>& fields() const { return main.header().fields; }
    size_t width(int f) const { return fields()[size_t(f - 1)].size; }
    size_t pk_len() const { return main.key_length(); }
    Secondary* sec(int field);
    void compute_offsets();
    // The file that holds the rows of `order` in its order.
    const TableFile& order_file(int order) const;
    // The row at position i of `order`, and its position in the primary order.
    // A secondary index's row that names no row of the table, or one whose
    // field differs from the row's, is never followed: it is reported
    // through note_block_fault as the index's damage, and gives a blank row
    // and main.size().
    std::string_view row_at(int order, size_t i) const;
    size_t primary_position(int order, size_t i) const;
};

// The engine's names of a table's files; FileNames finds them on disk in
// any case.
std::string db_name(const std::string& table);
std::string px_name(const std::string& table);
std::string x_name(const std::string& table, int field);
std::string y_name(const std::string& table, int field);
std::string mb_name(const std::string& table);

// Changes to the rows of a table, keeping its secondary indexes and the
// places of its cursors; `actor` (may be null) is the cursor that made the
// change, which goes to the changed row. They touch no file: the commit
// writes them. ERR_KEY_VIOLATION and ERR_TABLE_FULL change nothing.
ErrorCode insert_row(TableData& t, std::string_view row, Cursor* actor);
void erase_row(TableData& t, size_t primary_pos);
ErrorCode update_row(TableData& t, size_t primary_pos, std::string_view row, Cursor* actor);
// The maintained index on `field`, built from the table's rows.
Secondary make_secondary(const TableData& t, int field);
// Whether two fields are stored alike: one type, one size.
inline bool same_field(const px::Field& a, const px::Field& b) { return a.type == b.type && a.size == b.size; }
// Whether an index on `field` whose .Xnn has this header fits its table as
// far as a cheap look tells: its fields are the indexed field, the primary
// key and a block number, it has a row for each of the table's, and it is
// not older than a table that other software changed.
bool secondary_fits(const TableData& t, int field, const px::Header& index);
// Whether the rows of an index's first block (one after the other) name
// rows of the table that hold their field: the look at its rows that
// opening takes, each row's block read alone (the index's other rows are
// looked at when a call reads through them, TableData::row_at).
bool first_rows_fit(const TableData& t, int field, const std::vector<uint8_t>& rows, size_t record_size);

class TableSet {
public:
    // `read_only`: the directory cannot be written (`why`: the file and the
    // system's reason, for the refusals' detail). Every change is then
    // refused with ERR_READ_ONLY, but those of work tables (temporary),
    // which stay in memory.
    explicit TableSet(std::string directory = {}, bool read_only = false, std::string why = {})
        : dir_(directory),
          names_(std::move(directory)),
          log_(std::make_unique<RedoLog>(dir_)),
          read_only_(read_only),
          why_(std::move(why)) {}
    bool read_only() const { return read_only_; }

    const std::string& directory() const { return dir_; }
    // The path of a file of the engine's naming (NAME.DB), under the name
    // it has on disk in whatever case (FileNames::on_disk).
    std::string path_of(const std::string& file) const { return dir_ + "/" + names_.on_disk(file); }
    // Whether the file is there (in any case) as the directory was last
    // listed: by exists(), and so by every read of a table from its files.
    ErrorCode present(const std::string& file, bool* yes) const { return names_.present(file, yes); }

    // The table `name` (upper case), read from its files the first time.
    // `rows_only`: its index files are not read (they may be damaged); the
    // caller must make it an unkeyed table before anything else uses it.
    ErrorCode get(const std::string& name, std::shared_ptr<TableData>* out, bool rows_only = false);
    bool loaded(const std::string& name) const { return tables_.count(name) > 0; }
    // Whether the table exists: in memory, or its .DB on disk (in any case)
    // and not about to be removed by the pending changes. Lists the
    // directory when the table is not in memory; two .DB files whose names
    // differ only in case give ERR_NAME_CLASH.
    ErrorCode exists(const std::string& name, bool* yes);
    void add(std::shared_ptr<TableData> t) { tables_[t->name] = std::move(t); }
    void forget(const std::string& name) { tables_.erase(name); }
    // Removals for the next commit: one file, or every index file of a table
    // on disk (.PX, .Xnn, .Ynn) whatever its state (nothing when the
    // directory cannot be read); `logged` false: without the log.
    void remove_file(const std::string& file, bool logged = true);
    ErrorCode remove_index_files(const std::string& name, bool logged = true);
    // The fields (in order) that a secondary index file of the table names
    // (.Xnn or .Ynn, in any case), as the directory was last listed.
    std::vector<int> secondary_fields(const std::string& name) const;

    // Groups of changes: commits wait for the end of the outermost group.
    void begin_group() { ++group_; }
    bool in_group() const { return group_ > 0; }
    // Ends a group (if one is open) and commits when it was the outermost;
    // a group that failed gives its failure instead, writing nothing.
    ErrorCode end_group();
    // A change that found a block of its table's files unreadable or
    // damaged, half made: every change since the last commit is dropped,
    // as abandon_group drops them, and an open group fails: each later
    // change in it is refused with that error (group_failure), and so is
    // its end. The error's detail is kept; `code` is returned.
    ErrorCode fail_group(ErrorCode code);
    ErrorCode group_failure() const;
    // After a change made with result `rc`: commits it unless it failed or
    // a group is open. In a group whose changed blocks take more memory
    // than the spill threshold, what is pending is committed as a part of
    // the group's change (redo_log.h), so that the blocks it changed are
    // read back from the files and the memory a group holds stays within
    // the threshold, however large the group. A part is held back while
    // the group removes files or changes a work table (neither is undone
    // with the parts). When a part cannot be written the group fails.
    ErrorCode finish(ErrorCode rc) {
        if (rc != OK) return rc;
        return group_ > 0 ? spill_if_large() : commit();
    }
    // Writes every pending change of every table as one commit of the redo
    // log.
    // When that fails, the files are rolled back and every table with
    // changes is read again from them (a table they no longer hold is
    // dropped, its cursors closed). When the rollback or that reading fails,
    // the set is broken: the files and the tables in memory can no longer be
    // trusted to agree, and every later commit is refused with
    // ERR_ROLLBACK_FAILED without writing anything.
    ErrorCode commit();
    void close_group() {
        group_ = 0;
        failure_ = OK;
    }
    // Drops what the open group changed (the parts written of it undone):
    // every table with changes goes back to what its files hold, and the
    // group ends however deeply it is nested.
    void abandon_group() {
        close_group();
        discard_pending();
    }
    bool broken() const { return broken_; }
    // The log's checkpoint, and that checkpoint with the log removed after it
    // (exit_engine).
    ErrorCode checkpoint() { return read_only_ ? OK : log_->checkpoint(); }
    ErrorCode close_log() { return log_->close(); }

private:
    ErrorCode spill_if_large();
    ErrorCode write_pending(bool part = false);
    ErrorCode keep_in_memory();
    enum class Reload { Done, Gone, Failed };
    Reload reload(TableData& t);
    void discard_pending();

    std::string dir_;
    FileNames names_;
    std::unique_ptr<RedoLog> log_;
    std::map<std::string, std::shared_ptr<TableData>> tables_;
    std::vector<FileChange> removals_;
    // Tables the parts of the open group's change wrote: undone with them.
    std::set<std::string> spilled_;
    int group_ = 0;
    ErrorCode failure_ = OK;  // of the open group
    std::string failure_detail_;
    bool broken_ = false;
    bool read_only_ = false;
    std::string why_;
};

// For tests: the bytes of changed blocks past which a group writes a part
// (0: the engine's own).
void set_spill_threshold(size_t bytes);

// Reads a table and its secondary indexes from the set's files into `t`,
// whose name is set; `rows_only`: its rows and fields alone, the index files
// (which may be damaged) left unread. A table too large to hold in memory
// is an error, not an exception.
ErrorCode read_table(const TableSet& set, TableData& t, bool rows_only = false);

}  // namespace tables
