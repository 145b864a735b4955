#include "tables/journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tables {

namespace {

// The journal file: a header at offset 0 (magic, sequence, body length, body
// checksum, header checksum, 8 bytes each) and, from kBodyAt, the old state
// of the files a commit changes. The header is valid while a commit is in
// flight; its magic is cleared when the commit is done.
constexpr char kMagic[8] = {'T', 'K', 'J', 'R', 'N', 'L', '0', '2'};
constexpr size_t kBodyAt = 512;

bool (*g_hook)(CommitStage) = nullptr;

FileSystem& fs() { return file_system(); }

// fsync when the file's length changed (its size must reach the disk too),
// else fdatasync.
bool sync_file(File& f, bool length_changed) { return f.sync(length_changed) == 0; }

bool sync_directory(const std::string& dir) { return fs().sync_directory(dir) == 0; }

std::string join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// Checksum of a journal: tells a complete journal from a torn one. Eight
// bytes a step.
uint64_t checksum(const uint8_t* p, size_t n, uint64_t seed) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n ^ seed;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 32);
}

void put(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

struct Reader {
    const std::vector<uint8_t>& b;
    size_t pos = 0;
    bool ok = true;
    uint64_t get(int bytes) {
        if (pos + size_t(bytes) > b.size()) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(b[pos + i]) << (8 * i);
        pos += size_t(bytes);
        return v;
    }
    const uint8_t* take(uint64_t n) {
        if (n > b.size() - pos) {
            ok = false;
            return nullptr;
        }
        const uint8_t* p = b.data() + pos;
        pos += size_t(n);
        return p;
    }
};

// Old state of one file: what rolling back must restore, appended to `j`.
// `entry_changes` is set when the change creates or removes the file.
ErrorCode save_old_state(const FileChange& c, std::vector<uint8_t>& j, bool* entry_changes) {
    FileStatus st;
    const bool existed = fs().status(c.path, &st) == 0;
    if (c.remove ? existed : !existed) *entry_changes = true;
    const uint64_t old_len = existed ? st.size : 0;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;  // [from, to) within the old file
    auto save = [&](uint64_t from, uint64_t to) {
        to = std::min(to, old_len);
        if (from < to) ranges.push_back({from, to});
    };
    if (existed) {
        if (c.remove) {
            save(0, old_len);
        } else {
            for (const auto& r : c.regions) save(r.offset, r.offset + r.bytes.size());
            if (c.new_length < old_len) save(c.new_length, old_len);
        }
    }
    const std::string name = base_name(c.path);
    put(j, name.size(), 4);
    j.insert(j.end(), name.begin(), name.end());
    put(j, existed ? 1 : 0, 1);
    put(j, old_len, 8);
    put(j, ranges.size(), 4);
    if (ranges.empty()) return OK;
    std::unique_ptr<File> f;
    if (fs().open(c.path, Access::Read, &f) != 0) return ERR_IO;
    bool ok = true;
    for (const auto& [from, to] : ranges) {
        put(j, from, 8);
        put(j, to - from, 4);
        const size_t at = j.size();
        j.resize(at + size_t(to - from));
        ok = ok && read_exactly(*f, from, j.data() + at, size_t(to - from)) == 0;
    }
    return ok ? OK : ERR_IO;
}

void put_at(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint64_t get_at(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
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

// Whether a journal image holds a commit in flight: its header valid and its
// body whole; `body_len` gets the body's length.
bool valid_body(const std::vector<uint8_t>& j, uint64_t* body_len) {
    if (j.size() < kBodyAt || std::memcmp(j.data(), kMagic, 8) != 0) return false;
    if (get_at(j.data() + 32) != checksum(j.data(), 32, 0)) return false;
    const uint64_t body = get_at(j.data() + 16);
    if (body > j.size() - kBodyAt) return false;
    if (get_at(j.data() + 24) != checksum(j.data() + kBodyAt, size_t(body), get_at(j.data() + 8))) return false;
    *body_len = body;
    return true;
}

// Writes the journal image and makes it durable. The journal stays between
// commits; a new one (the first commit after start-up) is synced together
// with its directory entry.
ErrorCode write_journal(const std::string& dir, const std::string& path, const std::vector<uint8_t>& j) {
    FileStatus st;
    const bool created = fs().status(path, &st) != 0;
    std::unique_ptr<File> f;
    if (fs().open(path, Access::Create, &f) != 0) return ERR_IO;
    bool ok = f->write(0, j.data(), j.size()) == 0;
    ok = ok && sync_file(*f, created || j.size() > st.size);
    if (ok && created) ok = sync_directory(dir);
    return ok ? OK : ERR_IO;
}

// Marks the journal's commit done: its header no longer valid.
ErrorCode clear_journal(const std::string& path) {
    std::unique_ptr<File> f;
    if (fs().open(path, Access::ReadWrite, &f) != 0) return ERR_IO;
    const uint8_t zero[8] = {};
    return f->write(0, zero, sizeof zero) == 0 && sync_file(*f, false) ? OK : ERR_IO;
}

// A file of a commit: open, written, its writeback started, not yet synced.
struct Written {
    std::unique_ptr<File> file;
    bool length_changed = false;
};

ErrorCode write_change(const FileChange& c, Written* w) {
    if (c.remove) {
        const SysError e = fs().remove(c.path);
        return e == 0 || e == ENOENT ? OK : ERR_IO;
    }
    if (fs().open(c.path, Access::Create, &w->file) != 0) return ERR_IO;
    File& f = *w->file;
    uint64_t size = 0;
    bool ok = f.size(&size) == 0;
    w->length_changed = !ok || size != c.new_length;
    for (const auto& r : c.regions) ok = ok && f.write(r.offset, r.bytes.data(), r.bytes.size()) == 0;
    ok = ok && f.size(&size) == 0;
    if (ok && size != c.new_length) ok = f.truncate(c.new_length) == 0;
    if (ok && c.durable) f.start_writeback();
    return ok ? OK : ERR_IO;
}

ErrorCode apply_all(const std::vector<FileChange>& changes) {
    // Removals first and in order: a file removed and written again in one
    // commit (a table deleted and created anew) ends up written.
    // Every file is written and its writeback started before the first
    // sync: the writes of one commit go to the disk together, and each sync
    // then waits only for its own file (syncs run side by side in threads
    // measured slower: the device flushes one at a time anyway).
    std::vector<Written> files(changes.size());
    ErrorCode rc = OK;
    for (size_t i = 0; i < changes.size() && rc == OK; ++i)
        if (changes[i].remove) rc = write_change(changes[i], &files[i]);
    for (size_t i = 0; i < changes.size() && rc == OK; ++i)
        if (!changes[i].remove) rc = write_change(changes[i], &files[i]);
    for (size_t i = 0; i < changes.size() && rc == OK; ++i)
        if (files[i].file && changes[i].durable && !sync_file(*files[i].file, files[i].length_changed)) rc = ERR_IO;
    return rc;
}

// Puts back the files of the journal image `j` (header valid, body whole)
// as they were before its commit.
ErrorCode roll_back(const std::string& dir, const std::vector<uint8_t>& j) {
    Reader r{j, kBodyAt};
    const uint64_t files = r.get(4);
    for (uint64_t n = 0; n < files && r.ok; ++n) {
        const uint64_t name_len = r.get(4);
        const uint8_t* name = r.take(name_len);
        const bool existed = r.get(1) != 0;
        const uint64_t old_len = r.get(8);
        const uint64_t regions = r.get(4);
        if (!r.ok) break;
        const std::string file(reinterpret_cast<const char*>(name), name_len);
        // only files of this directory
        if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..") return ERR_IO;
        const std::string path = join(dir, file);
        if (!existed) {
            const SysError e = fs().remove(path);
            if (e != 0 && e != ENOENT) return ERR_IO;
            continue;
        }
        std::unique_ptr<File> f;
        if (fs().open(path, Access::Create, &f) != 0) return ERR_IO;
        bool ok = true;
        for (uint64_t i = 0; i < regions && r.ok && ok; ++i) {
            const uint64_t off = r.get(8);
            const uint64_t len = r.get(4);
            const uint8_t* bytes = r.take(len);
            if (r.ok) ok = f->write(off, bytes, size_t(len)) == 0;
        }
        ok = ok && r.ok && f->truncate(old_len) == 0 && sync_file(*f, true);
        if (!ok) return ERR_IO;
    }
    if (!r.ok) return ERR_IO;
    return sync_directory(dir) ? OK : ERR_IO;
}

}  // namespace

void set_commit_hook(bool (*hook)(CommitStage)) { g_hook = hook; }

ErrorCode commit_file_changes(const std::string& dir, const std::vector<FileChange>& changes,
                              bool* rollback_failed) {
    *rollback_failed = false;
    if (changes.empty()) return OK;
    size_t durable = 0;
    for (const auto& c : changes) durable += c.durable ? 1 : 0;
    if (durable == 0) return apply_all(changes);
    std::vector<uint8_t> j(kBodyAt, 0);
    size_t bytes = kBodyAt + 64;
    for (const auto& c : changes)
        for (const auto& r : c.regions) bytes += r.bytes.size() + 16;
    j.reserve(bytes);
    put(j, durable, 4);
    bool entries_change = false;
    for (const auto& c : changes) {
        if (!c.durable) continue;
        const ErrorCode rc = save_old_state(c, j, &entries_change);
        if (rc != OK) return rc;
    }
    // Sequence numbers differ between runs too: a body left from an older
    // commit never passes for the body of a newer header.
    static std::atomic<uint64_t> sequence{uint64_t(std::chrono::system_clock::now().time_since_epoch().count())};
    seal(j, ++sequence);
    const std::string journal = join(dir, kJournalName);
    ErrorCode rc = write_journal(dir, journal, j);
    if (rc != OK) return rc;
    if (g_hook && !g_hook(CommitStage::JournalSynced)) rc = ERR_IO;
    if (rc == OK) rc = apply_all(changes);
    // A file created or removed must keep its directory entry once the
    // journal no longer can undo it.
    if (rc == OK && entries_change && !sync_directory(dir)) rc = ERR_IO;
    if (rc == OK && g_hook && !g_hook(CommitStage::DataWritten)) rc = ERR_IO;
    if (rc == OK) rc = clear_journal(journal);
    if (rc == OK) return OK;
    // Undone at once from the image in memory; when that fails too, the
    // journal on disk stays valid for the next start.
    *rollback_failed = roll_back(dir, j) != OK || clear_journal(journal) != OK;
    return rc;
}

ErrorCode recover_journal(const std::string& dir) {
    const std::string journal = join(dir, kJournalName);
    std::vector<uint8_t> j;
    ErrorCode rc = read_whole_file(journal, &j);
    if (rc == ERR_FILE_NOT_FOUND) return OK;
    if (rc != OK) return rc;
    uint64_t body_len = 0;
    if (valid_body(j, &body_len)) {
        j.resize(kBodyAt + size_t(body_len));
        if (ErrorCode e = roll_back(dir, j)) return e;
    }
    if (fs().remove(journal) != 0 || !sync_directory(dir)) return ERR_IO;
    return OK;
}

ErrorCode lock_directory(const std::string& dir, std::unique_ptr<File>* lock) {
    const SysError e = fs().open(join(dir, kLockName), Access::Create, lock);
    if (e != 0) return e == ENOENT ? ERR_DIRECTORY_NOT_FOUND : ERR_IO;
    const SysError l = (*lock)->lock();
    if (l == 0) return OK;
    lock->reset();
    return (l == EACCES || l == EAGAIN) ? ERR_DIRECTORY_IN_USE : ERR_IO;
}

}  // namespace tables
