// NOTES ON THE REPLAY
//
// The start after a crash finds the log of redo_log.cpp and brings every
// data file it names up to its last whole record, in these steps:
//  1. The log is read whole. A log whose header does not check out holds no
//     record that ever reached a data file (a new log's header is synced
//     with its first record, a log's new header only after a checkpoint
//     synced the files): it is removed. The valid journal of the engine's
//     older version (which rolled changes back) refuses the start instead.
//  2. Records are taken in order while each checks out: its header under
//     the log's salt and the next sequence number, then its body's
//     checksum. The first that does not ends the log: a crash cut it short,
//     and no byte of it reached a data file (step 7 of redo_log.cpp).
//  3. Each file the records name must be in a state they explain: every
//     segment of their ranges (the ranges cut at each other's ends and at
//     every piece, so that no two segments overlap) holds the old bytes of
//     the first record that touches it, the new bytes of a record that
//     touches it, or zeros where it lies past the shortest length the file
//     had; the bytes around them are as each record's checks say they were
//     before it (where no record before it changed any of them); its length
//     lies within the lengths it had, and it may be absent only where a
//     record created or removed it. A table with a file in any other state
//     (a backup copied over it after the crash) is left alone.
//  4. A record that touches a table left alone is dropped, and with it
//     every later record that touches a table of a dropped one: their files
//     go back to what they held before the first record dropped. A change
//     in parts (step 10 of redo_log.cpp) is dropped whole when any of its
//     records is, and so are parts that no end follows (a crash cut the
//     change short). Every other record is replayed, in order.
//  5. Only what differs from what a file must hold is written (a file that
//     needs nothing is not opened for writing); every file written is
//     synced, then the directory; only then is the log removed, or, when a
//     table was left alone, set aside as TOMEKEEP.OLD with the start's
//     notice naming the tables. A start cut short anywhere in this leaves
//     each file in one of the states of 3, and the next start does it all
//     again.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "tables/file_names.h"
#include "tables/log_record.h"
#include "tables/redo_log.h"

namespace tables {

namespace lf = log_format;

namespace {

FileSystem& fs() { return file_system(); }

std::string join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// The table a file belongs to: its name up to the first dot, in upper case
// (bookhdr.db and BOOKHDR.PX are files of one table).
std::string table_of(const std::string& file) { return upper(file.substr(0, file.find('.'))); }

bool all_zero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Bytes a piece may hold: `count` bytes at `bytes`, zeros after them.
struct Option {
    const uint8_t* bytes;
    uint64_t count;
};

// What the records say of one segment of a file.
struct Piece {
    uint64_t length = 0;
    size_t first_touch = 0;       // the first record's entry that touches it
    Option old{nullptr, 0};       // what it held before them (as far as it was in the file)
    std::vector<Option> options;  // step 3
    Option target{nullptr, 0};    // what the replay gives it (step 4)
    bool has_target = false;
};

// A record's entry for a file, with the record's place in the log.
struct Touch {
    size_t record;
    const lf::FileEntry* entry;
};

// One file named by the records.
struct LoggedFile {
    std::string name;
    std::vector<Touch> touches;
    std::set<uint64_t> cuts;  // where a range of any record starts or ends
    std::map<uint64_t, Piece> pieces;
    // What the replay makes of it.
    bool present = false;
    uint64_t length = 0;
};

// Steps 1 and 2: the log's whole records, and the bytes they point into.
ErrorCode read_records(const std::string& path, std::vector<uint8_t>* log, bool* found,
                       std::vector<std::vector<lf::FileEntry>>* records, std::vector<bool>* parts, bool* parsed) {
    *found = false;
    *parsed = true;
    std::unique_ptr<File> f;
    SysError e = fs().open(path, Access::Read, &f);
    if (e == ENOENT) return OK;
    if (e) return file_error(path, e);
    *found = true;
    uint64_t size = 0;
    if ((e = f->size(&size))) return file_error(path, e);
    if (ErrorCode rc = read_into(*f, path, 0, size, log)) return rc;
    // The rollback journal of the engine before this one, left valid by a
    // crash: its commit is half written, and only that engine can undo it.
    if (log->size() >= 8 && std::memcmp(log->data(), "TKJRNL", 6) == 0)
        return detailed_error(ERR_IO, std::string(kRedoLogName) +
                                          ": a journal of an older version, left by a crash; start that version "
                                          "once to roll it back");
    lf::LogHeader h;
    if (!lf::get_header(log->data(), log->size(), &h)) return OK;
    uint64_t at = lf::kFirstRecord, sequence = h.first_sequence;
    while (at < log->size()) {
        const uint8_t* p = log->data() + at;
        const uint64_t length = lf::record_length(p, size_t(log->size() - at), h.salt, sequence);
        if (length == 0 || length > log->size() - at || !lf::record_valid(p, length)) break;
        std::vector<lf::FileEntry> entries;
        if (!lf::parse_record(p, length, &entries)) {
            *parsed = false;
            return OK;
        }
        records->push_back(std::move(entries));
        parts->push_back(lf::record_is_part(p));
        at += (length + lf::kPiece - 1) / lf::kPiece * lf::kPiece;
        ++sequence;
    }
    return OK;
}

// The segments of a range: cut at every piece and at every start and end
// of a range of the file.
template <typename F>
void for_each_segment(const LoggedFile& file, const lf::Range& r, F&& f) {
    lf::for_each_piece(r.offset, r.length, [&](uint64_t at, uint64_t n) {
        const uint64_t end = at + n;
        auto cut = file.cuts.upper_bound(at);
        while (at < end) {
            const uint64_t next = cut != file.cuts.end() && *cut < end ? *cut++ : end;
            f(at, next - at);
            at = next;
        }
    });
}

// The segments of every range of the file, with the bytes each may hold.
void gather_pieces(LoggedFile& file) {
    for (const Touch& t : file.touches)
        for (const lf::Range& r : t.entry->ranges) {
            file.cuts.insert(r.offset);
            file.cuts.insert(r.offset + r.length);
        }
    for (size_t k = 0; k < file.touches.size(); ++k)
        for (const lf::Range& r : file.touches[k].entry->ranges)
            for_each_segment(file, r, [&](uint64_t at, uint64_t n) {
                auto [it, first] = file.pieces.try_emplace(at);
                Piece& p = it->second;
                p.length = std::max(p.length, n);
                const uint64_t from = at - r.offset;
                if (first) {
                    p.first_touch = k;
                    if (r.old_count > from) p.old = {r.old_bytes + from, std::min(n, r.old_count - from)};
                    if (p.old.bytes) p.options.push_back(p.old);
                }
                if (r.new_bytes) p.options.push_back({r.new_bytes + from, n});
            });
}

// The checks of the file's records that no record before them bears on:
// the bytes they cover, with each segment in them as it was before the
// records (the rest as the file holds them), must give their sums.
ErrorCode checks_hold(const std::string& path, File& f, uint64_t length, const LoggedFile& file, bool* fits) {
    std::vector<uint8_t> bytes;
    for (size_t k = 0; *fits && k < file.touches.size(); ++k)
        for (const lf::Check& c : file.touches[k].entry->checks) {
            auto from = file.pieces.upper_bound(c.offset);
            if (from != file.pieces.begin()) --from;
            bool earlier = false;
            for (auto it = from; it != file.pieces.end() && it->first < c.offset + c.length; ++it)
                earlier = earlier || (it->first + it->second.length > c.offset && it->second.first_touch < k);
            if (earlier) continue;
            bytes.assign(size_t(c.length), 0);
            const size_t have = c.offset < length ? size_t(std::min(c.length, length - c.offset)) : 0;
            if (have)
                if (SysError s = read_exactly(f, c.offset, bytes.data(), have)) return file_error(path, s);
            for (auto it = from; it != file.pieces.end() && it->first < c.offset + c.length; ++it) {
                const Piece& p = it->second;
                for (uint64_t i = 0; i < p.old.count; ++i)
                    if (it->first + i >= c.offset && it->first + i < c.offset + c.length)
                        bytes[size_t(it->first + i - c.offset)] = p.old.bytes[i];
            }
            if (lf::check_sum(bytes.data(), bytes.size()) != c.sum) *fits = false;
            if (!*fits) break;
        }
    return OK;
}

// Step 3 for one file.
ErrorCode explained(const std::string& dir, const LoggedFile& file, bool* fits) {
    const lf::FileEntry& first = *file.touches.front().entry;
    bool maybe_absent = !first.existed();
    uint64_t lo = first.existed() ? first.old_length : 0, hi = lo;
    for (const Touch& t : file.touches) {
        const uint64_t length = t.entry->removed() ? 0 : t.entry->new_length;
        maybe_absent = maybe_absent || t.entry->removed();
        lo = std::min(lo, length);
        hi = std::max(hi, length);
    }
    if (maybe_absent) lo = 0;
    const std::string path = join(dir, file.name);
    std::unique_ptr<File> f;
    const SysError e = fs().open(path, Access::Read, &f);
    if (e == ENOENT) {
        *fits = maybe_absent;
        return OK;
    }
    if (e) return file_error(path, e);
    uint64_t length = 0;
    if (SysError s = f->size(&length)) return file_error(path, s);
    *fits = length >= lo && length <= hi;
    std::vector<uint8_t> now;
    for (auto it = file.pieces.begin(); *fits && it != file.pieces.end(); ++it) {
        const uint64_t at = it->first;
        if (at >= length) break;
        const size_t have = size_t(std::min(it->second.length, length - at));
        now.resize(have);
        if (SysError s = read_exactly(*f, at, now.data(), have)) return file_error(path, s);
        bool ok = at >= lo && all_zero(now.data(), have);
        for (const Option& o : it->second.options) {
            if (ok) break;
            const size_t count = size_t(std::min<uint64_t>(o.count, have));
            ok = std::memcmp(now.data(), o.bytes, count) == 0 && all_zero(now.data() + count, have - count);
        }
        *fits = ok;
    }
    return *fits ? checks_hold(path, *f, length, file, fits) : OK;
}

// Step 4 for one file: what it holds after the records replayed, and the
// bytes of each piece.
void plan(LoggedFile& file, const std::vector<bool>& applied) {
    bool dropped_before = false;
    for (const Touch& t : file.touches) {
        const lf::FileEntry& e = *t.entry;
        if (applied[t.record]) {
            file.present = !e.removed();
            file.length = e.new_length;
            for (const lf::Range& r : e.ranges)
                if (r.new_bytes)
                    for_each_segment(file, r, [&](uint64_t at, uint64_t n) {
                        Piece& p = file.pieces[at];
                        p.target = {r.new_bytes + (at - r.offset), n};
                        p.has_target = true;
                    });
            continue;
        }
        if (!dropped_before) {
            file.present = e.existed();
            file.length = e.old_length;
            dropped_before = true;
        }
        for (const lf::Range& r : e.ranges)
            for_each_segment(file, r, [&](uint64_t at, uint64_t n) {
                Piece& p = file.pieces[at];
                const uint64_t from = at - r.offset;
                if (p.has_target || r.old_count <= from) return;
                p.target = {r.old_bytes + from, std::min(n, r.old_count - from)};
                p.has_target = true;
            });
    }
}

// Step 5 for one file: writes what differs, and syncs it.
ErrorCode bring_up(const std::string& dir, const LoggedFile& file, bool* entry_changed) {
    const std::string path = join(dir, file.name);
    std::unique_ptr<File> f;
    SysError e = fs().open(path, Access::Read, &f);
    if (e && e != ENOENT) return file_error(path, e);
    if (!file.present) {
        if (e == ENOENT) return OK;
        f.reset();
        *entry_changed = true;
        e = fs().remove(path);
        return e && e != ENOENT ? file_error(path, e) : OK;
    }
    uint64_t length = 0;
    if (f)
        if ((e = f->size(&length))) return file_error(path, e);
    std::vector<std::pair<uint64_t, Option>> differ;
    std::vector<uint8_t> now;
    for (const auto& [at, p] : file.pieces) {
        if (!p.has_target || at >= file.length) continue;
        const size_t want = size_t(std::min(p.target.count, file.length - at));
        const size_t have = f && at < length ? size_t(std::min<uint64_t>(want, length - at)) : 0;
        now.resize(have);
        if (have)
            if ((e = read_exactly(*f, at, now.data(), have))) return file_error(path, e);
        if (have < want || std::memcmp(now.data(), p.target.bytes, want) != 0)
            differ.push_back({at, {p.target.bytes, want}});
    }
    if (f && differ.empty() && length == file.length) return OK;
    const bool existed = f != nullptr;
    *entry_changed = *entry_changed || !existed;
    f.reset();
    std::unique_ptr<File> w;
    e = fs().open(path, existed ? Access::ReadWrite : Access::Create, &w);
    for (size_t i = 0; !e && i < differ.size(); ++i)
        e = w->write(differ[i].first, differ[i].second.bytes, size_t(differ[i].second.count));
    if (!e) e = w->truncate(file.length);
    if (!e) e = w->sync(true);
    return e ? file_error(path, e) : OK;
}

}  // namespace

ErrorCode recover_log(const std::string& dir, std::string* notice, bool read_only, Recovery* what) {
    const std::string path = join(dir, kRedoLogName);
    std::vector<uint8_t> log;
    std::vector<std::vector<lf::FileEntry>> records;
    std::vector<bool> parts;
    bool found = false, parsed = true;
    if (ErrorCode rc = read_records(path, &log, &found, &records, &parts, &parsed)) return rc;
    if (!found) return OK;
    // A change in parts counts once, by its end; parts with no end, which
    // the replay undoes, not at all.
    if (what) what->records = size_t(std::count(parts.begin(), parts.end(), false));
    if (read_only) {
        if (records.empty() && parsed) return OK;
        return detailed_error(ERR_READ_ONLY, std::string(kRedoLogName) +
                                                 ": changes a crash left that a read-only catalogue cannot take; "
                                                 "copy the catalogue where it can be written and start there");
    }
    std::set<std::string> left_alone;  // tables whose files the records do not explain
    if (!parsed) left_alone.insert(kRedoLogName);
    std::map<std::string, LoggedFile> files;
    for (size_t i = 0; parsed && i < records.size(); ++i)
        for (const lf::FileEntry& e : records[i]) {
            LoggedFile& f = files[e.name];
            f.name = e.name;
            f.touches.push_back({i, &e});
        }
    for (auto& [name, f] : files) {
        gather_pieces(f);
        if (left_alone.count(table_of(name))) continue;
        bool fits = true;
        if (ErrorCode rc = explained(dir, f, &fits)) return rc;
        if (!fits) left_alone.insert(table_of(name));
    }
    // Step 4: the records to replay, a change at a time (its parts and its
    // end, or one record).
    std::vector<bool> applied(records.size(), true);
    std::set<std::string> dropped_tables = left_alone;
    for (size_t first = 0, end = 0; first < records.size(); first = end + 1) {
        end = first;
        while (end < records.size() && parts[end]) ++end;
        bool dropped = end == records.size();  // parts with no end
        if (dropped) --end;
        for (size_t i = first; i <= end; ++i)
            for (const lf::FileEntry& e : records[i]) dropped = dropped || dropped_tables.count(table_of(e.name));
        if (!dropped) continue;
        for (size_t i = first; i <= end; ++i) {
            applied[i] = false;
            for (const lf::FileEntry& e : records[i]) dropped_tables.insert(table_of(e.name));
        }
    }
    bool entries_changed = false;
    if (parsed)
        for (auto& [name, f] : files) {
            if (left_alone.count(table_of(name))) continue;
            plan(f, applied);
            if (ErrorCode rc = bring_up(dir, f, &entries_changed)) return rc;
        }
    if (entries_changed)
        if (SysError s = fs().sync_directory(dir)) return file_error(dir, s);
    if (!left_alone.empty()) {
        // The log set aside takes the place of an earlier one, never of
        // anything else that bears the name.
        FileStatus st;
        const SysError seen = fs().status(join(dir, kOldRedoLogName), &st);
        if (st.link || (seen == 0 && !st.regular))
            return detailed_error(ERR_IO, std::string(kOldRedoLogName) +
                                              ": not a file of this engine; move it away to set the log aside");
    }
    const SysError e = left_alone.empty() ? fs().remove(path) : fs().rename(path, join(dir, kOldRedoLogName));
    if (e) return file_error(path, e);
    if (SysError s = fs().sync_directory(dir)) return file_error(dir, s);
    std::string names;
    for (const std::string& t : left_alone) names += (names.empty() ? "" : ", ") + t;
    if (what) what->left_alone = names;
    if (!left_alone.empty() && notice)
        *notice = names + ": changed since the crash, not rolled back (see " + kOldRedoLogName + ")";
    return OK;
}

}  // namespace tables
