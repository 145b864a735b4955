// NOTES ON THE JOURNAL
//
// A commit of file changes is made atomic and durable in these steps, in
// this order:
//  1. Every file the commit writes that exists is opened for writing, every
//     file it removes for reading, before anything is written: a file that
//     cannot be opened (a read-only one) fails the commit with nothing
//     written and the journal as it was.
//  2. The journal image is made: for each durable file, its old existence
//     and length, the old bytes of every range the commit overwrites or
//     loses (a cut-off tail; a removed file whole), and a checksum of each
//     512-byte piece of the new bytes. A file removed and written anew in
//     one commit has one entry, holding the old file whole.
//  3. The image goes to TOMEKEEP.JNL under a header with checksums and is
//     synced (a new journal file together with its directory entry).
//  4. The data files are written (removals first), then each is synced;
//     then the directory, when a file was created or removed.
//  5. The journal's header is cleared and synced: the commit is done.
//  6. When a step after 3 fails, the commit is rolled back at once from the
//     image in memory and the journal cleared. When that fails too, the
//     caller is told (the engine breaks) and the journal stays valid on disk.
//  7. A start that finds a valid journal (header and body checksums right)
//     knows a commit, or the rollback of one, stopped before step 5. Its
//     files are then anywhere between old and new, piece by piece: each
//     piece holds its old bytes, its new bytes or (past the shorter length)
//     zeros, and each length lies between the old and the new one; a file
//     the commit creates or removes may also be absent, or shorter with
//     zeros anywhere. A table whose files are all in such a state is rolled
//     back. A table with a file in any other state (a backup copied over it)
//     is left as it is; the journal is then set aside as TOMEKEEP.OLD, and
//     the start's notice names the table.
//  8. A rollback writes only what differs from the old bytes: a file the
//     commit never touched (a read-only one) is not opened for writing.
//  9. A journal whose header or body does not check out was never whole: no
//     data file was touched yet. It is removed.
#include "tables/journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "tables/file_names.h"

namespace tables {

namespace {

// The journal file: a header at offset 0 (magic, sequence, body length, body
// checksum, header checksum, 8 bytes each) and the body from kBodyAt. The
// header is valid while a commit is in flight.
constexpr char kMagic[8] = {'T', 'K', 'J', 'R', 'N', 'L', '0', '3'};
constexpr size_t kBodyAt = 512;
// The unit in which a power cut may tear a write.
constexpr uint64_t kPiece = 512;

// Body: the number of files (4 bytes), then for each file its name (length,
// 4 bytes, and bytes), flags (1), old and new length (8 each), the number of
// ranges (4), and each range: offset and length (8 each), what it holds (1),
// then its old bytes and the checksums of its new pieces.
enum : uint8_t { kExisted = 1, kRemoved = 2, kRecreated = 4 };  // flags of a file
enum : uint8_t { kOldBytes = 1, kNewSums = 2 };                  // contents of a range

bool (*g_hook)(CommitStage) = nullptr;

FileSystem& fs() { return file_system(); }

std::string join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// Checksum of a journal body or of a piece of a file. Eight bytes a step.
uint64_t checksum(const uint8_t* p, size_t n, uint64_t seed) {
    // Four lanes of eight bytes, so that the multiplications overlap.
    uint64_t lane[4] = {0x9E3779B97F4A7C15ull ^ n ^ seed, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                        0x27D4EB2F165667C5ull};
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            std::memcpy(&w, p + i + 8 * k, 8);
            lane[k] = (lane[k] ^ w) * 0xff51afd7ed558ccdull;
            lane[k] ^= lane[k] >> 29;
        }
    uint64_t h = lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7);
    for (; i < n; ++i) h = (h ^ p[i]) * 0xc4ceb9fe1a85ec53ull;
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 32);
}

void put(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

void put_at(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint64_t get_at(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

// The pieces of [offset, offset + len): cut at every multiple of kPiece.
template <typename F>
void for_each_piece(uint64_t offset, uint64_t len, F&& f) {
    for (uint64_t at = offset, i = 0; at < offset + len; ++i) {
        const uint64_t end = std::min(offset + len, (at / kPiece + 1) * kPiece);
        f(i, at, end - at);
        at = end;
    }
}

uint64_t pieces_of(uint64_t offset, uint64_t len) {
    uint64_t n = 0;
    for_each_piece(offset, len, [&](uint64_t, uint64_t, uint64_t) { ++n; });
    return n;
}

bool all_zero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// --- the journal's entries, as read back ----------------------------------------

struct Range {
    uint64_t offset = 0, len = 0;
    const uint8_t* old = nullptr;   // len bytes, or none
    const uint8_t* sums = nullptr;  // a checksum a piece, or none
};

struct Entry {
    std::string name;
    uint8_t flags = 0;
    uint64_t old_len = 0, new_len = 0;
    std::vector<Range> ranges;
    bool existed() const { return flags & kExisted; }
};

struct Reader {
    const std::vector<uint8_t>& b;
    size_t pos = kBodyAt;
    bool ok = true;
    uint64_t get(int bytes) {
        if (!ok || pos + size_t(bytes) > b.size()) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(b[pos + i]) << (8 * i);
        pos += size_t(bytes);
        return v;
    }
    const uint8_t* take(uint64_t n) {
        if (!ok || n > b.size() - pos) {
            ok = false;
            return nullptr;
        }
        const uint8_t* p = b.data() + pos;
        pos += size_t(n);
        return p;
    }
};

// The entries of a journal image whose header and body checked out; false
// when they do not parse (or name a file outside the directory).
bool parse(const std::vector<uint8_t>& j, std::vector<Entry>* out) {
    Reader r{j};
    const uint64_t files = r.get(4);
    for (uint64_t n = 0; n < files && r.ok; ++n) {
        Entry e;
        const uint64_t name_len = r.get(4);
        const uint8_t* name = r.take(name_len);
        if (!r.ok) break;
        e.name.assign(reinterpret_cast<const char*>(name), size_t(name_len));
        if (e.name.empty() || e.name.find('/') != std::string::npos || e.name == "." || e.name == "..")
            return false;
        e.flags = uint8_t(r.get(1));
        e.old_len = r.get(8);
        e.new_len = r.get(8);
        const uint64_t ranges = r.get(4);
        for (uint64_t i = 0; i < ranges && r.ok; ++i) {
            Range g;
            g.offset = r.get(8);
            g.len = r.get(8);
            const uint8_t holds = uint8_t(r.get(1));
            if (holds & kOldBytes) g.old = r.take(g.len);
            if (holds & kNewSums) g.sums = r.take(8 * pieces_of(g.offset, g.len));
            e.ranges.push_back(g);
        }
        out->push_back(std::move(e));
    }
    return r.ok && r.pos == j.size();
}

// --- making the journal ----------------------------------------------------------

// A file of a commit, opened before anything is written (step 1).
struct Target {
    const FileChange* change = nullptr;
    std::unique_ptr<File> file;  // none: a file to create, or one to remove that is not there
    bool existed = false;
    uint64_t old_len = 0;
    bool recreated = false;  // removed and written anew in the same commit
};

ErrorCode prepare(const FileChange& c, bool recreated, Target* t) {
    t->change = &c;
    t->recreated = recreated;
    const Access access = c.remove || recreated ? Access::Read : Access::ReadWrite;
    const SysError e = fs().open(c.path, access, &t->file);
    if (e == ENOENT) return OK;
    if (e) return file_error(c.path, e);
    t->existed = true;
    if (SysError s = t->file->size(&t->old_len)) return file_error(c.path, s);
    return OK;
}

// Appends a range with `old` bytes of the file (when asked) and the
// checksums of the new bytes at `fresh` (when given).
ErrorCode put_range(std::vector<uint8_t>& j, const Target& t, uint64_t offset, uint64_t len, bool old,
                    const uint8_t* fresh) {
    if (len == 0) return OK;
    put(j, offset, 8);
    put(j, len, 8);
    put(j, (old ? kOldBytes : 0) | (fresh ? kNewSums : 0), 1);
    if (old) {
        const size_t at = j.size();
        j.resize(at + size_t(len));
        if (SysError e = read_exactly(*t.file, offset, j.data() + at, size_t(len)))
            return file_error(t.change->path, e);
    }
    if (fresh)
        for_each_piece(offset, len, [&](uint64_t, uint64_t at, uint64_t n) {
            put(j, checksum(fresh + (at - offset), size_t(n), 0), 8);
        });
    return OK;
}

// The entry of one durable file (step 2).
ErrorCode put_entry(std::vector<uint8_t>& j, const Target& t) {
    const FileChange& c = *t.change;
    const uint64_t old_len = t.existed ? t.old_len : 0;
    const uint64_t new_len = c.remove ? 0 : c.new_length;
    const std::string name = base_name(c.path);
    put(j, name.size(), 4);
    j.insert(j.end(), name.begin(), name.end());
    put(j, (t.existed ? kExisted : 0) | (c.remove ? kRemoved : 0) | (t.recreated ? kRecreated : 0), 1);
    put(j, old_len, 8);
    put(j, new_len, 8);
    const size_t count_at = j.size();
    put(j, 0, 4);
    uint32_t ranges = 0;
    auto range = [&](uint64_t offset, uint64_t len, bool old, const uint8_t* fresh) {
        ranges += len > 0;
        return put_range(j, t, offset, len, old, fresh);
    };
    ErrorCode rc = OK;
    if (c.remove) rc = range(0, old_len, true, nullptr);
    // Old bytes the commit does not overwrite but loses: the cut-off tail
    // of a file it keeps, everything between the regions of one it removes
    // and writes anew.
    std::vector<std::pair<uint64_t, uint64_t>> lost;
    if (!c.remove && t.recreated) {
        std::vector<std::pair<uint64_t, uint64_t>> written;
        for (const Region& g : c.regions) written.push_back({g.offset, g.offset + g.bytes.size()});
        std::sort(written.begin(), written.end());
        uint64_t at = 0;
        for (const auto& [from, to] : written) {
            if (from > at) lost.push_back({at, std::min(from, old_len)});
            at = std::max(at, to);
        }
        lost.push_back({at, old_len});
    } else if (!c.remove) {
        lost.push_back({new_len, old_len});
    }
    if (!c.remove)
        for (const Region& g : c.regions) {
            const uint64_t end = g.offset + g.bytes.size();
            // Split at the old length: old bytes exist only below it.
            const uint64_t mid = std::clamp(old_len, g.offset, end);
            if (rc == OK) rc = range(g.offset, mid - g.offset, true, g.bytes.data());
            if (rc == OK) rc = range(mid, end - mid, false, g.bytes.data() + (mid - g.offset));
        }
    for (const auto& [from, to] : lost)
        if (rc == OK && from < to) rc = range(from, to - from, true, nullptr);
    for (int i = 0; i < 4; ++i) j[count_at + size_t(i)] = uint8_t(ranges >> (8 * i));
    return rc;
}

// Fills in the header of a journal image whose body starts at kBodyAt.
void seal(std::vector<uint8_t>& j, uint64_t sequence) {
    const uint64_t body = j.size() - kBodyAt;
    std::memcpy(j.data(), kMagic, 8);
    put_at(j.data() + 8, sequence);
    put_at(j.data() + 16, body);
    put_at(j.data() + 24, checksum(j.data() + kBodyAt, body, sequence));
    put_at(j.data() + 32, checksum(j.data(), 32, 0));
}

// Writes the journal image and makes it durable (step 3). The journal file
// stays between commits; a new one is synced with its directory entry.
ErrorCode write_journal(const std::string& dir, const std::string& path, const std::vector<uint8_t>& j) {
    std::unique_ptr<File> f;
    SysError e = fs().open(path, Access::ReadWrite, &f);
    const bool created = e == ENOENT;
    if (created) e = fs().open(path, Access::Create, &f);
    if (e) return file_error(path, e);
    uint64_t size = 0;
    if ((e = f->size(&size)) || (e = f->write(0, j.data(), j.size())) || (e = f->sync(created || j.size() > size)))
        return file_error(path, e);
    if (created && (e = fs().sync_directory(dir))) return file_error(dir, e);
    return OK;
}

// Marks the journal's commit done: its header no longer valid (step 5).
ErrorCode clear_journal(const std::string& path) {
    std::unique_ptr<File> f;
    const uint8_t zero[8] = {};
    SysError e = fs().open(path, Access::ReadWrite, &f);
    if (!e) e = f->write(0, zero, sizeof zero);
    if (!e) e = f->sync(false);
    return e ? file_error(path, e) : OK;
}

// Step 4: removals first and in order, then every write, each file's
// writeback started before the first sync (the device flushes one at a time
// anyway; syncs side by side in threads measured slower), then the syncs.
ErrorCode apply_all(const std::string& dir, std::vector<Target>& targets, bool entries_change) {
    for (Target& t : targets) {
        if (!t.change->remove) continue;
        t.file.reset();
        const SysError e = fs().remove(t.change->path);
        if (e && e != ENOENT) return file_error(t.change->path, e);
    }
    for (Target& t : targets) {
        const FileChange& c = *t.change;
        if (c.remove) continue;
        if (t.recreated) t.file.reset();
        SysError e = t.file ? 0 : fs().open(c.path, Access::Create, &t.file);
        for (size_t i = 0; !e && i < c.regions.size(); ++i)
            e = t.file->write(c.regions[i].offset, c.regions[i].bytes.data(), c.regions[i].bytes.size());
        uint64_t size = 0;
        if (!e) e = t.file->size(&size);
        if (!e && size != c.new_length) e = t.file->truncate(c.new_length);
        if (e) return file_error(c.path, e);
        if (c.durable) t.file->start_writeback();
    }
    for (Target& t : targets) {
        const FileChange& c = *t.change;
        if (c.remove || !c.durable) continue;
        if (SysError e = t.file->sync(!t.existed || t.recreated || t.old_len != c.new_length))
            return file_error(c.path, e);
    }
    // A file created or removed must keep its directory entry once the
    // journal no longer can undo it.
    if (entries_change)
        if (SysError e = fs().sync_directory(dir)) return file_error(dir, e);
    return OK;
}

// --- checking and rolling back ------------------------------------------------------

// What a file holds now, for the ranges of its entry.
struct Current {
    bool present = false;
    uint64_t len = 0;
    std::unique_ptr<File> file;
};

ErrorCode look_at(const std::string& path, Current* out) {
    const SysError e = fs().open(path, Access::Read, &out->file);
    if (e == ENOENT) return OK;
    if (e) return file_error(path, e);
    out->present = true;
    if (SysError s = out->file->size(&out->len)) return file_error(path, s);
    return OK;
}

// The bytes of [offset, offset + len) that the file holds (fewer past its end).
ErrorCode read_current(const std::string& path, Current& cur, uint64_t offset, uint64_t len,
                       std::vector<uint8_t>* out) {
    if (!cur.present || offset >= cur.len) {
        out->clear();
        return OK;
    }
    return read_into(*cur.file, path, offset, std::min(len, cur.len - offset), out);
}

// Whether each piece the file holds of the ranges is old, new or, from
// `zeros_from` on, zeros (step 7).
ErrorCode pieces_fit(const std::string& path, const Entry& e, Current& cur, uint64_t zeros_from, bool* fits) {
    *fits = true;
    std::vector<uint8_t> now;
    for (const Range& g : e.ranges) {
        if (!*fits) break;
        if (ErrorCode rc = read_current(path, cur, g.offset, g.len, &now)) return rc;
        for_each_piece(g.offset, g.len, [&](uint64_t i, uint64_t at, uint64_t n) {
            const uint64_t from = at - g.offset;
            if (!*fits || from >= now.size()) return;
            const uint8_t* p = now.data() + from;
            const size_t have = size_t(std::min<uint64_t>(n, now.size() - from));
            const bool old = g.old && std::memcmp(p, g.old + from, have) == 0;
            const bool fresh = g.sums && (have < n || checksum(p, have, 0) == get_at(g.sums + 8 * i));
            const bool zero = at >= zeros_from && all_zero(p, have);
            *fits = old || fresh || zero;
        });
    }
    return OK;
}

// Whether the file is in a state its commit, or a rollback of it, could
// have left (step 7). A file the commit kept has its length between the old
// and the new one, zeros only past the shorter. One it removed, created or
// removed and wrote anew may also be absent, or shorter, with zeros
// anywhere: the file of a name being made anew.
ErrorCode belongs(const std::string& dir, const Entry& e, bool* fits) {
    const std::string path = join(dir, e.name);
    Current cur;
    if (ErrorCode rc = look_at(path, &cur)) return rc;
    const bool kept = e.existed() && !(e.flags & (kRemoved | kRecreated));
    if (!cur.present) {
        *fits = !kept;
        return OK;
    }
    const uint64_t new_len = e.flags & kRemoved ? 0 : e.new_len;
    const uint64_t lo = kept ? std::min(e.old_len, new_len) : 0, hi = std::max(e.old_len, new_len);
    *fits = cur.len >= lo && cur.len <= hi;
    return *fits ? pieces_fit(path, e, cur, lo, fits) : OK;
}

// Puts one file back as it was before its commit, writing only what differs
// (step 8). `entry_changed` is set when it creates or removes the file.
ErrorCode put_back(const std::string& dir, const Entry& e, bool* entry_changed) {
    const std::string path = join(dir, e.name);
    Current cur;
    if (ErrorCode rc = look_at(path, &cur)) return rc;
    if (!e.existed()) {
        if (!cur.present) return OK;
        cur.file.reset();
        *entry_changed = true;
        const SysError s = fs().remove(path);
        return s && s != ENOENT ? file_error(path, s) : OK;
    }
    std::vector<const Range*> differ;
    std::vector<uint8_t> now;
    for (const Range& g : e.ranges) {
        if (!g.old) continue;
        if (ErrorCode rc = read_current(path, cur, g.offset, g.len, &now)) return rc;
        if (now.size() != g.len || std::memcmp(now.data(), g.old, now.size()) != 0) differ.push_back(&g);
    }
    if (cur.present && differ.empty() && cur.len == e.old_len) return OK;
    *entry_changed = *entry_changed || !cur.present;
    cur.file.reset();
    std::unique_ptr<File> f;
    SysError s = fs().open(path, Access::Create, &f);
    for (size_t i = 0; !s && i < differ.size(); ++i) s = f->write(differ[i]->offset, differ[i]->old, size_t(differ[i]->len));
    if (!s) s = f->truncate(e.old_len);
    if (!s) s = f->sync(true);
    return s ? file_error(path, s) : OK;
}

// The table a file belongs to: its name up to the first dot, in upper case
// (bookhdr.db and BOOKHDR.PX are files of one table).
std::string table_of(const std::string& file) { return upper(file.substr(0, file.find('.'))); }

ErrorCode put_back_all(const std::string& dir, const std::vector<Entry>& entries,
                       const std::vector<std::string>& left_alone) {
    bool entries_changed = false;
    for (const Entry& e : entries) {
        if (std::count(left_alone.begin(), left_alone.end(), table_of(e.name))) continue;
        if (ErrorCode rc = put_back(dir, e, &entries_changed)) return rc;
    }
    if (entries_changed)
        if (SysError s = fs().sync_directory(dir)) return file_error(dir, s);
    return OK;
}

// A journal file as found: absent, not valid (step 9), or valid with its image.
enum class Found { Absent, Invalid, Valid };

ErrorCode read_journal(const std::string& path, std::vector<uint8_t>* j, Found* found) {
    *found = Found::Absent;
    std::unique_ptr<File> f;
    SysError e = fs().open(path, Access::Read, &f);
    if (e == ENOENT) return OK;
    if (e) return file_error(path, e);
    *found = Found::Invalid;
    uint64_t size = 0;
    if ((e = f->size(&size))) return file_error(path, e);
    if (size < kBodyAt) return OK;
    j->assign(kBodyAt, 0);
    if ((e = read_exactly(*f, 0, j->data(), kBodyAt))) return file_error(path, e);
    if (std::memcmp(j->data(), kMagic, 8) != 0 || get_at(j->data() + 32) != checksum(j->data(), 32, 0)) return OK;
    const uint64_t body = get_at(j->data() + 16);
    if (body > size - kBodyAt) return OK;
    std::vector<uint8_t> b;
    if (ErrorCode rc = read_into(*f, path, kBodyAt, body, &b)) return rc;
    j->insert(j->end(), b.begin(), b.end());
    if (get_at(j->data() + 24) == checksum(j->data() + kBodyAt, size_t(body), get_at(j->data() + 8)))
        *found = Found::Valid;
    return OK;
}

}  // namespace

void set_commit_hook(bool (*hook)(CommitStage)) { g_hook = hook; }

ErrorCode commit_file_changes(const std::string& dir, const std::vector<FileChange>& changes,
                              bool* rollback_failed) {
    *rollback_failed = false;
    if (changes.empty()) return OK;
    std::vector<Target> targets(changes.size());
    std::vector<bool> journaled(changes.size(), false);
    bool any_durable = false, entries_change = false;
    for (size_t i = 0; i < changes.size(); ++i) {
        const FileChange& c = changes[i];
        bool recreated = false;
        for (size_t k = 0; k < i; ++k) {
            if (!changes[k].remove || changes[k].path != c.path || c.remove) continue;
            // The file written anew carries the old file whole in its own
            // entry: the removal's entry would contradict it.
            recreated = true;
            journaled[k] = false;
        }
        if (ErrorCode rc = prepare(c, recreated, &targets[i])) return rc;
        journaled[i] = c.durable;
        any_durable = any_durable || c.durable;
        entries_change = entries_change || (c.remove ? targets[i].existed : !targets[i].existed);
    }
    if (!any_durable) return apply_all(dir, targets, false);
    std::vector<uint8_t> j(kBodyAt, 0);
    size_t bytes = kBodyAt + 64;
    for (const auto& c : changes)
        for (const auto& r : c.regions) bytes += r.bytes.size() + r.bytes.size() / 32 + 64;
    j.reserve(bytes);
    put(j, 0, 4);
    uint32_t entries = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (!journaled[i]) continue;
        if (ErrorCode rc = put_entry(j, targets[i])) return rc;
        ++entries;
    }
    for (int i = 0; i < 4; ++i) j[kBodyAt + size_t(i)] = uint8_t(entries >> (8 * i));
    // Sequence numbers differ between runs too: a body left from an older
    // commit never passes for the body of a newer header.
    static std::atomic<uint64_t> sequence{uint64_t(std::chrono::system_clock::now().time_since_epoch().count())};
    seal(j, ++sequence);
    const std::string journal = join(dir, kJournalName);
    ErrorCode rc = write_journal(dir, journal, j);
    if (rc != OK) return rc;
    if (g_hook && !g_hook(CommitStage::JournalSynced)) rc = ERR_IO;
    if (rc == OK) rc = apply_all(dir, targets, entries_change);
    if (rc == OK && g_hook && !g_hook(CommitStage::DataWritten)) rc = ERR_IO;
    if (rc == OK) rc = clear_journal(journal);
    if (rc == OK) return OK;
    targets.clear();
    // Step 6: undone from the image in memory. The error the caller gets is
    // the one that failed the commit.
    const std::string detail = current_error_detail();
    std::vector<Entry> parsed;
    *rollback_failed = !parse(j, &parsed) || put_back_all(dir, parsed, {}) != OK || clear_journal(journal) != OK;
    if (!*rollback_failed) detailed_error(rc, detail);
    return rc;
}

ErrorCode recover_journal(const std::string& dir, std::string* notice) {
    const std::string journal = join(dir, kJournalName);
    std::vector<uint8_t> j;
    Found found = Found::Absent;
    if (ErrorCode rc = read_journal(journal, &j, &found)) return rc;
    if (found == Found::Absent) return OK;
    std::vector<std::string> left_alone;  // tables whose files are not the journal's
    if (found == Found::Valid) {
        std::vector<Entry> entries;
        if (!parse(j, &entries)) left_alone.push_back(kJournalName);
        for (const Entry& e : entries) {
            bool fits = true;
            if (ErrorCode rc = belongs(dir, e, &fits)) return rc;
            const std::string table = table_of(e.name);
            if (!fits && !std::count(left_alone.begin(), left_alone.end(), table)) left_alone.push_back(table);
        }
        if (left_alone.empty() || left_alone.front() != kJournalName)
            if (ErrorCode rc = put_back_all(dir, entries, left_alone)) return rc;
    }
    const std::string old = join(dir, kOldJournalName);
    const SysError e = left_alone.empty() ? fs().remove(journal) : fs().rename(journal, old);
    if (e) return file_error(journal, e);
    if (SysError s = fs().sync_directory(dir)) return file_error(dir, s);
    if (!left_alone.empty() && notice) {
        std::string names;
        for (const std::string& t : left_alone) names += (names.empty() ? "" : ", ") + t;
        *notice = names + ": changed since the crash, not rolled back (see " + kOldJournalName + ")";
    }
    return OK;
}

ErrorCode lock_directory(const std::string& dir, std::unique_ptr<File>* lock) {
    const std::string path = join(dir, kLockName);
    const SysError e = fs().open(path, Access::Create, lock);
    if (e == ENOENT) return ERR_DIRECTORY_NOT_FOUND;
    if (e) return file_error(path, e);
    const SysError l = (*lock)->lock();
    if (l == 0) return OK;
    lock->reset();
    return l == EACCES || l == EAGAIN ? ERR_DIRECTORY_IN_USE : file_error(path, l);
}

}  // namespace tables
