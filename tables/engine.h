// The table engine: keyed Paradox tables in one data directory, reached through
// small-integer handles. Every call returns an engine error code (0 = success);
// nothing throws. Every change (insert, append, update, delete, key change) is
// durable and atomic when its call returns: its record in the redo log is
// synced before the call returns and before any data file is touched, and a
// log left by a crash is replayed by the next init_engine on that directory.
// A change whose writing fails (the
// call, or the commit_changes of its group, returns the error) changes
// nothing: the files and every handle's rows are as the last successful
// change left them, and no later call writes it. A handle stays on its row
// (by key; the next row when that one is gone); a handle of a table or an
// index that the failed change created is closed. When undoing a failed
// change fails as well (the disk gave out), the engine is broken: every
// later call on tables and handles gives ERR_ROLLBACK_FAILED and writes
// nothing, and exit_engine leaves the log for the next init_engine, which
// replays it: a failed change whose record had reached the log is then
// found whole, though its call failed. A second process that starts the engine on a
// directory that another process holds gets ERR_DIRECTORY_IN_USE.
// Opening a table reads its header and its indexes; the rows are read from
// the files as calls need them, a block at a time, and a bounded number of
// blocks is kept, so that the memory the engine holds does not grow with the
// catalogue. Each block is checked when it is read: a call that needs a
// block that is damaged (or cannot be read) gives ERR_TABLE_CORRUPT or
// ERR_INDEX_CORRUPT (or ERR_IO), error_detail naming the file, and leaves
// its record buffer, the handle's place and the tables as they were; when
// it is part of a group, the group fails (see begin_changes).
#pragma once

#include <cstdint>
#include <string>

#include "tables/error_codes.h"

namespace tables {

struct FieldValue;  // tables/field_values.h

using TableHandle = int;
using RecordHandle = int;
using FieldHandle = int;  // the field's 1-based position

// Search modes of search_key and search_field.
enum : int { SEARCH_FIRST = 0, SEARCH_NEXT = 1, SEARCH_CLOSEST = 2 };
// Modes of add_key.
enum : int { KEY_PRIMARY = 0, KEY_SECONDARY_MAINTAINED = 2 };

// --- engine life ----------------------------------------------------------
// Limits as the programs give them; the engine may treat them as upper bounds
// on open tables and record buffers.
ErrorCode set_engine_defaults(int swap_buffer_kb, int max_tables, int max_record_buffers, int max_locks, int max_files);
// Starts on the current directory (init_engine) or on the given one: takes the
// directory's advisory lock (file TOMEKEEP.LCK, held until exit_engine or the
// end of the process) and replays a log left by a crash (TOMEKEEP.JNL) into
// the data files. A replay that cannot be done (a file it must write is
// read-only) fails the start and keeps the log.
// A directory where the lock file can be neither made nor written (read-only
// media, a directory of another user) is started read-only: the lock file,
// when there is one, is locked shared; a log that holds changes fails the
// start with ERR_READ_ONLY naming it; start_notice says so. Every change to
// a table of the directory is then refused with ERR_READ_ONLY, error_detail
// naming the table's file and, in brackets, the lock file with the
// system's reason ("BOOKHDR.DB: the catalogue is read-only (TOMEKEEP.LCK:
// Permission denied)"). A table
// created meanwhile lives in memory alone and takes changes once it is
// marked temporary (set_temporary): the reports' work tables work there.
ErrorCode init_engine();
ErrorCode init_engine_at(const std::string& directory);
// Starts on the directory to look at it and change nothing there, for tools
// that vet a catalogue: no file of the directory is made, written, renamed
// or removed, the lock file included (an existing one is locked shared:
// ERR_DIRECTORY_IN_USE while a program works there; none is made). A log
// left by a crash is replayed in memory alone, so that the tables read as
// the next start will leave them: *log (if given) then says how many
// changes it holds ("" when there is none or it holds none), and
// start_notice names the tables the next start will not roll it onto
// ("" when none). Every change to a table of the directory is refused with
// ERR_READ_ONLY, as where nothing can be written.
ErrorCode init_engine_to_read(const std::string& directory, std::string* log = nullptr);
// Writes what a group left pending, syncs the data files, closes every table
// and record buffer, removes the log and releases the lock: the data files
// alone then hold every change. A broken engine only closes and releases,
// and gives ERR_ROLLBACK_FAILED.
ErrorCode exit_engine();
// What init_engine did that the user must be told, as one line ("" when
// nothing; kept until exit_engine): that the catalogue is read-only, and
// why (the lock file and the system's reason); or,
// naming the tables, that a log left by a crash is
// not replayed onto a table whose files are no longer as the crash left
// them (a backup copied over them), nor are the changes it holds for that
// table and for the tables those changes share; the log is then kept as
// TOMEKEEP.OLD.
std::string start_notice();

// --- tables by name (no extension, no directory) --------------------------
ErrorCode table_exists(const std::string& name, bool* exists);
// type strings: "A<n>" (1..255), "N", "S", "$". ERR_TABLE_EXISTS when the
// table exists; index files left without their table are removed.
ErrorCode create_table(const std::string& name, int count, const char* const names[], const char* const types[]);
// mode KEY_PRIMARY: primary key on the first `count` fields (fields must be
// 1..count in order); existing rows are sorted into place, a duplicate key
// gives ERR_KEY_VIOLATION and leaves the table unchanged.
// mode KEY_SECONDARY_MAINTAINED: count 1, a maintained index on fields[0].
ErrorCode add_key(const std::string& name, int count, const int fields[], int mode);
// mode 0: removes the primary key and the table's secondary indexes (OK on a
// table without a key, as long as the engine writes its field types); only
// the rows are read, so that a table refused for its index files can be
// keyed again. Both add_key and drop_key give ERR_TABLE_OPEN while a handle
// of the table is open.
ErrorCode drop_key(const std::string& name, int mode);
ErrorCode delete_table(const std::string& name);
// The check of a table's files that opening it leaves out, for tools that
// vet a catalogue: every block of its files read and checked, and every row
// of each maintained index compared with its table's rows, block numbers
// included. OK; ERR_INDEX_CORRUPT with error_detail naming the index file;
// a damaged block's error; or what open_table gives.
ErrorCode verify_table(const std::string& name);
// Marks a table as a work table (the reports' temporary tables): until the
// engine stops, its changes still reach its files before each call returns
// but skip the log and the syncs. After a crash its files may be damaged:
// delete such a table (delete_table needs no readable files) before using
// its name again. The mark is not stored. A table created and marked in one
// group (its files never written through the log) is removed without the
// log as well, in no more than the calls that remove its files; any other
// is removed through the log as usual, its files' bytes kept in it.
ErrorCode set_temporary(const std::string& name, bool temporary);

// Groups the changes of many calls into one record of the log (one sync per
// group) for bulk loads and for the several changes of one user action.
// Each call between begin and commit still sees its own changes; a crash
// before commit_changes loses the whole group and nothing else. A group
// whose changed blocks outgrow a few megabytes (a bulk load) writes them
// ahead of its end, in parts that count only with that end (a record and a
// sync of the log each), so that the memory it holds stays bounded however
// large it grows. Groups
// nest; the outermost commit_changes (or exit_engine) writes them. A call of
// the group that meets a damaged or unreadable block fails the group: what
// it changed is dropped, as abandon_changes drops it, every later change of
// the group is refused with the same error, and so is its commit_changes,
// which ends it (abandon_changes ends it too).
// A single change outside a group costs one sync, the log's; the first of a
// session one more (the log's directory entry). The data files wait for a
// checkpoint: the change that finds the log past its threshold (a few
// megabytes of changes) first syncs each file written since, the directory
// when an entry changed and the log's new header; exit_engine syncs the
// files and the directory.
ErrorCode begin_changes();
ErrorCode commit_changes();
// A checkpoint now: the data files written since the last one synced, and
// the log started afresh, as the change that finds the log full would do
// it; and the blocks of rows kept from earlier calls given up, their memory
// handed back to the system. For a program whose user pauses, so that no
// later change waits for it. Nothing of a group still open is written; OK when there is nothing
// to do. An error leaves every change in the log.
ErrorCode checkpoint();
// Drops every change made since the outermost begin_changes (what parts of
// it were written is undone, and the files synced), and ends the group
// however deeply it is nested: each table goes back to what
// its files hold, handles stay on their rows (by key; the next row when that
// one is gone), and a table the group created is dropped with its handles.
// Used when one call of a group fails and the group must leave nothing:
// error_detail() stays as that call left it, unless abandoning has its own
// to tell.
ErrorCode abandon_changes();

// --- handles ---------------------------------------------------------------
// index_field 0: primary-key order; n: the order of the maintained secondary
// index on field n. A table is refused when its header, one of its index
// files or the first block of one of its files is damaged (a block after it
// is checked when a call reads it), or when one of its files is
// larger than its header allows (ERR_TABLE_CORRUPT, ERR_INDEX_CORRUPT), when
// an index file (.PX, or either of an .Xnn/.Ynn pair) is out of step with
// the rows (ERR_INDEX_CORRUPT: a .PX that does not fit its blocks, an .Xnn
// with another number of rows, older than a table that other software
// changed, or with a row in its first block that is not the field and key
// of a row of the table; a row after it that is not is refused by the call
// that reads through it, "NAME.Xnn: does not match its table", and
// verify_table finds every one, and block numbers that differ, which only
// say where a row is looked for first) or
// missing (ERR_INDEX_MISSING), when two of its files have names that differ
// only in case (ERR_NAME_CLASH), or when it is encrypted or of a version the
// engine does not know (ERR_UNSUPPORTED_TABLE); error_detail names the file
// and the reason. File names match in any case: BOOKHDR is bookhdr.db as
// well, and a file the engine writes keeps the name it has.
// save_every_change is accepted and has no effect: every change is always
// saved before its call returns. The first row is current.
ErrorCode open_table(const std::string& name, TableHandle* table, int index_field, int save_every_change);
ErrorCode close_table(TableHandle table);
// A record buffer of the table, all fields blank; usable with every handle of
// the same table.
ErrorCode open_record_buffer(TableHandle table, RecordHandle* record);
ErrorCode close_record_buffer(RecordHandle record);
ErrorCode field_handle(TableHandle table, const std::string& name, FieldHandle* field);
ErrorCode field_count(TableHandle table, int* count);
ErrorCode field_name(TableHandle table, FieldHandle field, std::string* name);
ErrorCode field_type(TableHandle table, FieldHandle field, std::string* type);
// The code page of the table's text (its fields' names and values), as its
// header names it: 437 for tables of version 3.x, which name none, and for
// every table the engine creates. A header that gives code page 0 is read
// by its sort order's name where that says the character set (1051,
// Roman-8, for "BLROM800"), else as 437.
ErrorCode table_code_page(TableHandle table, int* code_page);
// A number that changes whenever the rows of the handle's table change, as
// every handle of it sees them: an insert, update or delete through any
// handle, a key added or dropped, a failed change undone, the table read
// again; it never comes back while the process runs. A reader that keeps
// what the rows hold compares two stamps to know whether to read them again.
ErrorCode table_stamp(TableHandle table, uint64_t* stamp);

// --- rows --------------------------------------------------------------------
// On an empty table every move, get_record, update_record and delete_record
// give ERR_EMPTY_TABLE. insert_record and append_record are the same call:
// key order on a keyed table, the end of an unkeyed one. A table with a
// field of a type the engine does not write (any but A, N, S, $) reads as
// any other, but every change to it (insert, update, delete, add_key,
// drop_key) gives ERR_UNSUPPORTED_FIELD_TYPE, error_detail naming the file
// and the field.
ErrorCode get_record(TableHandle table, RecordHandle record);
ErrorCode insert_record(TableHandle table, RecordHandle record);
ErrorCode append_record(TableHandle table, RecordHandle record);
ErrorCode update_record(TableHandle table, RecordHandle record);
ErrorCode delete_record(TableHandle table);
ErrorCode first_record(TableHandle table);
ErrorCode last_record(TableHandle table);
ErrorCode next_record(TableHandle table);
ErrorCode previous_record(TableHandle table);
ErrorCode goto_record(TableHandle table, long number);  // 1-based, in open order
ErrorCode record_count(TableHandle table, long* count);
// 1-based position of the current row in the handle's order
ErrorCode current_record_number(TableHandle table, long* number);

// --- fields of a record buffer -----------------------------------------------
ErrorCode put_alpha(RecordHandle record, FieldHandle field, const char* text);
ErrorCode put_short(RecordHandle record, FieldHandle field, int16_t value);
ErrorCode put_long(RecordHandle record, FieldHandle field, int32_t value);
ErrorCode put_double(RecordHandle record, FieldHandle field, double value);
ErrorCode put_blank(RecordHandle record, FieldHandle field);
// Numbers: a blank field reads as 0 (is_blank tells them apart); a value out
// of the target's range gives ERR_INVALID_ARGUMENT; text into a number field
// or the reverse gives ERR_TYPE_MISMATCH.
// Copies the text with its terminator; ERR_BUFFER_TOO_SMALL (buffer untouched)
// unless the text is shorter than size. A blank field reads as "".
ErrorCode get_alpha(RecordHandle record, FieldHandle field, int size, char* text);
ErrorCode get_short(RecordHandle record, FieldHandle field, int16_t* value);
ErrorCode get_long(RecordHandle record, FieldHandle field, int32_t* value);
ErrorCode get_double(RecordHandle record, FieldHandle field, double* value);
ErrorCode is_blank(RecordHandle record, FieldHandle field, bool* blank);
// The field's value in its typed form (tables/field_values.h), for a field
// of any type: text in the table's code page, numbers, dates, times, bytes,
// and blobs read from the table's .MB file (found in any case). A blob that
// the .MB does not hold (the file missing or damaged) is Blank with a
// warning, and the call succeeds; ERR_IO only when the .MB cannot be read.
ErrorCode get_value(RecordHandle record, FieldHandle field, FieldValue* value);

// --- searches ------------------------------------------------------------------
// Compares the first `key_fields` key fields of the handle's order with those of
// the buffer. Found: 0, the row current. Not found: ERR_RECORD_NOT_FOUND; modes
// 0 and 1 keep the position; mode 2 makes the first greater row current, or the
// last row with ERR_END_OF_TABLE when none is greater (on an empty table mode
// 2 gives ERR_END_OF_TABLE, modes 0 and 1 ERR_RECORD_NOT_FOUND). Alpha keys
// compare as bytes, numbers by value; a shorter text sorts before a longer one
// it begins.
ErrorCode search_key(TableHandle table, RecordHandle record, int key_fields, int mode);
// The same on one field, in the handle's order. On a field that does not lead
// the handle's order it scans: mode 0 from the first row, mode 1 from the row
// after the current one; mode 2 takes an equal row, else the first row in
// the order whose value is greater, else the last row with ERR_END_OF_TABLE.
ErrorCode search_field(TableHandle table, RecordHandle record, FieldHandle field, int mode);

}  // namespace tables
