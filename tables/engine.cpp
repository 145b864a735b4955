#include "tables/engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "tables/file_system.h"
#include "tables/journal.h"
#include "tables/paradox_format.h"
#include "tables/table_file.h"

namespace tables {

namespace {

constexpr size_t kMaxHandles = 512;

struct Secondary {
    int field = 0;  // 1-based field of the main table
    TableFile x;
};

// The one in-memory copy of a table, shared by all its handles and buffers.
struct TableData {
    std::string name;  // upper case, as in the file names
    TableFile main;
    std::vector<Secondary> secs;
    std::vector<size_t> offsets;  // of each field in a record, plus the record size
    int handles = 0;
    bool temporary = false;  // changes skip the journal and the syncs

    const std::vector<px::Field>& fields() const { return main.header().fields; }
    size_t width(int f) const { return fields()[size_t(f - 1)].size; }
    size_t pk_len() const { return main.key_length(); }
    Secondary* sec(int field) {
        for (auto& s : secs)
            if (s.field == field) return &s;
        return nullptr;
    }
};

struct Handle {
    std::shared_ptr<TableData> t;
    int order = 0;  // 0: primary order; n: secondary index on field n
    size_t cur = 0;
};

struct Record {
    std::shared_ptr<TableData> t;
    std::string buf;
};

struct Engine {
    bool started = false;
    std::string dir;
    std::unique_ptr<File> lock;
    int group = 0;
    std::map<std::string, std::shared_ptr<TableData>> tables;
    std::vector<std::unique_ptr<Handle>> handles;
    std::vector<std::unique_ptr<Record>> records;
    std::vector<FileChange> removals;
};

Engine g;

std::string upper(const std::string& s) {
    std::string u = s;
    for (auto& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

std::string hex2(int n) {
    const char* d = "0123456789ABCDEF";
    return std::string{d[(n >> 4) & 15], d[n & 15]};
}

std::string path_of(const std::string& file) { return g.dir + "/" + file; }
std::string db_name(const std::string& t) { return t + ".DB"; }
std::string px_name(const std::string& t) { return t + ".PX"; }
std::string x_name(const std::string& t, int f) { return t + ".X" + hex2(f); }
std::string y_name(const std::string& t, int f) { return t + ".Y" + hex2(f); }

bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

// Index files of a table on disk (.PX, .Xnn, .Ynn), whatever their table state.
std::vector<std::string> index_files_on_disk(const std::string& name) {
    std::vector<std::string> out, names;
    file_system().list(g.dir, &names);
    for (const std::string& f : names) {
        if (f.size() <= name.size() + 1 || upper(f.substr(0, name.size() + 1)) != name + ".") continue;
        const std::string ext = upper(f.substr(name.size() + 1));
        if (ext == "PX" || (ext.size() == 3 && (ext[0] == 'X' || ext[0] == 'Y') &&
                            std::isxdigit(static_cast<unsigned char>(ext[1])) &&
                            std::isxdigit(static_cast<unsigned char>(ext[2]))))
            out.push_back(f);
    }
    return out;
}

// True when the data file exists on disk and is not about to be removed by
// the pending group of changes.
bool data_file_present(const std::string& name) {
    const std::string path = path_of(db_name(name));
    for (const auto& c : g.removals)
        if (c.path == path) return false;
    return file_exists(path);
}

void schedule_removal(const std::string& file) {
    FileChange c;
    c.path = path_of(file);
    c.remove = true;
    g.removals.push_back(std::move(c));
}

void compute_offsets(TableData& t) {
    t.offsets.clear();
    size_t off = 0;
    for (const auto& f : t.fields()) {
        t.offsets.push_back(off);
        off += f.size;
    }
    t.offsets.push_back(off);
}

std::string make_xrow(const TableData& t, const std::string& row, int field, uint16_t block) {
    const size_t off = t.offsets[size_t(field - 1)];
    std::string x = row.substr(off, t.fields()[size_t(field - 1)].size);
    x.append(row, 0, t.pk_len());
    uint8_t b[2];
    px::encode_short(int16_t(block), b);
    x.append(reinterpret_cast<const char*>(b), 2);
    return x;
}

// The rows of a secondary index as they must be, with each row's block.
std::vector<std::string> expected_xrows(const TableData& t, int field) {
    std::vector<std::string> xs;
    for (const auto& b : t.main.chain())
        for (const auto& row : b.rows) xs.push_back(make_xrow(t, row, field, b.number));
    return xs;
}

Secondary make_secondary(const TableData& t, int field) {
    px::Header h;
    h.file_type = px::kSecondaryData;
    h.version = t.main.header().version;
    h.block_kb = t.main.header().block_kb;
    h.index_field = uint8_t(field);
    h.fields.push_back(t.fields()[size_t(field - 1)]);
    for (size_t i = 0; i < t.main.header().key_fields; ++i) h.fields.push_back(t.fields()[i]);
    h.fields.push_back(px::Field{"Blk Num", px::kShort, 2});
    h.key_fields = uint16_t(1 + t.main.header().key_fields);
    Secondary s;
    s.field = field;
    s.x = TableFile::create(h, x_name(t.name, field), y_name(t.name, field));
    s.x.rebuild(expected_xrows(t, field));
    return s;
}

ErrorCode load_file_pair(const std::string& data_file, const std::string& index_file, bool need_index,
                         TableFile* out) {
    std::vector<uint8_t> d, ix;
    ErrorCode rc = read_whole_file(path_of(data_file), &d);
    if (rc != OK) return rc;
    const bool have_index = file_exists(path_of(index_file));
    if (have_index) {
        rc = read_whole_file(path_of(index_file), &ix);
        if (rc != OK) return rc;
    } else if (need_index) {
        return ERR_INDEX_CORRUPT;
    }
    rc = TableFile::load(d.data(), d.size(), have_index ? ix.data() : nullptr, ix.size(), out);
    if (rc == OK) out->set_index_name(index_file);
    return rc;
}

bool same_field(const px::Field& a, const px::Field& b) { return a.type == b.type && a.size == b.size; }

uint64_t mix(uint64_t h, const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(p[i])) * 1099511628211ull;
    return h;
}

uint64_t finish_hash(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

// Whether a secondary index read from disk holds the rows the table asks
// for: as many, and the same multiset (compared through a sum of row hashes;
// the reader has checked that the index rows are distinct and in order).
bool index_matches(const TableData& t, const Secondary& s) {
    if (s.x.size() != t.main.size()) return false;
    const size_t off = t.offsets[size_t(s.field - 1)], w = t.width(s.field), pk = t.pk_len();
    uint64_t want = 0, got = 0;
    for (const auto& blk : t.main.chain()) {
        char b[2];
        px::encode_short(int16_t(blk.number), reinterpret_cast<uint8_t*>(b));
        for (const auto& row : blk.rows) {
            uint64_t h = mix(1469598103934665603ull, row.data() + off, w);
            h = mix(h, row.data(), pk);
            want += finish_hash(mix(h, b, 2));
        }
    }
    for (const auto& blk : s.x.chain())
        for (const auto& xr : blk.rows) got += finish_hash(mix(1469598103934665603ull, xr.data(), xr.size()));
    return want == got;
}

// Reads a table and its secondary indexes from the files into `t`, whose
// name is set.
ErrorCode read_table(TableData& t) {
    const std::string& name = t.name;
    ErrorCode rc = load_file_pair(db_name(name), px_name(name), false, &t.main);
    if (rc != OK) return rc;
    compute_offsets(t);
    if (!t.main.keyed()) return OK;
    const size_t pk = t.main.header().key_fields;
    for (int f = 1; f <= int(t.fields().size()); ++f) {
        if (!file_exists(path_of(x_name(name, f)))) continue;
        Secondary s;
        s.field = f;
        rc = load_file_pair(x_name(name, f), y_name(name, f), true, &s.x);
        if (rc == ERR_TABLE_CORRUPT) rc = ERR_INDEX_CORRUPT;
        if (rc != OK) return rc;
        const auto& xf = s.x.header().fields;
        bool ok = s.x.keyed() && xf.size() == pk + 2 && s.x.header().key_fields == pk + 1 &&
                  same_field(xf[0], t.fields()[size_t(f - 1)]) && xf.back().type == px::kShort;
        for (size_t i = 0; ok && i < pk; ++i) ok = same_field(xf[i + 1], t.fields()[i]);
        if (!ok || !index_matches(t, s)) return ERR_INDEX_CORRUPT;
        t.secs.push_back(std::move(s));
    }
    return OK;
}

ErrorCode load_table(const std::string& name, std::shared_ptr<TableData>* out) {
    auto it = g.tables.find(name);
    if (it != g.tables.end()) {
        *out = it->second;
        return OK;
    }
    if (!data_file_present(name)) return ERR_FILE_NOT_FOUND;
    auto t = std::make_shared<TableData>();
    t->name = name;
    const ErrorCode rc = read_table(*t);
    if (rc != OK) return rc;
    g.tables[name] = t;
    *out = t;
    return OK;
}

const TableFile& order_file(TableData& t, int order) { return order == 0 ? t.main : t.sec(order)->x; }

bool has_pending(const TableData& t) {
    if (t.main.dirty()) return true;
    for (const auto& s : t.secs)
        if (s.x.dirty()) return true;
    return false;
}

void close_handle(std::unique_ptr<Handle>& h) {
    --h->t->handles;
    h.reset();
}

// Key of the row at `cur` in the handle's order ("" for an unkeyed table):
// where the handle goes back to when the table is read again.
std::string position_key(TableData& t, const Handle& h) {
    const TableFile& f = order_file(t, h.order);
    if (!f.keyed() || h.cur >= f.size()) return {};
    return f.row(h.cur).substr(0, f.key_length());
}

// Reads `t` again from its files in place (handles and record buffers keep
// pointing to it). A handle stays on the row with its key, or the next one;
// a handle whose secondary index is gone is closed. False when the files
// are no longer a table of the same fields: the caller drops `t`.
bool reload(TableData& t) {
    std::vector<std::pair<Handle*, std::string>> places;
    for (auto& h : g.handles)
        if (h && h->t.get() == &t) places.push_back({h.get(), position_key(t, *h)});
    TableData fresh;
    fresh.name = t.name;
    if (!data_file_present(t.name) || read_table(fresh) != OK) return false;
    const auto &was = t.fields(), &now = fresh.fields();
    if (was.size() != now.size()) return false;
    for (size_t i = 0; i < was.size(); ++i)
        if (was[i].name != now[i].name || !same_field(was[i], now[i])) return false;
    fresh.handles = t.handles;
    fresh.temporary = t.temporary;
    t = std::move(fresh);
    for (auto& h : g.handles) {
        if (!h || h->t.get() != &t) continue;
        if (h->order != 0 && !t.sec(h->order)) {
            close_handle(h);
            continue;
        }
        const auto at = std::find_if(places.begin(), places.end(), [&](const auto& p) { return p.first == h.get(); });
        const TableFile& f = order_file(t, h->order);
        if (!at->second.empty()) h->cur = f.lower_bound(at->second, at->second.size());
        if (h->cur >= f.size()) h->cur = f.size() == 0 ? 0 : f.size() - 1;
    }
    return true;
}

// After a failed commit (its files already rolled back): every table with
// changes goes back to what its files hold, so that no handle sees the
// failed change and no later commit writes it. A table whose files are gone
// (created in the failed change) is dropped and its handles closed.
void discard_pending() {
    g.removals.clear();
    for (auto it = g.tables.begin(); it != g.tables.end();) {
        if (!has_pending(*it->second) || reload(*it->second)) {
            ++it;
            continue;
        }
        for (auto& h : g.handles)
            if (h && h->t == it->second) close_handle(h);
        it = g.tables.erase(it);
    }
}

// Writes every pending change of every table as one journaled commit.
ErrorCode flush() {
    std::vector<FileChange> changes = g.removals;
    for (auto& [name, t] : g.tables) {
        const size_t first = changes.size();
        t->main.pending_changes(path_of(db_name(name)), path_of(px_name(name)), &changes);
        for (auto& s : t->secs)
            s.x.pending_changes(path_of(x_name(name, s.field)), path_of(y_name(name, s.field)), &changes);
        for (size_t i = first; i < changes.size(); ++i) changes[i].durable = !t->temporary;
    }
    const ErrorCode rc = commit_file_changes(g.dir, changes);
    if (rc != OK) {
        // The files go back to the last commit, and the tables with them.
        recover_journal(g.dir);
        discard_pending();
        return rc;
    }
    g.removals.clear();
    for (auto& [name, t] : g.tables) {
        t->main.written();
        for (auto& s : t->secs) s.x.written();
    }
    return OK;
}

ErrorCode finish(ErrorCode rc) {
    if (rc != OK || g.group > 0) return rc;
    return flush();
}

// --- positions of the handles of a table across changes ---------------------

void after_insert(TableData& t, int order, size_t q, size_t before, Handle* actor) {
    for (auto& h : g.handles) {
        if (!h || h->t.get() != &t || h->order != order) continue;
        if (h.get() == actor) h->cur = q;
        else if (before > 0 && h->cur >= q) h->cur++;
    }
}

void after_erase(TableData& t, int order, size_t q) {
    const size_t n = t.main.size();
    for (auto& h : g.handles) {
        if (!h || h->t.get() != &t || h->order != order) continue;
        if (h->cur > q) h->cur--;
        if (n == 0) h->cur = 0;
        else if (h->cur >= n) h->cur = n - 1;
    }
}

// Primary position of the row at `i` in `order`.
size_t primary_position(TableData& t, int order, size_t i) {
    if (order == 0) return i;
    const Secondary* s = t.sec(order);
    const std::string& xr = s->x.row(i);
    return t.main.find(xr.substr(t.width(order), t.pk_len()));
}

const std::string& row_at(TableData& t, int order, size_t i) {
    if (order == 0) return t.main.row(i);
    const std::string& xr = t.sec(order)->x.row(i);
    return *t.main.find_row(xr.substr(t.width(order), t.pk_len()));
}

bool room_for_a_row(const TableData& t) {
    if (!t.main.can_insert()) return false;
    for (const auto& s : t.secs)
        if (!s.x.can_insert()) return false;
    return true;
}

ErrorCode insert_row(TableData& t, const std::string& row, Handle* actor) {
    size_t p = t.main.size();
    if (t.main.keyed()) {
        p = t.main.lower_bound(row, t.pk_len());
        if (p < t.main.size() && std::memcmp(t.main.row(p).data(), row.data(), t.pk_len()) == 0)
            return ERR_KEY_VIOLATION;
    }
    if (!room_for_a_row(t)) return ERR_TABLE_FULL;
    const size_t before = t.main.size();
    const TableFile::Placement placed = t.main.insert(p, row);
    after_insert(t, 0, p, before, actor);
    for (auto& s : t.secs) {
        const std::string xr = make_xrow(t, row, s.field, placed.block);
        const size_t q = s.x.lower_bound(xr, s.x.key_length());
        s.x.insert(q, xr);
        after_insert(t, s.field, q, before, actor);
        for (const auto& m : placed.moved) {
            const std::string mx = make_xrow(t, m, s.field, placed.moved_to);
            s.x.replace(s.x.find(mx), mx);
        }
    }
    return OK;
}

void erase_row(TableData& t, size_t p) {
    const std::string row = t.main.row(p);
    std::vector<size_t> xq;
    for (auto& s : t.secs) {
        const size_t q = s.x.find(make_xrow(t, row, s.field, 0));
        s.x.erase(q);
        xq.push_back(q);
    }
    t.main.erase(p);
    after_erase(t, 0, p);
    for (size_t i = 0; i < t.secs.size(); ++i) after_erase(t, t.secs[i].field, xq[i]);
}

ErrorCode update_row(TableData& t, size_t p, const std::string& row, Handle* actor) {
    const std::string old = t.main.row(p);
    if (t.main.keyed() && std::memcmp(old.data(), row.data(), t.pk_len()) != 0) {
        if (t.main.find(row) != t.main.size()) return ERR_KEY_VIOLATION;
        if (!room_for_a_row(t)) return ERR_TABLE_FULL;
        erase_row(t, p);
        return insert_row(t, row, actor);
    }
    if (!room_for_a_row(t)) return ERR_TABLE_FULL;
    t.main.replace(p, row);
    if (t.secs.empty()) return OK;
    const uint16_t block = t.main.block_of(p);
    for (auto& s : t.secs) {
        const size_t off = t.offsets[size_t(s.field - 1)], w = t.width(s.field);
        if (old.compare(off, w, row, off, w) == 0) continue;
        const size_t q = s.x.find(make_xrow(t, old, s.field, block));
        s.x.erase(q);
        after_erase(t, s.field, q);
        const std::string xr = make_xrow(t, row, s.field, block);
        const size_t q2 = s.x.lower_bound(xr, s.x.key_length());
        s.x.insert(q2, xr);
        after_insert(t, s.field, q2, t.main.size() - 1, actor);
    }
    return OK;
}

// --- argument checks ------------------------------------------------------------

ErrorCode get_handle(TableHandle id, Handle** h) {
    if (!g.started) return ERR_ENGINE_NOT_STARTED;
    if (id < 1 || size_t(id) > g.handles.size() || !g.handles[size_t(id - 1)]) return ERR_INVALID_TABLE_HANDLE;
    *h = g.handles[size_t(id - 1)].get();
    return OK;
}

ErrorCode get_record_handle(RecordHandle id, Record** r) {
    if (!g.started) return ERR_ENGINE_NOT_STARTED;
    if (id < 1 || size_t(id) > g.records.size() || !g.records[size_t(id - 1)]) return ERR_INVALID_RECORD_HANDLE;
    *r = g.records[size_t(id - 1)].get();
    return OK;
}

ErrorCode get_pair(TableHandle table, RecordHandle record, Handle** h, Record** r) {
    ErrorCode rc = get_handle(table, h);
    if (rc == OK) rc = get_record_handle(record, r);
    if (rc == OK && (*r)->t != (*h)->t) rc = ERR_INVALID_RECORD_HANDLE;
    return rc;
}

ErrorCode get_field(Record* r, FieldHandle f, const px::Field** field, uint8_t** bytes) {
    if (f < 1 || size_t(f) > r->t->fields().size()) return ERR_INVALID_FIELD_HANDLE;
    *field = &r->t->fields()[size_t(f - 1)];
    *bytes = reinterpret_cast<uint8_t*>(r->buf.data()) + r->t->offsets[size_t(f - 1)];
    return OK;
}

bool is_number(const px::Field& f) { return f.type == px::kNumber || f.type == px::kMoney; }

ErrorCode by_name(const std::string& name, std::shared_ptr<TableData>* t) {
    if (!g.started) return ERR_ENGINE_NOT_STARTED;
    if (!valid_name(name)) return ERR_INVALID_ARGUMENT;
    return load_table(upper(name), t);
}

ErrorCode search_sorted(Handle& h, const TableFile& tf, const std::string& key, size_t len, int mode) {
    const size_t n = tf.size();
    const size_t lb = tf.lower_bound(key, len), ub = tf.upper_bound(key, len);
    switch (mode) {
        case SEARCH_FIRST:
            if (lb >= ub) return ERR_RECORD_NOT_FOUND;
            h.cur = lb;
            return OK;
        case SEARCH_NEXT: {
            const size_t start = n == 0 ? 0 : std::max(lb, h.cur + 1);
            if (start >= ub) return ERR_RECORD_NOT_FOUND;
            h.cur = start;
            return OK;
        }
        case SEARCH_CLOSEST:
            if (n == 0) return ERR_END_OF_TABLE;
            if (lb < ub) {
                h.cur = lb;
                return OK;
            }
            if (lb < n) {
                h.cur = lb;
                return ERR_RECORD_NOT_FOUND;
            }
            h.cur = n - 1;
            return ERR_END_OF_TABLE;
        default: return ERR_INVALID_ARGUMENT;
    }
}

}  // namespace

// --- engine life --------------------------------------------------------------

ErrorCode set_engine_defaults(int, int max_tables, int max_record_buffers, int, int) {
    if (g.started) return ERR_ENGINE_STARTED;
    if (max_tables < 0 || max_record_buffers < 0) return ERR_INVALID_ARGUMENT;
    return OK;
}

ErrorCode init_engine() { return init_engine_at("."); }

ErrorCode init_engine_at(const std::string& directory) {
    if (g.started) return ERR_ENGINE_STARTED;
    FileStatus st;
    if (directory.empty() || file_system().status(directory, &st) != 0 || !st.directory)
        return ERR_DIRECTORY_NOT_FOUND;
    std::unique_ptr<File> lock;
    ErrorCode rc = lock_directory(directory, &lock);
    if (rc != OK) return rc;
    rc = recover_journal(directory);
    if (rc != OK) return rc;
    g = Engine();
    g.started = true;
    g.dir = directory;
    g.lock = std::move(lock);
    return OK;
}

ErrorCode exit_engine() {
    if (!g.started) return ERR_ENGINE_NOT_STARTED;
    g.group = 0;
    ErrorCode rc = flush();
    const ErrorCode removed = recover_journal(g.dir);
    if (rc == OK) rc = removed;
    g = Engine();
    return rc;
}

std::string error_text(ErrorCode code) {
    static const std::map<int, const char*> texts = {
        {OK, "No error"},
        {ERR_IO, "Disk input/output error"},
        {ERR_DIRECTORY_NOT_FOUND, "Data directory not found"},
        {ERR_DIRECTORY_IN_USE, "Data directory is in use by another program"},
        {ERR_FILE_NOT_FOUND, "Could not find file"},
        {ERR_TABLE_CORRUPT, "Table file is damaged"},
        {ERR_INDEX_CORRUPT, "Index file is damaged or out of date"},
        {ERR_UNSUPPORTED_FIELD_TYPE, "Field type not supported"},
        {ERR_TABLE_EXISTS, "Table already exists"},
        {ERR_UNSUPPORTED_TABLE, "Table version or encryption not supported"},
        {ERR_TABLE_FULL, "Table is full"},
        {ERR_TABLE_OPEN, "Table is open"},
        {ERR_INVALID_TABLE_HANDLE, "Invalid table handle"},
        {ERR_INVALID_RECORD_HANDLE, "Invalid record handle"},
        {ERR_INVALID_FIELD_HANDLE, "Invalid field handle"},
        {ERR_INVALID_ARGUMENT, "Invalid argument"},
        {ERR_TYPE_MISMATCH, "Field type mismatch"},
        {ERR_FIELD_NOT_FOUND, "Field not found"},
        {ERR_TOO_MANY_TABLES, "Too many open tables"},
        {ERR_TOO_MANY_RECORD_BUFFERS, "Too many record buffers"},
        {ERR_ENGINE_NOT_STARTED, "Engine not initialized"},
        {ERR_ENGINE_STARTED, "Engine already initialized"},
        {ERR_NO_PRIMARY_KEY, "Table has no primary key"},
        {ERR_INDEX_NOT_FOUND, "Index not found"},
        {ERR_RECORD_OUT_OF_RANGE, "Record number out of range"},
        {ERR_RECORD_NOT_FOUND, "Record was not found"},
        {ERR_KEY_VIOLATION, "Key violation"},
        {ERR_END_OF_TABLE, "End of table"},
        {ERR_START_OF_TABLE, "Start of table"},
        {ERR_EMPTY_TABLE, "Operation on empty table"},
        {ERR_BUFFER_TOO_SMALL, "Buffer is too small for result"},
    };
    if (code >= 200 && code <= 250) return "Internal error no :" + std::to_string(code);
    auto it = texts.find(code);
    return it == texts.end() ? "Undefined errorcode" : it->second;
}

// --- tables by name -------------------------------------------------------------

ErrorCode table_exists(const std::string& name, bool* exists) {
    if (!g.started) return ERR_ENGINE_NOT_STARTED;
    if (!valid_name(name) || exists == nullptr) return ERR_INVALID_ARGUMENT;
    const std::string n = upper(name);
    *exists = g.tables.count(n) > 0 || data_file_present(n);
    return OK;
}

ErrorCode create_table(const std::string& name, int count, const char* const names[],
                       const char* const types[]) {
    if (!g.started) return ERR_ENGINE_NOT_STARTED;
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
    table_exists(n, &exists);
    if (exists) return ERR_TABLE_EXISTS;
    h.file_type = px::kUnkeyedData;
    auto t = std::make_shared<TableData>();
    t->name = n;
    t->main = TableFile::create(h, db_name(n), px_name(n));
    compute_offsets(*t);
    for (const auto& f : index_files_on_disk(n)) schedule_removal(f);
    g.tables[n] = t;
    return finish(OK);
}

ErrorCode add_key(const std::string& name, int count, const int fields[], int mode) {
    std::shared_ptr<TableData> t;
    ErrorCode rc = by_name(name, &t);
    if (rc != OK) return rc;
    if (!fields || count < 1) return ERR_INVALID_ARGUMENT;
    if (t->handles > 0) return ERR_TABLE_OPEN;
    const int nf = int(t->fields().size());
    if (mode == KEY_PRIMARY) {
        if (count > nf) return ERR_INVALID_ARGUMENT;
        for (int i = 0; i < count; ++i)
            if (fields[i] != i + 1) return ERR_INVALID_ARGUMENT;
        const size_t len = t->offsets[size_t(count)];
        std::vector<std::string> rows = t->main.all_rows();
        std::sort(rows.begin(), rows.end(), [len](const std::string& a, const std::string& b) {
            return std::memcmp(a.data(), b.data(), len) < 0;
        });
        for (size_t i = 1; i < rows.size(); ++i)
            if (std::memcmp(rows[i - 1].data(), rows[i].data(), len) == 0) return ERR_KEY_VIOLATION;
        t->main.header().file_type = px::kKeyedData;
        t->main.header().key_fields = uint16_t(count);
        t->main.rebuild(std::move(rows));
        for (auto& s : t->secs) s = make_secondary(*t, s.field);
        return finish(OK);
    }
    if (mode == KEY_SECONDARY_MAINTAINED) {
        if (count != 1 || fields[0] < 1 || fields[0] > nf) return ERR_INVALID_ARGUMENT;
        if (!t->main.keyed()) return ERR_NO_PRIMARY_KEY;
        if (Secondary* s = t->sec(fields[0])) *s = make_secondary(*t, fields[0]);
        else t->secs.push_back(make_secondary(*t, fields[0]));
        return finish(OK);
    }
    return ERR_INVALID_ARGUMENT;
}

ErrorCode drop_key(const std::string& name, int mode) {
    std::shared_ptr<TableData> t;
    ErrorCode rc = by_name(name, &t);
    if (rc != OK) return rc;
    if (mode != 0) return ERR_INVALID_ARGUMENT;
    if (t->handles > 0) return ERR_TABLE_OPEN;
    if (!t->main.keyed()) return OK;
    t->main.header().file_type = px::kUnkeyedData;
    t->main.header().key_fields = 0;
    t->main.rebuild(t->main.all_rows());
    t->secs.clear();
    for (const auto& f : index_files_on_disk(t->name)) schedule_removal(f);
    return finish(OK);
}

ErrorCode delete_table(const std::string& name) {
    if (!g.started) return ERR_ENGINE_NOT_STARTED;
    if (!valid_name(name)) return ERR_INVALID_ARGUMENT;
    const std::string n = upper(name);
    bool exists = false;
    table_exists(n, &exists);
    if (!exists) return ERR_FILE_NOT_FOUND;
    auto it = g.tables.find(n);
    if (it != g.tables.end()) {
        if (it->second->handles > 0) return ERR_TABLE_OPEN;
        g.tables.erase(it);
    }
    schedule_removal(db_name(n));
    for (const auto& f : index_files_on_disk(n)) schedule_removal(f);
    return finish(OK);
}

ErrorCode set_temporary(const std::string& name, bool temporary) {
    std::shared_ptr<TableData> t;
    ErrorCode rc = by_name(name, &t);
    if (rc != OK) return rc;
    t->temporary = temporary;
    return OK;
}

ErrorCode begin_changes() {
    if (!g.started) return ERR_ENGINE_NOT_STARTED;
    ++g.group;
    return OK;
}

ErrorCode commit_changes() {
    if (!g.started) return ERR_ENGINE_NOT_STARTED;
    if (g.group > 0) --g.group;
    return g.group == 0 ? flush() : OK;
}

// --- handles --------------------------------------------------------------------

ErrorCode open_table(const std::string& name, TableHandle* table, int index_field, int) {
    std::shared_ptr<TableData> t;
    ErrorCode rc = by_name(name, &t);
    if (rc != OK) return rc;
    if (!table) return ERR_INVALID_ARGUMENT;
    if (index_field != 0 && (!t->main.keyed() || !t->sec(index_field))) return ERR_INDEX_NOT_FOUND;
    auto h = std::make_unique<Handle>();
    h->t = t;
    h->order = index_field;
    for (size_t i = 0; i < g.handles.size(); ++i)
        if (!g.handles[i]) {
            g.handles[i] = std::move(h);
            *table = TableHandle(i + 1);
            ++t->handles;
            return OK;
        }
    if (g.handles.size() >= kMaxHandles) return ERR_TOO_MANY_TABLES;
    g.handles.push_back(std::move(h));
    *table = TableHandle(g.handles.size());
    ++t->handles;
    return OK;
}

ErrorCode close_table(TableHandle table) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    --h->t->handles;
    g.handles[size_t(table - 1)].reset();
    return OK;
}

ErrorCode open_record_buffer(TableHandle table, RecordHandle* record) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    if (!record) return ERR_INVALID_ARGUMENT;
    auto r = std::make_unique<Record>();
    r->t = h->t;
    r->buf.assign(h->t->main.record_size(), '\0');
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
    Record* r;
    ErrorCode rc = get_record_handle(record, &r);
    if (rc != OK) return rc;
    g.records[size_t(record - 1)].reset();
    return OK;
}

ErrorCode field_handle(TableHandle table, const std::string& name, FieldHandle* field) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    if (!field) return ERR_INVALID_ARGUMENT;
    const auto& fs = h->t->fields();
    for (size_t i = 0; i < fs.size(); ++i)
        if (fs[i].name == name) return *field = FieldHandle(i + 1), OK;
    for (size_t i = 0; i < fs.size(); ++i)
        if (upper(fs[i].name) == upper(name)) return *field = FieldHandle(i + 1), OK;
    return ERR_FIELD_NOT_FOUND;
}

ErrorCode field_count(TableHandle table, int* count) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    if (!count) return ERR_INVALID_ARGUMENT;
    *count = int(h->t->fields().size());
    return OK;
}

namespace {

// The descriptor of field `field` of the handle's table.
ErrorCode get_table_field(TableHandle table, FieldHandle field, const px::Field** out) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    if (field < 1 || size_t(field) > h->t->fields().size()) return ERR_INVALID_FIELD_HANDLE;
    *out = &h->t->fields()[size_t(field - 1)];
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

// --- rows -----------------------------------------------------------------------

ErrorCode get_record(TableHandle table, RecordHandle record) {
    Handle* h;
    Record* r;
    ErrorCode rc = get_pair(table, record, &h, &r);
    if (rc != OK) return rc;
    if (h->t->main.size() == 0) return ERR_EMPTY_TABLE;
    r->buf = row_at(*h->t, h->order, h->cur);
    return OK;
}

ErrorCode insert_record(TableHandle table, RecordHandle record) {
    Handle* h;
    Record* r;
    ErrorCode rc = get_pair(table, record, &h, &r);
    if (rc != OK) return rc;
    return finish(insert_row(*h->t, r->buf, h));
}

ErrorCode append_record(TableHandle table, RecordHandle record) { return insert_record(table, record); }

ErrorCode update_record(TableHandle table, RecordHandle record) {
    Handle* h;
    Record* r;
    ErrorCode rc = get_pair(table, record, &h, &r);
    if (rc != OK) return rc;
    if (h->t->main.size() == 0) return ERR_EMPTY_TABLE;
    return finish(update_row(*h->t, primary_position(*h->t, h->order, h->cur), r->buf, h));
}

ErrorCode delete_record(TableHandle table) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    if (h->t->main.size() == 0) return ERR_EMPTY_TABLE;
    erase_row(*h->t, primary_position(*h->t, h->order, h->cur));
    return finish(OK);
}

ErrorCode first_record(TableHandle table) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    if (h->t->main.size() == 0) return ERR_EMPTY_TABLE;
    h->cur = 0;
    return OK;
}

ErrorCode last_record(TableHandle table) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    if (h->t->main.size() == 0) return ERR_EMPTY_TABLE;
    h->cur = h->t->main.size() - 1;
    return OK;
}

ErrorCode next_record(TableHandle table) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    if (h->t->main.size() == 0) return ERR_EMPTY_TABLE;
    if (h->cur + 1 >= h->t->main.size()) return ERR_END_OF_TABLE;
    ++h->cur;
    return OK;
}

ErrorCode previous_record(TableHandle table) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    if (h->t->main.size() == 0) return ERR_EMPTY_TABLE;
    if (h->cur == 0) return ERR_START_OF_TABLE;
    --h->cur;
    return OK;
}

ErrorCode goto_record(TableHandle table, long number) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    if (h->t->main.size() == 0) return ERR_EMPTY_TABLE;
    if (number < 1 || size_t(number) > h->t->main.size()) return ERR_RECORD_OUT_OF_RANGE;
    h->cur = size_t(number - 1);
    return OK;
}

ErrorCode record_count(TableHandle table, long* count) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    if (!count) return ERR_INVALID_ARGUMENT;
    *count = long(h->t->main.size());
    return OK;
}

ErrorCode current_record_number(TableHandle table, long* number) {
    Handle* h;
    ErrorCode rc = get_handle(table, &h);
    if (rc != OK) return rc;
    if (!number) return ERR_INVALID_ARGUMENT;
    if (h->t->main.size() == 0) return *number = 0, ERR_EMPTY_TABLE;
    *number = long(h->cur + 1);
    return OK;
}

// --- fields of a record buffer ------------------------------------------------------

ErrorCode put_alpha(RecordHandle record, FieldHandle field, const char* text) {
    Record* r;
    ErrorCode rc = get_record_handle(record, &r);
    const px::Field* f;
    uint8_t* b;
    if (rc == OK) rc = get_field(r, field, &f, &b);
    if (rc != OK) return rc;
    if (!text) return ERR_INVALID_ARGUMENT;
    if (f->type != px::kAlpha) return ERR_TYPE_MISMATCH;
    std::string s(text, strnlen(text, f->size));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    px::encode_alpha(s, b, f->size);
    return OK;
}

ErrorCode put_double(RecordHandle record, FieldHandle field, double value) {
    Record* r;
    ErrorCode rc = get_record_handle(record, &r);
    const px::Field* f;
    uint8_t* b;
    if (rc == OK) rc = get_field(r, field, &f, &b);
    if (rc != OK) return rc;
    if (f->type == px::kShort) {
        if (!(value >= -32767 && value <= 32767)) return ERR_INVALID_ARGUMENT;
        px::encode_short(int16_t(std::lround(value)), b);
        return OK;
    }
    if (!is_number(*f)) return ERR_TYPE_MISMATCH;
    if (!std::isfinite(value)) return ERR_INVALID_ARGUMENT;
    px::encode_double(value, b);
    return OK;
}

ErrorCode put_short(RecordHandle record, FieldHandle field, int16_t value) {
    return put_double(record, field, double(value));
}

ErrorCode put_long(RecordHandle record, FieldHandle field, int32_t value) {
    return put_double(record, field, double(value));
}

ErrorCode put_blank(RecordHandle record, FieldHandle field) {
    Record* r;
    ErrorCode rc = get_record_handle(record, &r);
    const px::Field* f;
    uint8_t* b;
    if (rc == OK) rc = get_field(r, field, &f, &b);
    if (rc != OK) return rc;
    std::memset(b, 0, f->size);
    return OK;
}

ErrorCode get_alpha(RecordHandle record, FieldHandle field, int size, char* text) {
    Record* r;
    ErrorCode rc = get_record_handle(record, &r);
    const px::Field* f;
    uint8_t* b;
    if (rc == OK) rc = get_field(r, field, &f, &b);
    if (rc != OK) return rc;
    if (!text) return ERR_INVALID_ARGUMENT;
    if (f->type != px::kAlpha) return ERR_TYPE_MISMATCH;
    const std::string s = px::decode_alpha(b, f->size);
    if (size <= 0 || s.size() >= size_t(size)) return ERR_BUFFER_TOO_SMALL;
    std::memcpy(text, s.c_str(), s.size() + 1);
    return OK;
}

ErrorCode get_double(RecordHandle record, FieldHandle field, double* value) {
    Record* r;
    ErrorCode rc = get_record_handle(record, &r);
    const px::Field* f;
    uint8_t* b;
    if (rc == OK) rc = get_field(r, field, &f, &b);
    if (rc != OK) return rc;
    if (!value) return ERR_INVALID_ARGUMENT;
    if (f->type == px::kShort) {
        int16_t v = 0;
        *value = px::decode_short(b, &v) ? v : 0;
        return OK;
    }
    if (!is_number(*f)) return ERR_TYPE_MISMATCH;
    double v = 0;
    *value = px::decode_double(b, &v) ? v : 0;
    return OK;
}

namespace {

// get_double, then the value cut to a whole number of the caller's type; a
// value outside that type's range is refused.
template <typename Int>
ErrorCode get_integer(RecordHandle record, FieldHandle field, Int* value) {
    double d = 0;
    ErrorCode rc = get_double(record, field, &d);
    if (rc != OK) return rc;
    if (!value) return ERR_INVALID_ARGUMENT;
    if (!(d >= double(std::numeric_limits<Int>::min()) && d <= double(std::numeric_limits<Int>::max())))
        return ERR_INVALID_ARGUMENT;
    *value = Int(d);
    return OK;
}

}  // namespace

ErrorCode get_long(RecordHandle record, FieldHandle field, int32_t* value) {
    return get_integer(record, field, value);
}

ErrorCode get_short(RecordHandle record, FieldHandle field, int16_t* value) {
    return get_integer(record, field, value);
}

ErrorCode is_blank(RecordHandle record, FieldHandle field, bool* blank) {
    Record* r;
    ErrorCode rc = get_record_handle(record, &r);
    const px::Field* f;
    uint8_t* b;
    if (rc == OK) rc = get_field(r, field, &f, &b);
    if (rc != OK) return rc;
    if (!blank) return ERR_INVALID_ARGUMENT;
    *blank = px::is_blank_value(b, f->size);
    return OK;
}

// --- searches ---------------------------------------------------------------------

ErrorCode search_key(TableHandle table, RecordHandle record, int key_fields, int mode) {
    Handle* h;
    Record* r;
    ErrorCode rc = get_pair(table, record, &h, &r);
    if (rc != OK) return rc;
    TableData& t = *h->t;
    if (!t.main.keyed()) return ERR_NO_PRIMARY_KEY;
    const int pk = int(t.main.header().key_fields);
    if (mode < SEARCH_FIRST || mode > SEARCH_CLOSEST) return ERR_INVALID_ARGUMENT;
    if (h->order == 0) {
        if (key_fields < 1 || key_fields > pk) return ERR_INVALID_ARGUMENT;
        const size_t len = t.offsets[size_t(key_fields)];
        return search_sorted(*h, t.main, r->buf.substr(0, len), len, mode);
    }
    if (key_fields < 1 || key_fields > pk + 1) return ERR_INVALID_ARGUMENT;
    std::string key = r->buf.substr(t.offsets[size_t(h->order - 1)], t.width(h->order));
    key.append(r->buf, 0, t.offsets[size_t(key_fields - 1)]);
    return search_sorted(*h, order_file(t, h->order), key, key.size(), mode);
}

ErrorCode search_field(TableHandle table, RecordHandle record, FieldHandle field, int mode) {
    Handle* h;
    Record* r;
    ErrorCode rc = get_pair(table, record, &h, &r);
    if (rc != OK) return rc;
    TableData& t = *h->t;
    if (field < 1 || size_t(field) > t.fields().size()) return ERR_INVALID_FIELD_HANDLE;
    if (mode < SEARCH_FIRST || mode > SEARCH_CLOSEST) return ERR_INVALID_ARGUMENT;
    if ((h->order == 0 && t.main.keyed() && field == 1) || h->order == field)
        return search_key(table, record, 1, mode);
    // Not the leading field of the order: a scan in the handle's order.
    const size_t off = t.offsets[size_t(field - 1)], w = t.width(field), n = t.main.size();
    auto cmp = [&](size_t i) { return row_at(t, h->order, i).compare(off, w, r->buf, off, w); };
    const size_t start = mode == SEARCH_NEXT ? h->cur + 1 : 0;
    for (size_t i = n == 0 ? 0 : start; i < n; ++i)
        if (cmp(i) == 0) {
            h->cur = i;
            return OK;
        }
    if (mode != SEARCH_CLOSEST) return ERR_RECORD_NOT_FOUND;
    if (n == 0) return ERR_END_OF_TABLE;
    for (size_t i = 0; i < n; ++i)
        if (cmp(i) > 0) {
            h->cur = i;
            return ERR_RECORD_NOT_FOUND;
        }
    h->cur = n - 1;
    return ERR_END_OF_TABLE;
}

}  // namespace tables
