// NOTES ON THE REDO LOG
//
// Every change (one commit of file changes) is made durable by one sync of
// the log TOMEKEEP.JNL; the data files are written in place after it, and
// synced only at a checkpoint. The log is a header (a salt and the first
// sequence number) and records, each at a multiple of 512 bytes, each
// sealed under the salt, its sequence number and checksums, each holding
// for every durable file of its commit the old and the new bytes of the
// bytes the commit changes (runs of them, a few agreeing bytes between two
// runs taken along), and a checksum of the old bytes of each region they lie
// in (a block, a header), by which the replay knows the file they were made
// against. These steps, in this order:
//  1. Every existing file the commit writes is opened for writing, every
//     file it removes for reading, and the old bytes of every region it
//     overwrites or loses (a cut-off tail, a removed file whole) are taken
//     from the copy the region's maker keeps of them or read, before
//     anything is written: a file that cannot be opened or read (a
//     read-only one) fails the commit with nothing written. A region whose
//     new bytes equal its old ones is left out; a commit that changes
//     nothing writes nothing.
//  2. When the log has grown past its threshold, a checkpoint (8) runs
//     first; its failure fails the commit, with nothing of it written.
//  3. The record is written at the log's end and the log is synced (with
//     its directory entry when this start made the log); a record past
//     the log's room makes more room after it (zeros), in the same sync.
//     This is the commit point: from here the change survives a crash or a
//     power cut.
//  4. Then the data files are written in place, without a sync: files
//     created, the regions that changed written whole (each run of
//     adjacent ones in one write), lengths set, files removed. Each file written
//     is kept for the next checkpoint, the directory too when an entry
//     changed.
//  5. When a step after 1 fails, the change is undone at once: the durable
//     files get their old bytes, lengths and entries back and are synced,
//     then the record is cleared in the log (a log this commit made is
//     removed) and the log synced, so that no start replays it. When that
//     fails too, the caller is told (the engine breaks): the record stays
//     valid, and the next start finds the change whole.
//  6. Work tables (marked not durable) are written with the others in 4 and
//     never logged, synced or undone.
//  7. No data file is written before the record that holds its new bytes is
//     durable (3 before 4). So after a crash at any point, every byte of a
//     data file is as the last checkpoint left it or as one of the records
//     since wrote it; replaying the records in order (log_replay.cpp) gives
//     every change whose record is whole, and a record cut short was never
//     applied to any data file.
//  8. A checkpoint syncs every data file written since the last one, then
//     the directory when an entry changed, and only then starts the log
//     afresh: a new header with a new salt and the next sequence number
//     (with zeros after it: room for the records to come), synced; until
//     that sync, the next change makes the log anew. Records behind the new header never check out again. A crash
//     before that sync leaves the old records valid, and replaying them
//     writes what the files already hold.
//  9. exit_engine syncs the data files and the directory as 8 does, then
//     removes the log (a log that outlives its removal replays what the
//     files hold already). A log left by a crash is replayed by the next
//     start of any program (init_engine, log_replay.cpp).
// 10. A change too large to hold in memory until its end (a bulk load) is
//     committed in parts: each part's record is marked as one and goes
//     through 1 to 7 as any other, so that the files hold it and what it
//     changed is read back from them; the next record that is no part ends
//     the change, and only once that record is durable do the parts count.
//     No checkpoint starts the log afresh while a change is open (its
//     records hold the old bytes of every part). A crash before its end
//     leaves parts with no end after them: the replay undoes them (their
//     files get the old bytes back). A change given up or failed is undone
//     at once (log_undo.cpp): the parts in reverse order, the files synced,
//     then the first part cleared in the log, synced.
#include "tables/redo_log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "tables/log_record.h"

namespace tables {

namespace lf = log_format;

namespace {

bool (*g_hook)(CommitStage) = nullptr;
uint64_t g_threshold = 0;

// The log is checkpointed when a record would take it past this length.
constexpr uint64_t kCheckpointBytes = uint64_t(4) << 20;
// A commit overwrites room made ahead (zeros) instead of growing the file:
// a sync that must also record a new length costs half as much again on
// this kind of disk. A record that does not fit grows the room to twice
// the log's length, from kFirstRoom (so that the first change of a session
// stays cheap) up to the checkpoint's threshold, so that a session's log
// grows a few times, and no more once it is that long; a checkpoint makes
// the whole room at once.
constexpr uint64_t kFirstRoom = uint64_t(64) << 10;
constexpr uint64_t kPreallocated = kCheckpointBytes;

FileSystem& fs() { return file_system(); }

std::string join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

uint64_t new_salt() {
    std::random_device r;
    return (uint64_t(r()) << 32) ^ r() ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

const std::vector<uint8_t>& zeros(uint64_t n) {
    static std::vector<uint8_t> z;
    if (z.size() < n) z.assign(size_t(n), 0);
    return z;
}

// Zeros from *length up to `room` bytes of the log, where there is room
// for them: a file size limit or a full disk leave the log as it was.
SysError make_room(File& f, uint64_t room, uint64_t* length) {
    if (*length >= room) return 0;
    const SysError e = f.write(*length, zeros(room - *length).data(), size_t(room - *length));
    if (e == 0) *length = room;
    if (e != EFBIG && e != ENOSPC) return e;
    return f.truncate(*length);
}

// A range of a commit before its old bytes are known: new bytes at `fresh`,
// or none (a range the file loses); the bytes the file holds there when
// its maker knows them, else none (they are read).
struct Span {
    uint64_t offset, count;
    const uint8_t* fresh;
    const uint8_t* known = nullptr;
};

// Bytes that agree between two changed runs of a span, up to this many, are
// logged with them: a range costs 25 bytes of the record of its own.
constexpr uint64_t kJoin = 32;

}  // namespace

// One file of a commit: what it is now (step 1) and what the commit makes
// of it.
struct RedoLog::Target {
    std::string path;
    const FileChange* write = nullptr;  // none: the file is removed
    bool durable = true;
    bool existed = false;
    uint64_t old_length = 0;
    File* file = nullptr;                    // open for writing while it exists
    std::unique_ptr<File> reading;           // a file to remove, open for reading
    std::vector<std::vector<uint8_t>> old;   // the old bytes of each range
    std::vector<std::vector<uint8_t>> gaps;  // zeros for holes in a file made anew
    std::vector<lf::Range> ranges;
    std::vector<lf::Check> checks;
    std::vector<Span> changed;  // the spans with a changed byte, written whole (step 4)
    const uint8_t* zeros(uint64_t n) { return gaps.emplace_back(size_t(n), 0).data(); }
    uint64_t new_length() const { return write ? write->new_length : 0; }
    bool add(const Span& s, const uint8_t* old_bytes, uint64_t old_count);
    ErrorCode add_spans(File* file, const std::vector<Span>& spans);
};

RedoLog::RedoLog(std::string directory) : dir_(std::move(directory)), path_(join(dir_, kRedoLogName)) {}
RedoLog::~RedoLog() = default;

void set_commit_hook(bool (*hook)(CommitStage)) { g_hook = hook; }
void set_checkpoint_threshold(uint64_t bytes) { g_threshold = bytes; }

File* RedoLog::cached(const std::string& path) {
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : it->second.get();
}

namespace {

// How many bytes at the start of a and b agree, of n.
uint64_t same_prefix(const uint8_t* a, const uint8_t* b, uint64_t n) {
    uint64_t i = 0;
    for (uint64_t x, y; i + 8 <= n; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) break;
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

}  // namespace

// The span's changed bytes as ranges, each with its old bytes (of the
// span's old_count: those below the file's old length), and a check of the
// span's old bytes around them; a range the file loses whole. Whether any
// of it changes.
bool RedoLog::Target::add(const Span& s, const uint8_t* old_bytes, uint64_t old_count) {
    auto range = [&](uint64_t from, uint64_t to) {
        lf::Range r;
        r.offset = s.offset + from;
        r.length = to - from;
        r.old_count = old_count > from ? std::min(old_count, to) - from : 0;
        r.new_bytes = s.fresh ? s.fresh + from : nullptr;
        old.emplace_back(old_bytes + from, old_bytes + from + r.old_count);
        ranges.push_back(r);
    };
    if (!s.fresh) {
        range(0, s.count);
        return true;
    }
    const uint64_t both = std::min(old_count, s.count);
    bool any = false;
    for (uint64_t at = 0;;) {
        if (at < both) at += same_prefix(old_bytes + at, s.fresh + at, both - at);
        if (at >= s.count) break;
        uint64_t end = at;
        while (end < s.count) {
            if (end >= both) {
                end = s.count;  // past the old length: new bytes to the end
            } else if (old_bytes[end] != s.fresh[end]) {
                ++end;
                continue;
            } else if (const uint64_t same = same_prefix(old_bytes + end, s.fresh + end, both - end);
                       same < kJoin && end + same < s.count) {
                end += same;
                continue;
            }
            break;
        }
        range(at, end);
        any = true;
        at = end;
    }
    if (any && old_count > 0) checks.push_back({s.offset, old_count, lf::check_sum(old_bytes, size_t(old_count))});
    return any;
}

// The spans (in order of offset) with their old bytes, as their maker knows
// them or read from the file a run of adjacent spans at a time.
ErrorCode RedoLog::Target::add_spans(File* file, const std::vector<Span>& spans) {
    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < spans.size();) {
        size_t j = i + 1;
        while (j < spans.size() && spans[j].offset == spans[j - 1].offset + spans[j - 1].count) ++j;
        const uint64_t from = spans[i].offset, end = spans[j - 1].offset + spans[j - 1].count;
        const uint64_t have = from < old_length ? std::min(end, old_length) - from : 0;
        bool read = false;
        for (size_t k = i; k < j; ++k) read = read || (!spans[k].known && spans[k].offset < old_length);
        buffer.resize(read ? size_t(have) : 0);
        if (read && have)
            if (SysError e = read_exactly(*file, from, buffer.data(), size_t(have))) return file_error(path, e);
        for (; i < j; ++i) {
            const Span& s = spans[i];
            const uint64_t at = s.offset - from;
            const uint64_t old_count = at < have ? std::min(s.count, have - at) : 0;
            const uint8_t* old_bytes = read ? buffer.data() + std::min(at, have) : s.known;
            if (add(s, old_bytes ? old_bytes : s.fresh, old_count)) changed.push_back(s);
        }
    }
    return OK;
}

// Step 1.
ErrorCode RedoLog::prepare(const std::vector<FileChange>& changes, std::vector<Target>* targets) {
    // One target a file: a file removed and written anew in one commit is
    // overwritten.
    for (const FileChange& c : changes) {
        auto same = std::find_if(targets->begin(), targets->end(), [&](const Target& t) { return t.path == c.path; });
        Target& t = same != targets->end() ? *same : targets->emplace_back();
        t.path = c.path;
        if (!c.remove) t.write = &c;
        t.durable = c.durable;
    }
    for (Target& t : *targets) {
        if (File* f = cached(t.path)) {
            t.file = f;
        } else {
            std::unique_ptr<File> opened;
            const SysError e = fs().open(t.path, t.write ? Access::ReadWrite : Access::Read, &opened);
            if (e && e != ENOENT) return file_error(t.path, e);
            if (!e && t.write) t.file = (files_[t.path] = std::move(opened)).get();
            else if (!e) t.reading = std::move(opened);
        }
        File* f = t.file ? t.file : t.reading.get();
        t.existed = f != nullptr;
        if (auto known = lengths_.find(t.path); f && known != lengths_.end()) t.old_length = known->second;
        else if (f)
            if (SysError e = f->size(&t.old_length)) return file_error(t.path, e);
        if (!t.durable) continue;
        // The regions in order; a gap below the new length (a file removed
        // and written anew with holes) becomes zeros; a tail cut off and a
        // removed file are ranges of old bytes only.
        std::vector<Span> spans;
        if (t.write) {
            std::vector<const Region*> regions;
            for (const Region& g : t.write->regions) regions.push_back(&g);
            std::sort(regions.begin(), regions.end(),
                      [](const Region* a, const Region* b) { return a->offset < b->offset; });
            const bool anew = std::count_if(changes.begin(), changes.end(),
                                            [&](const FileChange& c) { return c.path == t.path && c.remove; }) > 0;
            uint64_t at = 0;
            for (const Region* g : regions) {
                if (anew && g->offset > at) spans.push_back({at, g->offset - at, t.zeros(g->offset - at)});
                if (g->size()) spans.push_back({g->offset, g->size(), g->data(), anew ? nullptr : g->old});
                at = std::max(at, g->offset + g->size());
            }
            if (anew && t.new_length() > at) spans.push_back({at, t.new_length() - at, t.zeros(t.new_length() - at)});
        }
        if (t.new_length() < t.old_length) spans.push_back({t.new_length(), t.old_length - t.new_length(), nullptr});
        if (ErrorCode rc = t.add_spans(f, spans)) return rc;
    }
    // A durable file the commit leaves as it is drops out.
    targets->erase(std::remove_if(targets->begin(), targets->end(),
                                  [](const Target& t) {
                                      return t.durable && t.existed && t.write && t.ranges.empty() &&
                                             t.old_length == t.new_length();
                                  }),
                   targets->end());
    return OK;
}

// Step 3: the record at the log's end, synced. *created: the log was made
// for it; *written: some of the record may have reached the log.
ErrorCode RedoLog::append(const std::vector<uint8_t>& record, bool* created, bool* written) {
    *created = *written = false;
    std::unique_ptr<File> f;
    SysError e = fs().open(path_, Access::ReadWrite, &f);
    if (e == ENOENT && !parts_.empty()) return file_error(path_, e);  // the open change's old bytes went with it
    if (e == ENOENT && have_log_) {
        // Removed behind the engine's back with the records since the last
        // checkpoint: the data files must hold those before a new log begins.
        if (ErrorCode rc = checkpoint()) return rc;
        have_log_ = false;
    }
    if (e == ENOENT || (!e && !have_log_)) {
        *created = true;
        f.reset();
        if ((e = fs().open(path_, Access::Create, &f))) return file_error(path_, e);
        uint8_t header[lf::kPiece];
        lf::put_header({salt_, next_sequence_}, header);
        *written = true;
        if ((e = f->write(0, header, sizeof header))) return file_error(path_, e);
        end_ = lf::kFirstRecord;
        length_ = lf::kFirstRecord;
    }
    if (e) return file_error(path_, e);
    *written = true;
    if ((e = f->write(end_, record.data(), record.size()))) return file_error(path_, e);
    uint64_t length = std::max(length_, end_ + record.size());
    if (length > length_)
        if ((e = make_room(*f, std::min(kPreallocated, std::max(kFirstRoom, 2 * length)), &length)))
            return file_error(path_, e);
    if ((e = f->sync(length != length_))) return file_error(path_, e);
    if (*created)
        if ((e = fs().sync_directory(dir_))) return file_error(dir_, e);
    length_ = length;
    have_log_ = true;
    return OK;
}

// Step 5's end: the record at `at` no start may replay (a log the commit
// made goes). False when that failed.
bool RedoLog::forget_record(uint64_t at, bool created) {
    if (created) {
        have_log_ = false;
        const SysError e = fs().remove(path_);
        return (e == 0 || e == ENOENT) && fs().sync_directory(dir_) == 0;
    }
    std::unique_ptr<File> f;
    uint8_t piece[lf::kPiece] = {};
    return fs().open(path_, Access::ReadWrite, &f) == 0 && f->write(at, piece, sizeof piece) == 0 &&
           f->sync(false) == 0;
}

// Step 4, work tables included.
ErrorCode RedoLog::apply(std::vector<Target>& targets) {
    for (Target& t : targets) {
        if (t.write) continue;
        t.reading.reset();
        files_.erase(t.path);
        lengths_.erase(t.path);
        const SysError e = fs().remove(t.path);
        if (e && e != ENOENT) return file_error(t.path, e);
        if (e == 0 && t.durable) entries_changed_ = true;
    }
    for (Target& t : targets) {
        if (!t.write) continue;
        SysError e = 0;
        if (!t.file) {
            std::unique_ptr<File> made;
            if ((e = fs().open(t.path, Access::Create, &made))) return file_error(t.path, e);
            t.file = (files_[t.path] = std::move(made)).get();
            entries_changed_ = entries_changed_ || t.durable;
        }
        // The bytes in order of offset, each run of adjacent ones written
        // in one go, and the file's length as the writes leave it (what a
        // file had is known from step 1).
        std::vector<std::pair<uint64_t, File::Piece>> writes;
        if (t.durable) {
            // The spans that changed are written whole: their bytes that
            // did not change are the file's already.
            for (const Span& c : t.changed)
                if (c.fresh) writes.push_back({c.offset, {c.fresh, size_t(c.count)}});
        } else {
            for (const Region& g : t.write->regions) writes.push_back({g.offset, {g.data(), g.size()}});
        }
        std::sort(writes.begin(), writes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        uint64_t size = t.existed ? t.old_length : 0;
        std::vector<File::Piece> run;
        for (size_t i = 0; !e && i < writes.size();) {
            const uint64_t from = writes[i].first;
            uint64_t end = from;
            run.clear();
            for (; i < writes.size() && writes[i].first == end; ++i) {
                run.push_back(writes[i].second);
                end += writes[i].second.size;
            }
            size = std::max(size, end);
            e = t.file->write_pieces(from, run);
        }
        if (!e && size != t.new_length()) e = t.file->truncate(t.new_length());
        if (e) {
            lengths_.erase(t.path);
            return file_error(t.path, e);
        }
        lengths_[t.path] = t.new_length();
        if (t.durable) unsynced_.insert(t.path);
    }
    return OK;
}

// Step 5: every durable file back as it was, synced. False when that failed.
bool RedoLog::put_back(std::vector<Target>& targets) {
    bool entries = false;
    for (Target& t : targets) {
        if (!t.durable) continue;
        if (!t.existed) {
            files_.erase(t.path);
            lengths_.erase(t.path);
            const SysError e = fs().remove(t.path);
            if (e && e != ENOENT) return false;
            entries = entries || e == 0;
            continue;
        }
        File* f = cached(t.path);
        std::unique_ptr<File> made;
        if (!f) {
            // A removed file, made again.
            t.reading.reset();
            if (fs().open(t.path, Access::Create, &made) != 0) return false;
            entries = true;
            f = made.get();
        }
        for (size_t i = 0; i < t.ranges.size(); ++i)
            if (!t.old[i].empty() && f->write(t.ranges[i].offset, t.old[i].data(), t.old[i].size()) != 0) return false;
        if (f->truncate(t.old_length) != 0 || f->sync(true) != 0) return false;
        lengths_[t.path] = t.old_length;
        if (made) files_[t.path] = std::move(made);
    }
    return !entries || fs().sync_directory(dir_) == 0;
}

ErrorCode RedoLog::commit(const std::vector<FileChange>& changes, bool* broken, bool part) {
    *broken = false;
    // The end of an open change is written even when it changes nothing.
    const bool ends = !part && !parts_.empty();
    if (changes.empty() && !ends) return OK;
    std::vector<Target> targets;
    if (ErrorCode rc = prepare(changes, &targets)) return rc;
    if (targets.empty() && !ends) return OK;
    std::vector<lf::FileEntry> entries;
    uint64_t bytes = 0;
    for (const Target& t : targets) {
        if (!t.durable) continue;
        lf::FileEntry e;
        e.name = base_name(t.path);
        e.flags = uint8_t((t.existed ? lf::kExisted : 0) | (t.write ? 0 : lf::kRemoved));
        e.old_length = t.old_length;
        e.new_length = t.new_length();
        e.ranges = t.ranges;
        e.checks = t.checks;
        for (size_t i = 0; i < e.ranges.size(); ++i) {
            e.ranges[i].old_bytes = t.old[i].data();
            bytes += e.ranges[i].old_count + (e.ranges[i].new_bytes ? e.ranges[i].length : 0);
        }
        entries.push_back(std::move(e));
    }
    // Steps 2 and 3.
    bool created = false;
    uint64_t record_at = 0;
    if (!entries.empty() || ends) {
        const uint64_t threshold = g_threshold ? g_threshold : kCheckpointBytes;
        if (have_log_ && records_ > 0 && parts_.empty() && end_ + bytes > threshold)
            if (ErrorCode rc = checkpoint()) return rc;
        if (!have_log_) salt_ = new_salt();
        const std::vector<uint8_t> record = lf::make_record(entries, salt_, next_sequence_, part);
        bool written = false;
        ErrorCode rc = append(record, &created, &written);
        record_at = end_;
        if (rc == OK && g_hook && !g_hook(CommitStage::LogSynced)) rc = ERR_IO;
        if (rc != OK) {
            const std::string detail = current_error_detail();
            *broken = written && !forget_record(record_at, created);
            return detailed_error(rc, detail);
        }
        ++next_sequence_;
        ++records_;
        end_ += record.size();
        if (part) parts_.push_back({record_at, record.size()});
    }
    // Step 4.
    ErrorCode rc = apply(targets);
    if (rc == OK && g_hook && !g_hook(CommitStage::DataWritten)) rc = ERR_IO;
    if (rc == OK && ends) parts_.clear();
    if (rc == OK || (entries.empty() && !ends)) return rc;
    // Step 5. The error the caller gets is the one that failed the commit;
    // the next record takes this one's place and number.
    const std::string detail = current_error_detail();
    *broken = !put_back(targets);
    if (!*broken) {
        --next_sequence_;
        --records_;
        end_ = record_at;
        if (part) parts_.pop_back();
        *broken = !forget_record(record_at, created);
    }
    return detailed_error(rc, detail);
}

ErrorCode RedoLog::sync_files() {
    for (const std::string& path : unsynced_)
        if (File* f = cached(path)) f->start_writeback();
    for (auto it = unsynced_.begin(); it != unsynced_.end();) {
        if (File* f = cached(*it))
            if (SysError e = f->sync(true)) return file_error(*it, e);
        it = unsynced_.erase(it);
    }
    if (entries_changed_) {
        if (SysError e = fs().sync_directory(dir_)) return file_error(dir_, e);
        entries_changed_ = false;
    }
    return OK;
}

ErrorCode RedoLog::checkpoint() {
    if (ErrorCode rc = sync_files()) return rc;
    if (!have_log_ || records_ == 0 || !parts_.empty()) return OK;
    std::unique_ptr<File> f;
    SysError e = fs().open(path_, Access::ReadWrite, &f);
    if (e == ENOENT) {
        // Gone (removed behind the engine's back): the files hold it all now.
        have_log_ = false;
        records_ = 0;
        return OK;
    }
    if (e) return file_error(path_, e);
    // Once the new header may be in the file, the log is the next change's
    // to make afresh until it is synced: the files hold every record now.
    have_log_ = false;
    const uint64_t salt = new_salt();
    uint8_t header[lf::kPiece];
    lf::put_header({salt, next_sequence_}, header);
    if ((e = f->write(0, header, sizeof header))) return file_error(path_, e);
    uint64_t length = length_;
    if ((e = make_room(*f, kPreallocated, &length))) return file_error(path_, e);
    if ((e = f->sync(length != length_))) return file_error(path_, e);
    have_log_ = true;
    salt_ = salt;
    length_ = length;
    end_ = lf::kFirstRecord;
    records_ = 0;
    return OK;
}

// Step 9.
ErrorCode RedoLog::close() {
    if (ErrorCode rc = sync_files()) return rc;
    files_.clear();
    lengths_.clear();
    if (!have_log_) return OK;
    have_log_ = false;
    records_ = 0;
    const SysError e = fs().remove(path_);
    return e && e != ENOENT ? file_error(path_, e) : OK;
}

ErrorCode lock_directory(const std::string& dir, std::unique_ptr<File>* lock, bool* read_only, bool to_read,
                         std::string* why) {
    const std::string path = join(dir, kLockName);
    // A lock taken through a link would lock, or make, some other file (a
    // link to nothing is seen as a link all the same).
    FileStatus st;
    fs().status(path, &st);
    if (st.link)
        return detailed_error(ERR_IO, std::string(kLockName) + ": a symbolic link, which the lock does not follow");
    SysError e = to_read ? EROFS : fs().open(path, Access::Create, lock);
    *read_only = e == EROFS || e == EACCES || e == EPERM;
    if (*read_only && why && !to_read) *why = std::string(kLockName) + ": " + std::strerror(e);
    if (*read_only) {
        e = fs().open(path, Access::Read, lock);
        if (e == ENOENT) return OK;
    }
    if (e == ENOENT) return ERR_DIRECTORY_NOT_FOUND;
    if (e) return file_error(path, e);
    const SysError l = (*lock)->lock(!*read_only);
    if (l == 0) return OK;
    lock->reset();
    return l == EACCES || l == EAGAIN ? ERR_DIRECTORY_IN_USE : file_error(path, l);
}

}  // namespace tables
