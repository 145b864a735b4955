// The undoing of a change left open in the log (step 10 of redo_log.cpp):
// its parts, each read back from the log alone, in reverse order.
#include <cerrno>
#include <set>

#include "tables/log_record.h"
#include "tables/redo_log.h"

namespace tables {

namespace lf = log_format;

// Puts every file the open parts touched back to its state before the first of them. The parts are
// taken newest first, since each record holds only the old bytes from just before itself. With no
// part open there is nothing to do, and later code may rely on parts_.front().
ErrorCode RedoLog::undo_parts() {
    if (parts_.empty()) return OK;
    FileSystem& fs = file_system();
    std::unique_ptr<File> log;
    if (SysError e = fs.open(path_, Access::ReadWrite, &log)) return file_error(path_, e);
    std::set<std::string> restored;
    bool entries_changed = false;
    std::vector<uint8_t> bytes;
    uint64_t sequence = next_sequence_;
    for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) {
        // next_sequence_ belongs to the record still to come, so with 9 there and three parts,
        // these are checked as 8, 7 and 6.
        --sequence;
        if (ErrorCode rc = read_into(*log, path_, part->first, part->second, &bytes)) return rc;
        const uint64_t length = lf::record_length(bytes.data(), bytes.size(), salt_, sequence);
        std::vector<lf::FileEntry> files;
        if (length == 0 || length > bytes.size() || !lf::record_valid(bytes.data(), length) ||
            !lf::parse_record(bytes.data(), length, &files))
            return detailed_error(ERR_IO, std::string(kRedoLogName) + ": a part of the open change does not read back");
        for (const lf::FileEntry& f : files) {
            const std::string path = dir_ + "/" + f.name;
            // The part created this file, so undoing it means removal. Its handle and lengths are
            // forgotten first, and its place in restored too, because the sync loop below
            // dereferences cached(path) for each name there.
            if (!f.existed()) {
                files_.erase(path);
                lengths_.erase(path);
                unsynced_.erase(path);
                restored.erase(path);
                const SysError e = fs.remove(path);
                if (e && e != ENOENT) return file_error(path, e);
                entries_changed = entries_changed || e == 0;
                continue;
            }
            File* file = cached(path);
            if (!file) {
                std::unique_ptr<File> opened;
                // A later part may have removed the file, so it is opened in a way that can create
                // it again.
                if (SysError e = fs.open(path, Access::Create, &opened)) return file_error(path, e);
                entries_changed = entries_changed || f.removed();
                file = (files_[path] = std::move(opened)).get();
            }
            for (const lf::Range& r : f.ranges)
                if (r.old_count)
                    if (SysError e = file->write(r.offset, r.old_bytes, size_t(r.old_count)))
                        return file_error(path, e);
            // Cuts off what the part appended, or gives back the length it took away.
            if (SysError e = file->truncate(f.old_length)) return file_error(path, e);
            lengths_[path] = f.old_length;
            restored.insert(path);
        }
    }
    // The files and the directory reach the disk before the log is touched. A crash before the
    // clearing below still finds the parts in the log, from which the start can undo them.
    for (const std::string& path : restored)
        if (SysError e = cached(path)->sync(true)) return file_error(path, e);
    if (entries_changed)
        if (SysError e = fs.sync_directory(dir_)) return file_error(dir_, e);
    // The first part cleared: no start replays it, nor any record after it.
    const uint8_t piece[lf::kPiece] = {};
    if (SysError e = log->write(parts_.front().first, piece, sizeof piece)) return file_error(path_, e);
    if (SysError e = log->sync(false)) return file_error(path_, e);
    // The next record takes the place and the sequence number of the first part undone.
    end_ = parts_.front().first;
    next_sequence_ -= parts_.size();
    records_ -= parts_.size();
    parts_.clear();
    return OK;
}

}  // namespace tables
