#include "tables/table_set.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <set>

#include "tables/block_cache.h"
#include "tables/file_system.h"
#include "tables/index_rows.h"

namespace tables {

namespace {

std::string hex2(int n) {
    const char* d = "0123456789ABCDEF";
    return std::string{d[(n >> 4) & 15], d[n & 15]};
}

// The row of the index on `field` for a table row in block `block`: the
// field, the primary key, the block number.
void put_xrow(const TableData& t, std::string_view row, int field, uint16_t block, std::string* out) {
    out->append(row.substr(t.offsets[size_t(field - 1)], t.width(field)));
    out->append(row.substr(0, t.pk_len()));
    uint8_t b[2];
    px::encode_short(int16_t(block), b);
    out->append(reinterpret_cast<const char*>(b), 2);
}

std::string make_xrow(const TableData& t, std::string_view row, int field, uint16_t block) {
    std::string x;
    put_xrow(t, row, field, block, &x);
    return x;
}

// The rows of a secondary index as they must be, with each row's block, one
// after the other.
std::vector<uint8_t> expected_xrows(const TableData& t, int field) {
    std::string xs;
    const auto& chain = t.main.chain();
    for (size_t ci = 0; ci < chain.size(); ++ci) {
        for (size_t i = 0; i < chain[ci].count; ++i) put_xrow(t, t.main.block_row(ci, i), field, chain[ci].number, &xs);
        next_block_epoch();  // nothing of the block is kept: it may go
    }
    return std::vector<uint8_t>(xs.begin(), xs.end());
}

// An index row names its table row by key and by block: the block is
// looked in first.
struct Named {
    std::string_view key;  // the table row's primary key
    uint16_t block = 0;    // the block the index row says it is in (0: none)
};
Named named_by(const TableData& t, int order, std::string_view xr) {
    const size_t w = t.width(order), pk = t.pk_len();
    int16_t b = 0;
    px::decode_short(reinterpret_cast<const uint8_t*>(xr.data() + w + pk), &b);
    return {xr.substr(w, pk), uint16_t(b)};
}

// Whether the table row (none: empty) that the index row on `field` names
// holds the field the index row gives it.
bool holds_field(const TableData& t, int field, std::string_view row, std::string_view xr) {
    const size_t w = t.width(field);
    return !row.empty() && row.compare(t.offsets[size_t(field - 1)], w, xr.substr(0, w)) == 0;
}

}  // namespace

bool first_rows_fit(const TableData& t, int field, const std::vector<uint8_t>& rows, size_t record_size) {
    const BlocksAlone alone;
    for (size_t at = 0; at + record_size <= rows.size(); at += record_size) {
        const std::string_view xr(reinterpret_cast<const char*>(rows.data() + at), record_size);
        const Named n = named_by(t, field, xr);
        if (!holds_field(t, field, t.main.row_near(n.key, n.block), xr)) return false;
    }
    return true;
}

namespace {

// A file the engine made is read back from where the commit writes it.
void read_back_from(TableFile& f, const std::string& data_path, const std::string& index_path) {
    if (f.has_source()) return;
    f.set_source(file_blocks(data_path));
    f.set_names(base_name(data_path), base_name(index_path));
}

bool has_pending(const TableData& t) {
    if (t.main.dirty()) return true;
    for (const auto& s : t.secs)
        if (s.read() && s.x().dirty()) return true;
    return false;
}

// --- places of the cursors of a table across changes ---------------------------

void after_insert(TableData& t, int order, size_t q, size_t before, Cursor* actor) {
    for (Cursor* c : t.cursors) {
        if (c->order != order) continue;
        if (c == actor) c->cur = q;
        else if (before > 0 && c->cur >= q) c->cur++;
    }
}

void after_erase(TableData& t, int order, size_t q) {
    const size_t n = t.main.size();
    for (Cursor* c : t.cursors) {
        if (c->order != order) continue;
        if (c->cur > q) c->cur--;
        if (n == 0) c->cur = 0;
        else if (c->cur >= n) c->cur = n - 1;
    }
}

// OK when every file of the table has room for a new block (an insert
// could need one); else ERR_TABLE_FULL naming the first that has none.
ErrorCode room_for_a_row(const TableData& t) {
    const char* full = ": all its 65,535 blocks are in use";
    if (!t.main.can_insert()) return detailed_error(ERR_TABLE_FULL, db_name(t.name) + full);
    for (const auto& s : t.secs)
        if (!s.x().can_insert()) return detailed_error(ERR_TABLE_FULL, x_name(t.name, s.field) + full);
    return OK;
}

// Key of the cursor's row ("" for an unkeyed table): where it goes back to
// when the table is read again.
std::string position_key(const TableData& t, const Cursor& c) {
    const TableFile& f = t.order_file(c.order);
    if (!f.keyed() || c.cur >= f.size()) return {};
    return std::string(f.row(c.cur).substr(0, f.key_length()));
}

}  // namespace

std::string db_name(const std::string& t) { return t + ".DB"; }
std::string px_name(const std::string& t) { return t + ".PX"; }
std::string x_name(const std::string& t, int f) { return t + ".X" + hex2(f); }
std::string y_name(const std::string& t, int f) { return t + ".Y" + hex2(f); }
std::string mb_name(const std::string& t) { return t + ".MB"; }

// --- one table ---------------------------------------------------------------------

Secondary* TableData::sec(int field) {
    for (auto& s : secs)
        if (s.field == field) return &s;
    return nullptr;
}

void TableData::compute_offsets() {
    offsets.clear();
    size_t off = 0;
    for (const auto& f : fields()) {
        offsets.push_back(off);
        off += f.size;
    }
    offsets.push_back(off);
}

const TableFile& TableData::order_file(int order) const {
    if (order == 0) return main;
    for (const auto& s : secs)
        if (s.field == order) return s.x();
    return main;
}

// A row of a secondary index that names no row of its table, or one that
// holds another field, is never
// followed: the call that meets it fails naming the index (note_block_fault).
// (An index that could not be read holds no rows: its failure is noted.)
std::string_view TableData::row_at(int order, size_t i) const {
    if (order == 0) return main.row(i);
    const TableFile& x = order_file(order);
    if (i < x.size()) {
        const std::string_view xr = x.row(i);
        const Named n = named_by(*this, order, xr);
        const std::string_view row = main.row_near(n.key, n.block);
        if (holds_field(*this, order, row, xr)) return row;
    }
    if (!block_fault_pending()) note_block_fault(x.mismatch());
    static const std::string zeros(size_t(32) << 10, '\0');
    return std::string_view(zeros).substr(0, main.record_size());
}

size_t TableData::primary_position(int order, size_t i) const {
    if (order == 0) return i;
    const TableFile& x = order_file(order);
    if (i < x.size()) {
        const std::string_view xr = x.row(i);
        const Named n = named_by(*this, order, xr);
        const size_t p = main.find_near(n.key, n.block);
        if (p < main.size() && holds_field(*this, order, main.row(p), xr)) return p;
    }
    if (!block_fault_pending()) note_block_fault(x.mismatch());
    return main.size();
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
    Secondary s(field, TableFile::create(h, x_name(t.name, field), y_name(t.name, field)));
    s.x().rebuild(expected_xrows(t, field));
    return s;
}

// --- row changes with their index upkeep -----------------------------------------

uint64_t new_table_stamp() {
    static uint64_t last = 0;
    return ++last;
}

namespace {

// Where an index row that its index must hold is: an index found without it
// (out of step with its table, or a block of it unreadable) is reported
// through note_block_fault and gives the index's size, which the callers
// leave alone.
size_t xrow_at(const Secondary& s, const std::string& xr) {
    const size_t q = s.x().find(xr);
    if (q >= s.x().size() && !block_fault_pending()) note_block_fault(s.x().mismatch());
    return q;
}

}  // namespace

ErrorCode insert_row(TableData& t, std::string_view row, Cursor* actor) {
    size_t p = t.main.size();
    if (t.main.keyed()) {
        p = t.main.lower_bound(row, t.pk_len());
        if (p < t.main.size() && std::memcmp(t.main.row(p).data(), row.data(), t.pk_len()) == 0)
            return ERR_KEY_VIOLATION;
    }
    if (ErrorCode rc = room_for_a_row(t)) return rc;
    const size_t before = t.main.size();
    t.stamp = new_table_stamp();
    const TableFile::Placement placed = t.main.insert(p, row);
    after_insert(t, 0, p, before, actor);
    for (auto& s : t.secs) {
        const std::string xr = make_xrow(t, row, s.field, placed.block);
        const size_t q = s.x().lower_bound(xr, s.x().key_length());
        s.x().insert(q, xr);
        after_insert(t, s.field, q, before, actor);
        for (const auto& m : placed.moved) {
            const std::string mx = make_xrow(t, m, s.field, placed.moved_to);
            if (const size_t q = xrow_at(s, mx); q < s.x().size()) s.x().replace(q, mx);
        }
    }
    return OK;
}

void erase_row(TableData& t, size_t p) {
    t.stamp = new_table_stamp();
    const std::string row(t.main.row(p));
    std::vector<size_t> xq;
    for (auto& s : t.secs) {
        const size_t q = xrow_at(s, make_xrow(t, row, s.field, 0));
        if (q < s.x().size()) s.x().erase(q);
        xq.push_back(q);
    }
    t.main.erase(p);
    after_erase(t, 0, p);
    for (size_t i = 0; i < t.secs.size(); ++i) after_erase(t, t.secs[i].field, xq[i]);
}

ErrorCode update_row(TableData& t, size_t p, std::string_view row, Cursor* actor) {
    const std::string old(t.main.row(p));
    if (t.main.keyed() && std::memcmp(old.data(), row.data(), t.pk_len()) != 0) {
        if (t.main.find(row) != t.main.size()) return ERR_KEY_VIOLATION;
        if (ErrorCode rc = room_for_a_row(t)) return rc;
        erase_row(t, p);
        return insert_row(t, row, actor);
    }
    if (ErrorCode rc = room_for_a_row(t)) return rc;
    t.stamp = new_table_stamp();
    t.main.replace(p, row);
    if (t.secs.empty()) return OK;
    const uint16_t block = t.main.block_of(p);
    for (auto& s : t.secs) {
        const size_t off = t.offsets[size_t(s.field - 1)], w = t.width(s.field);
        if (old.compare(off, w, row, off, w) == 0) continue;
        const size_t q = xrow_at(s, make_xrow(t, old, s.field, block));
        if (q < s.x().size()) s.x().erase(q);
        after_erase(t, s.field, q);
        const std::string xr = make_xrow(t, row, s.field, block);
        const size_t q2 = s.x().lower_bound(xr, s.x().key_length());
        s.x().insert(q2, xr);
        after_insert(t, s.field, q2, t.main.size() - 1, actor);
    }
    return OK;
}

// --- the set ---------------------------------------------------------------------------

ErrorCode TableSet::get(const std::string& name, std::shared_ptr<TableData>* out, bool rows_only) {
    auto it = tables_.find(name);
    if (it != tables_.end()) {
        *out = it->second;
        return OK;
    }
    bool there = false;
    if (ErrorCode rc = exists(name, &there)) return rc;
    if (!there) return ERR_FILE_NOT_FOUND;
    auto t = std::make_shared<TableData>();
    t->name = name;
    const ErrorCode rc = read_table(*this, *t, rows_only);
    if (rc != OK) return rc;
    tables_[name] = t;
    *out = t;
    return OK;
}

ErrorCode TableSet::exists(const std::string& name, bool* yes) {
    *yes = true;
    if (loaded(name)) return OK;
    if (ErrorCode rc = names_.refresh()) return rc;
    const std::string path = path_of(db_name(name));
    for (const auto& c : removals_)
        if (c.path == path) return *yes = false, OK;
    return names_.present(db_name(name), yes);
}

namespace {

// The extension of a file of table `name` (upper case; "" for a file of
// another), and whether it is a secondary index file's, Xnn or Ynn, with
// nn the field in hex.
std::string extension_of(const std::string& file, const std::string& name) {
    if (file.size() <= name.size() + 1 || upper(file.substr(0, name.size() + 1)) != name + ".") return "";
    return upper(file.substr(name.size() + 1));
}

bool secondary_extension(const std::string& ext, int* field) {
    if (ext.size() != 3 || (ext[0] != 'X' && ext[0] != 'Y') || !std::isxdigit(static_cast<unsigned char>(ext[1])) ||
        !std::isxdigit(static_cast<unsigned char>(ext[2])))
        return false;
    *field = std::stoi(ext.substr(1), nullptr, 16);
    return true;
}

}  // namespace

ErrorCode TableSet::remove_index_files(const std::string& name, bool logged) {
    if (ErrorCode rc = names_.refresh()) return rc;
    for (const std::string& f : names_.listed()) {
        const std::string ext = extension_of(f, name);
        int field = 0;
        if (ext == "PX" || secondary_extension(ext, &field)) remove_file(f, logged);
    }
    return OK;
}

std::vector<int> TableSet::secondary_fields(const std::string& name) const {
    std::set<int> fields;
    for (const std::string& f : names_.listed())
        if (int field = 0; secondary_extension(extension_of(f, name), &field) && field > 0) fields.insert(field);
    return std::vector<int>(fields.begin(), fields.end());
}

void TableSet::remove_file(const std::string& file, bool logged) {
    FileChange c;
    c.path = path_of(file);
    c.remove = true;
    c.durable = logged;
    removals_.push_back(std::move(c));
}

ErrorCode TableSet::end_group() {
    if (group_ > 0) --group_;
    if (group_ > 0) return OK;
    if (failure_ == OK) return commit();
    const ErrorCode rc = group_failure();
    close_group();
    return rc;
}

ErrorCode TableSet::fail_group(ErrorCode code) {
    const std::string detail = current_error_detail();
    discard_pending();
    forget_block_fault();  // what reading the tables again met is this failure's
    if (group_ > 0) {
        failure_ = code;
        failure_detail_ = detail;
    }
    return detailed_error(code, detail);
}

ErrorCode TableSet::group_failure() const { return failure_ == OK ? OK : detailed_error(failure_, failure_detail_); }

namespace {

// A group holds up to half the cache's room of changed blocks before it
// writes a part, between these bounds: large enough that a part's record
// costs little beside its bytes, small beside the files of a catalogue that
// a bulk load fills; half the room, so that what a bulk load holds follows
// the files as what a reader holds does.
constexpr size_t kLeastSpillBytes = size_t(4) << 20;
constexpr size_t kSpillBytes = size_t(16) << 20;
size_t g_spill = 0;

size_t spill_threshold() {
    if (g_spill) return g_spill;
    return std::clamp(block_cache_full_room() / 2, kLeastSpillBytes, kSpillBytes);
}

}  // namespace

void set_spill_threshold(size_t bytes) { g_spill = bytes; }

ErrorCode TableSet::spill_if_large() {
    if (broken_ || failure_ != OK || read_only_ || !removals_.empty()) return OK;
    if (block_cache_owned() <= spill_threshold()) return OK;
    for (const auto& [name, t] : tables_)
        if (t->temporary && has_pending(*t)) return OK;
    ErrorCode rc;
    try {
        rc = write_pending(true);
    } catch (const std::bad_alloc&) {
        broken_ = true;
        return file_error(path_of(kRedoLogName), ENOMEM);
    }
    return rc == OK ? OK : fail_group(rc);
}

ErrorCode TableSet::commit() {
    if (broken_) return ERR_ROLLBACK_FAILED;
    try {
        return write_pending();
    } catch (const std::bad_alloc&) {
        // Somewhere between the tables in memory and the files: the log on
        // disk is what the next start can trust.
        broken_ = true;
        return file_error(path_of(kRedoLogName), ENOMEM);
    }
}

ErrorCode TableSet::write_pending(bool part) {
    if (read_only_) return keep_in_memory();
    std::vector<FileChange> changes = removals_;
    std::vector<TableData*> through_log;
    for (auto& [name, t] : tables_) {
        // An index not read yet has no changes.
        read_back_from(t->main, path_of(db_name(name)), path_of(px_name(name)));
        for (auto& s : t->secs)
            if (s.read()) read_back_from(s.x(), path_of(x_name(name, s.field)), path_of(y_name(name, s.field)));
        const size_t first = changes.size();
        t->main.pending_changes(path_of(db_name(name)), path_of(px_name(name)), &changes);
        for (auto& s : t->secs)
            if (s.read())
                s.x().pending_changes(path_of(x_name(name, s.field)), path_of(y_name(name, s.field)), &changes);
        for (size_t i = first; i < changes.size(); ++i) changes[i].durable = !t->temporary;
        if (t->temporary) {
            t->main.set_work_file();
            for (auto& s : t->secs)
                if (s.read()) s.x().set_work_file();
        }
        if (changes.size() > first && !t->temporary) through_log.push_back(t.get());
    }
    bool rollback_failed = false;
    const ErrorCode rc = log_->commit(changes, &rollback_failed, part);
    if (rc != OK) {
        // The files are back as the last commit left them: the tables follow.
        broken_ = rollback_failed;
        if (!broken_) discard_pending();
        return rc;
    }
    removals_.clear();
    for (TableData* t : through_log) {
        t->logged = true;
        if (part) spilled_.insert(t->name);
    }
    if (!part) spilled_.clear();
    for (auto& [name, t] : tables_) {
        t->main.written();
        for (auto& s : t->secs)
            if (s.read()) s.x().written();
    }
    return OK;
}

// Where nothing can be written: the changes of work tables stay in memory;
// any other change is refused, and dropped as a failed commit is.
ErrorCode TableSet::keep_in_memory() {
    std::string refused = removals_.empty() ? "" : base_name(removals_.front().path);
    for (const auto& [name, t] : tables_)
        if (refused.empty() && !t->temporary && has_pending(*t)) refused = base_name(path_of(db_name(name)));
    if (!refused.empty()) {
        discard_pending();
        return detailed_error(ERR_READ_ONLY,
                              refused + ": the catalogue is read-only" + (why_.empty() ? "" : " (" + why_ + ")"));
    }
    for (auto& [name, t] : tables_) {
        t->main.written(false);
        for (auto& s : t->secs)
            if (s.read()) s.x().written(false);
    }
    return OK;
}

// Reads `t` again from its files in place (handles and record buffers keep
// pointing to it). A cursor stays on the row with its key, or the next one;
// a cursor whose secondary index is gone is closed. Gone when the files are
// no longer a table of the same fields; Failed when they cannot be read.
TableSet::Reload TableSet::reload(TableData& t) {
    std::vector<std::string> places;
    for (const Cursor* c : t.cursors) places.push_back(position_key(t, *c));
    forget_block_fault();  // a place in a block that cannot be read: the first row
    TableData fresh;
    fresh.name = t.name;
    bool there = false;
    if (names_.refresh() != OK || names_.present(db_name(t.name), &there) != OK) return Reload::Failed;
    if (!there) return Reload::Gone;
    const ErrorCode rc = read_table(*this, fresh);
    if (rc == ERR_IO) return Reload::Failed;
    if (rc != OK) return Reload::Gone;
    const auto &was = t.fields(), &now = fresh.fields();
    if (was.size() != now.size()) return Reload::Gone;
    for (size_t i = 0; i < was.size(); ++i)
        if (was[i].name != now[i].name || !same_field(was[i], now[i])) return Reload::Gone;
    fresh.temporary = t.temporary;
    std::vector<Cursor*> cursors = std::move(t.cursors);
    t = std::move(fresh);
    for (size_t i = 0; i < cursors.size(); ++i) {
        Cursor& c = *cursors[i];
        if (c.order != 0 && !t.sec(c.order)) {
            c.closed = true;
            continue;
        }
        const TableFile& f = t.order_file(c.order);
        if (!places[i].empty()) c.cur = f.lower_bound(places[i], places[i].size());
        if (c.cur >= f.size()) c.cur = f.size() == 0 ? 0 : f.size() - 1;
        t.cursors.push_back(&c);
    }
    return Reload::Done;
}

// After a failed commit (its files already rolled back): every table with
// changes goes back to what its files hold, so that no handle sees the
// failed change and no later commit writes it; the parts written of the
// group's change are undone first, and the tables they wrote read again as
// well (an undo that fails breaks the set: the next start undoes them). A
// table whose files are gone (created in the failed change) is dropped and
// its cursors closed; one that cannot be read breaks the set, unless it is
// a work table, which is dropped.
void TableSet::discard_pending() {
    removals_.clear();
    if (log_->change_open() && log_->undo_parts() != OK) broken_ = true;
    for (auto it = tables_.begin(); it != tables_.end();) {
        TableData& t = *it->second;
        const bool in_memory = read_only_ && t.temporary;  // no file holds what it was
        const bool changed = has_pending(t) || spilled_.count(t.name);
        const Reload done = changed && !in_memory ? reload(t) : Reload::Done;
        if (done == Reload::Done) {
            ++it;
            continue;
        }
        if (done == Reload::Failed && !t.temporary) broken_ = true;
        for (Cursor* c : t.cursors) c->closed = true;
        t.cursors.clear();
        it = tables_.erase(it);
    }
    spilled_.clear();
}

}  // namespace tables
