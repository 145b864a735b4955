#include "tables/engine.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "tables/block_cache.h"
#include "tables/engine_calls.h"
#include "tables/file_overlay.h"
#include "tables/file_system.h"
#include "tables/index_rows.h"
#include "tables/paradox_format.h"
#include "tables/redo_log.h"
#include "tables/table_set.h"

namespace tables {

namespace {

constexpr size_t kMaxHandles = 512;

struct Engine {
    bool started = false;
    // A start to read: the files as the engine sees them, and the file
    // system beneath, in place again at the end.
    std::unique_ptr<FileOverlay> overlay;
    FileSystem* below = nullptr;
    std::unique_ptr<File> lock;
    TableSet set;
    std::vector<std::unique_ptr<Handle>> handles;
    std::vector<std::unique_ptr<Record>> records;
    std::string notice;  // of the start
};

Engine g;

bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

// Whether a call on the tables may go on: the engine started and not broken
// by a failed rollback.
ErrorCode tables_ready() {
    clear_error_detail();
    next_block_epoch();
    forget_block_fault();
    if (!g.started) return ERR_ENGINE_NOT_STARTED;
    return g.set.broken() ? ERR_ROLLBACK_FAILED : OK;
}

void close_handle(std::unique_ptr<Handle>& h) {
    auto& cursors = h->t->cursors;
    cursors.erase(std::remove(cursors.begin(), cursors.end(), &h->pos), cursors.end());
    h.reset();
}

}  // namespace

ErrorCode begin_call(Call* c, unsigned need, TableHandle table, RecordHandle record, FieldHandle field) {
    clear_error_detail();
    if (!g.started) return ERR_ENGINE_NOT_STARTED;
    if (need & kTable) {
        // A call on a table may read blocks; one on a record buffer alone
        // reads none.
        next_block_epoch();
        forget_block_fault();
        if (g.set.broken()) return ERR_ROLLBACK_FAILED;
        if (table < 1 || size_t(table) > g.handles.size() || !g.handles[size_t(table - 1)])
            return ERR_INVALID_TABLE_HANDLE;
        auto& h = g.handles[size_t(table - 1)];
        if (h->pos.closed) {
            close_handle(h);
            return ERR_INVALID_TABLE_HANDLE;
        }
        c->h = h.get();
        c->t = h->t.get();
        c->pos = &h->pos;
    }
    if (need & (kRecord | kField)) {
        if (record < 1 || size_t(record) > g.records.size() || !g.records[size_t(record - 1)])
            return ERR_INVALID_RECORD_HANDLE;
        c->r = g.records[size_t(record - 1)].get();
        if ((need & kTable) && c->r->t != c->h->t) return ERR_INVALID_RECORD_HANDLE;
    }
    if (need & kField) {
        const auto& fields = c->r->t->fields();
        if (field < 1 || size_t(field) > fields.size()) return ERR_INVALID_FIELD_HANDLE;
        c->f = &fields[size_t(field - 1)];
        c->bytes = reinterpret_cast<uint8_t*>(c->r->buf.data()) + c->r->t->offsets[size_t(field - 1)];
    }
    return OK;
}

namespace {

ErrorCode by_name(const std::string& name, std::shared_ptr<TableData>* t, bool rows_only = false) {
    if (ErrorCode rc = tables_ready()) return rc;
    if (!valid_name(name)) return ERR_INVALID_ARGUMENT;
    return g.set.get(upper(name), t, rows_only);
}

// The result of a change: when a block it needed could not be read, or was
// found damaged, the change is dropped with what its group changed before
// it (the group fails: TableSet::fail_group), and the call fails naming the
// file; else it is committed unless a group is open.
ErrorCode change_result(ErrorCode rc) {
    const ErrorCode fault = take_block_fault();
    if (fault == OK) return g.set.finish(rc);
    return g.set.fail_group(fault);
}

// A change to a table is refused while it has a field of a type the engine
// does not write.
ErrorCode writable(const TableData& t) {
    for (const auto& f : t.fields())
        if (!px::writable_type(f.type))
            return detailed_error(ERR_UNSUPPORTED_FIELD_TYPE, base_name(g.set.path_of(db_name(t.name))) + ": field " +
                                                                  f.name + " is of type " + px::type_string(f) + " (" +
                                                                  px::type_name(f.type) +
                                                                  "), which this engine reads but does not write");
    return OK;
}

}  // namespace

ErrorCode read_fault() {
    const ErrorCode fault = take_block_fault();
    if (fault != OK && g.set.in_group()) return g.set.fail_group(fault);
    return fault;
}

// --- engine life --------------------------------------------------------------

ErrorCode set_engine_defaults(int, int max_tables, int max_record_buffers, int, int) {
    if (g.started) return ERR_ENGINE_STARTED;
    if (max_tables < 0 || max_record_buffers < 0) return ERR_INVALID_ARGUMENT;
    return OK;
}

ErrorCode init_engine() { return init_engine_at("."); }

namespace {

// init_engine_at, or with `to_read` init_engine_to_read.
ErrorCode start(const std::string& directory, bool to_read, std::string* log) {
    clear_error_detail();
    if (g.started) return ERR_ENGINE_STARTED;
    FileStatus st;
    if (directory.empty() || file_system().status(directory, &st) != 0 || !st.directory) return ERR_DIRECTORY_NOT_FOUND;
    std::unique_ptr<File> lock;
    bool read_only = false;
    std::string why;  // the directory cannot be written
    ErrorCode rc = lock_directory(directory, &lock, &read_only, to_read, &why);
    if (rc != OK) return rc;
    // To read, the log is replayed into memory only.
    FileSystem* below = &file_system();
    std::unique_ptr<FileOverlay> overlay = to_read ? std::make_unique<FileOverlay>(*below) : nullptr;
    if (overlay) use_file_system(overlay.get());
    std::string notice;
    Recovery found;
    rc = recover_log(directory, &notice, read_only && !to_read, &found);
    if (rc != OK) {
        use_file_system(below);
        return rc;
    }
    g = Engine();
    g.notice = !read_only ? notice
               : to_read  ? ""
                          : "The catalogue is read-only (" + why + "): it can be looked at and printed, not changed";
    if (to_read && !found.left_alone.empty())
        g.notice = found.left_alone + ": changed since the crash: the next start keeps the log (" + kRedoLogName +
                   ") as " + kOldRedoLogName + ", not rolled onto them";
    if (log)
        *log = found.records == 0 ? ""
                                  : std::string(kRedoLogName) + ": " + std::to_string(found.records) +
                                        (found.records == 1 ? " change" : " changes") +
                                        " that a crash left, not yet in the tables: read as the next start writes them";
    g.started = true;
    g.set = TableSet(directory, read_only, why);
    g.lock = std::move(lock);
    g.below = below;
    g.overlay = std::move(overlay);
    return OK;
}

}  // namespace

ErrorCode init_engine_at(const std::string& directory) { return start(directory, false, nullptr); }

ErrorCode init_engine_to_read(const std::string& directory, std::string* log) {
    if (log) log->clear();
    return start(directory, true, log);
}

ErrorCode exit_engine() {
    clear_error_detail();
    if (!g.started) return ERR_ENGINE_NOT_STARTED;
    // A broken engine writes nothing more: its log is for the next start.
    ErrorCode rc = ERR_ROLLBACK_FAILED;
    if (!g.set.broken()) {
        g.set.close_group();
        rc = g.set.commit();
    }
    if (!g.set.broken()) {
        const ErrorCode closed = g.set.close_log();
        if (rc == OK) rc = closed;
    }
    if (g.overlay) use_file_system(g.below);
    g = Engine();
    return rc;
}

std::string start_notice() { return g.notice; }

// --- tables by name -------------------------------------------------------------

ErrorCode table_exists(const std::string& name, bool* exists) {
    if (ErrorCode rc = tables_ready()) return rc;
    if (!valid_name(name) || exists == nullptr) return ERR_INVALID_ARGUMENT;
    const std::string n = upper(name);
    return g.set.exists(n, exists);
}

ErrorCode create_table(const std::string& name, int count, const char* const names[], const char* const types[]) {
    if (ErrorCode rc = tables_ready()) return rc;
    if (ErrorCode rc = g.set.group_failure()) return rc;
    if (!valid_name(name) || count < 1 || count > 255 || !names || !types) return ERR_INVALID_ARGUMENT;
    const std::string n = upper(name);
    px::Header h;
    size_t record = 0;
    for (int i = 0; i < count; ++i) {
        px::Field f;
        if (!names[i] || !types[i] || !px::parse_type_string(types[i], &f)) return ERR_INVALID_ARGUMENT;
        f.name = names[i];
        if (f.name.empty() || f.name.size() > 25) return ERR_INVALID_ARGUMENT;
        for (const auto& o : h.fields)
            if (upper(o.name) == upper(f.name)) return ERR_INVALID_ARGUMENT;
        record += f.size;
        h.fields.push_back(f);
    }
    h.block_kb = 2;
    while ((h.block_size() - px::kBlockHeaderSize) / record < 2) {
        if (h.block_kb >= 32) return ERR_INVALID_ARGUMENT;
        h.block_kb = uint8_t(h.block_kb * 2);
    }
    bool exists = false;
    if (ErrorCode rc = g.set.exists(n, &exists)) return rc;
    if (exists) return ERR_TABLE_EXISTS;
    // Index files left without their table go.
    if (ErrorCode rc = g.set.remove_index_files(n)) return rc;
    h.file_type = px::kUnkeyedData;
    auto t = std::make_shared<TableData>();
    t->name = n;
    t->main = TableFile::create(h, db_name(n), px_name(n));
    t->compute_offsets();
    t->logged = false;
    g.set.add(t);
    // Where nothing can be written the table lives in memory alone, as a
    // work table once it is marked so.
    return g.set.read_only() ? OK : g.set.finish(OK);
}

ErrorCode add_key(const std::string& name, int count, const int fields[], int mode) {
    std::shared_ptr<TableData> t;
    ErrorCode rc = by_name(name, &t);
    if (rc != OK) return rc;
    if (!fields || count < 1) return ERR_INVALID_ARGUMENT;
    if (!t->cursors.empty()) return ERR_TABLE_OPEN;
    if ((rc = g.set.group_failure()) || (rc = writable(*t))) return rc;
    const int nf = int(t->fields().size());
    if (mode == KEY_PRIMARY) {
        if (count > nf) return ERR_INVALID_ARGUMENT;
        for (int i = 0; i < count; ++i)
            if (fields[i] != i + 1) return ERR_INVALID_ARGUMENT;
        const size_t len = t->offsets[size_t(count)];
        const std::vector<const uint8_t*> rows = t->main.rows_in_order(len);
        if ((rc = read_fault())) return rc;
        for (size_t i = 1; i < rows.size(); ++i)
            if (std::memcmp(rows[i - 1], rows[i], len) == 0) return ERR_KEY_VIOLATION;
        t->main.header().file_type = px::kKeyedData;
        t->main.header().key_fields = uint16_t(count);
        t->main.rebuild(rows);
        t->stamp = new_table_stamp();
        for (auto& s : t->secs) s = make_secondary(*t, s.field);
        return change_result(OK);
    }
    if (mode == KEY_SECONDARY_MAINTAINED) {
        if (count != 1 || fields[0] < 1 || fields[0] > nf) return ERR_INVALID_ARGUMENT;
        if (!t->main.keyed()) return ERR_NO_PRIMARY_KEY;
        Secondary made = make_secondary(*t, fields[0]);
        if ((rc = read_fault())) return rc;
        if (Secondary* s = t->sec(fields[0])) *s = std::move(made);
        else t->secs.push_back(std::move(made));
        return g.set.finish(OK);
    }
    return ERR_INVALID_ARGUMENT;
}

ErrorCode drop_key(const std::string& name, int mode) {
    if (mode != 0) return tables_ready() ? tables_ready() : ERR_INVALID_ARGUMENT;
    // Only the rows are needed: a table with damaged index files loses them
    // here, so that the installation can build them again.
    std::shared_ptr<TableData> t;
    ErrorCode rc = by_name(name, &t, true);
    if (rc != OK) return rc;
    if ((rc = g.set.group_failure())) return rc;
    if (!t->cursors.empty()) return ERR_TABLE_OPEN;
    if ((rc = writable(*t))) {
        g.set.forget(t->name);  // read without its index: read whole when next needed
        return rc;
    }
    if (!t->main.keyed()) return OK;
    if (ErrorCode rc = g.set.remove_index_files(t->name)) return rc;
    std::vector<uint8_t> rows = t->main.all_rows();
    if ((rc = read_fault())) return rc;
    t->main.header().file_type = px::kUnkeyedData;
    t->main.header().key_fields = 0;
    t->main.rebuild(rows);
    t->stamp = new_table_stamp();
    t->secs.clear();
    return g.set.finish(OK);
}

ErrorCode delete_table(const std::string& name) {
    if (ErrorCode rc = tables_ready()) return rc;
    if (ErrorCode rc = g.set.group_failure()) return rc;
    if (!valid_name(name)) return ERR_INVALID_ARGUMENT;
    const std::string n = upper(name);
    bool exists = false;
    if (ErrorCode rc = g.set.exists(n, &exists)) return rc;
    if (!exists) return ERR_FILE_NOT_FOUND;
    std::shared_ptr<TableData> t;
    if (g.set.loaded(n) && g.set.get(n, &t) == OK && !t->cursors.empty()) return ERR_TABLE_OPEN;
    if (g.set.read_only() && t && t->temporary) {
        g.set.forget(n);  // a work table in memory
        return OK;
    }
    const bool logged = !t || !t->temporary || t->logged;
    if (ErrorCode rc = g.set.remove_index_files(n, logged)) return rc;
    g.set.forget(n);
    g.set.remove_file(db_name(n), logged);
    return g.set.finish(OK);
}

ErrorCode verify_table(const std::string& name) {
    std::shared_ptr<TableData> t;
    if (ErrorCode rc = by_name(name, &t)) return rc;
    const size_t j = first_mismatch(*t, true);
    if (ErrorCode rc = read_fault()) return rc;
    if (j < t->secs.size())
        return detailed_error(ERR_INDEX_CORRUPT, base_name(g.set.path_of(x_name(t->name, t->secs[j].field))) +
                                                     ": does not match its table");
    return OK;
}

ErrorCode set_temporary(const std::string& name, bool temporary) {
    std::shared_ptr<TableData> t;
    ErrorCode rc = by_name(name, &t);
    if (rc != OK) return rc;
    t->temporary = temporary;
    return OK;
}

ErrorCode begin_changes() {
    if (ErrorCode rc = tables_ready()) return rc;
    g.set.begin_group();
    return OK;
}

ErrorCode commit_changes() {
    if (ErrorCode rc = tables_ready()) return rc;
    return g.set.end_group();
}

ErrorCode checkpoint() {
    if (ErrorCode rc = tables_ready()) return rc;
    const ErrorCode rc = g.set.checkpoint();
    release_block_cache();
    return rc;
}

ErrorCode abandon_changes() {
    // The tidy-up after a failed call: what that call named stays told.
    const std::string detail = error_detail();
    if (ErrorCode rc = tables_ready()) return rc;
    g.set.abandon_group();
    if (!error_detail().empty()) return OK;
    return detailed_error(OK, detail);
}

// --- handles --------------------------------------------------------------------

ErrorCode open_table(const std::string& name, TableHandle* table, int index_field, int) {
    std::shared_ptr<TableData> t;
    ErrorCode rc = by_name(name, &t);
    if (rc != OK) return rc;
    if (!table) return ERR_INVALID_ARGUMENT;
    if (index_field != 0 && (!t->main.keyed() || !t->sec(index_field))) return ERR_INDEX_NOT_FOUND;
    size_t slot = 0;
    while (slot < g.handles.size() && g.handles[slot]) ++slot;
    if (slot == g.handles.size()) {
        if (g.handles.size() >= kMaxHandles) return ERR_TOO_MANY_TABLES;
        g.handles.emplace_back();
    }
    auto& h = g.handles[slot];
    h = std::make_unique<Handle>();
    h->t = t;
    h->pos.order = index_field;
    t->cursors.push_back(&h->pos);
    *table = TableHandle(slot + 1);
    return OK;
}

ErrorCode close_table(TableHandle table) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    close_handle(g.handles[size_t(table - 1)]);
    return OK;
}

ErrorCode open_record_buffer(TableHandle table, RecordHandle* record) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (!record) return ERR_INVALID_ARGUMENT;
    auto r = std::make_unique<Record>();
    r->t = c.h->t;
    r->buf.assign(c.t->main.record_size(), '\0');
    for (size_t i = 0; i < g.records.size(); ++i)
        if (!g.records[i]) {
            g.records[i] = std::move(r);
            *record = RecordHandle(i + 1);
            return OK;
        }
    if (g.records.size() >= kMaxHandles) return ERR_TOO_MANY_RECORD_BUFFERS;
    g.records.push_back(std::move(r));
    *record = RecordHandle(g.records.size());
    return OK;
}

ErrorCode close_record_buffer(RecordHandle record) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kRecord, 0, record)) return rc;
    g.records[size_t(record - 1)].reset();
    return OK;
}

ErrorCode field_handle(TableHandle table, const std::string& name, FieldHandle* field) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (!field) return ERR_INVALID_ARGUMENT;
    const auto& fs = c.t->fields();
    for (size_t i = 0; i < fs.size(); ++i)
        if (fs[i].name == name) return *field = FieldHandle(i + 1), OK;
    for (size_t i = 0; i < fs.size(); ++i)
        if (upper(fs[i].name) == upper(name)) return *field = FieldHandle(i + 1), OK;
    return ERR_FIELD_NOT_FOUND;
}

ErrorCode field_count(TableHandle table, int* count) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (!count) return ERR_INVALID_ARGUMENT;
    *count = int(c.t->fields().size());
    return OK;
}

namespace {

// The descriptor of field `field` of the handle's table.
ErrorCode get_table_field(TableHandle table, FieldHandle field, const px::Field** out) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (field < 1 || size_t(field) > c.t->fields().size()) return ERR_INVALID_FIELD_HANDLE;
    *out = &c.t->fields()[size_t(field - 1)];
    return OK;
}

}  // namespace

ErrorCode field_name(TableHandle table, FieldHandle field, std::string* name) {
    const px::Field* f;
    ErrorCode rc = get_table_field(table, field, &f);
    if (rc != OK) return rc;
    if (!name) return ERR_INVALID_ARGUMENT;
    *name = f->name;
    return OK;
}

ErrorCode field_type(TableHandle table, FieldHandle field, std::string* type) {
    const px::Field* f;
    ErrorCode rc = get_table_field(table, field, &f);
    if (rc != OK) return rc;
    if (!type) return ERR_INVALID_ARGUMENT;
    *type = px::type_string(*f);
    return OK;
}

ErrorCode table_stamp(TableHandle table, uint64_t* stamp) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (!stamp) return ERR_INVALID_ARGUMENT;
    *stamp = c.t->stamp;
    return OK;
}

ErrorCode table_code_page(TableHandle table, int* code_page) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (!code_page) return ERR_INVALID_ARGUMENT;
    *code_page = c.t->main.header().code_page;
    return OK;
}

// --- rows -----------------------------------------------------------------------

ErrorCode get_record(TableHandle table, RecordHandle record) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable | kRecord, table, record)) return rc;
    if (c.t->main.size() == 0) return ERR_EMPTY_TABLE;
    const std::string_view row = c.t->row_at(c.pos->order, c.pos->cur);
    if (ErrorCode rc = read_fault()) return rc;  // the buffer as it was
    if (c.r->buf.size() == row.size()) std::memcpy(c.r->buf.data(), row.data(), row.size());
    else c.r->buf.assign(row);
    return OK;
}

ErrorCode insert_record(TableHandle table, RecordHandle record) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable | kRecord, table, record)) return rc;
    if (ErrorCode rc = g.set.group_failure()) return rc;
    if (ErrorCode rc = writable(*c.t)) return rc;
    return change_result(insert_row(*c.t, c.r->buf, c.pos));
}

ErrorCode append_record(TableHandle table, RecordHandle record) { return insert_record(table, record); }

ErrorCode update_record(TableHandle table, RecordHandle record) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable | kRecord, table, record)) return rc;
    if (c.t->main.size() == 0) return ERR_EMPTY_TABLE;
    if (ErrorCode rc = g.set.group_failure()) return rc;
    if (ErrorCode rc = writable(*c.t)) return rc;
    const size_t p = c.t->primary_position(c.pos->order, c.pos->cur);
    if (ErrorCode rc = read_fault()) return rc;  // nothing changed yet
    return change_result(update_row(*c.t, p, c.r->buf, c.pos));
}

ErrorCode delete_record(TableHandle table) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (c.t->main.size() == 0) return ERR_EMPTY_TABLE;
    if (ErrorCode rc = g.set.group_failure()) return rc;
    if (ErrorCode rc = writable(*c.t)) return rc;
    const size_t p = c.t->primary_position(c.pos->order, c.pos->cur);
    if (ErrorCode rc = read_fault()) return rc;
    erase_row(*c.t, p);
    return change_result(OK);
}

}  // namespace tables
