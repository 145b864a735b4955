// The bytes of the redo log TOMEKEEP.JNL (its use is told at the top of
// redo_log.cpp): the log's header, and records that carry for each file of
// one commit its old and new state, range by range. Nothing here touches a
// file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tables::log_format {

// The unit in which a power cut may tear a write; records start on it.
inline constexpr uint64_t kPiece = 512;
// The log's header takes the first piece; records follow.
inline constexpr uint64_t kFirstRecord = kPiece;
inline constexpr size_t kRecordHeader = 48;

// Checksum of bytes (eight a step, in four lanes).
uint64_t checksum(const uint8_t* p, size_t n, uint64_t seed);

// One range of a file in a record, the bytes a commit changes and no more:
// its old bytes (those below the file's old length, or none) and its new
// bytes (or none: bytes the commit loses).
struct Range {
    uint64_t offset = 0, length = 0;
    const uint8_t* old_bytes = nullptr;  // old_count bytes
    uint64_t old_count = 0;
    const uint8_t* new_bytes = nullptr;  // length bytes, or none
};

enum : uint8_t { kExisted = 1, kRemoved = 2 };

// What a range of a file held before a record's changes, as a checksum:
// the bytes around the changed ones, by which the replay tells a file that
// is not the one the record was made against (a backup copied over it).
struct Check {
    uint64_t offset = 0, length = 0, sum = 0;
};
uint64_t check_sum(const uint8_t* bytes, size_t n);

// One file of a record: whether it existed and whether the commit removes
// it, its lengths before and after, its ranges and its checks.
struct FileEntry {
    std::string name;  // in the data directory
    uint8_t flags = 0;
    uint64_t old_length = 0, new_length = 0;
    std::vector<Range> ranges;
    std::vector<Check> checks;
    bool existed() const { return flags & kExisted; }
    bool removed() const { return flags & kRemoved; }
};

// The log's header: a new salt each time the log starts afresh, so that no
// record written before passes for one of the log as it is now.
struct LogHeader {
    uint64_t salt = 0;
    uint64_t first_sequence = 0;
};
void put_header(const LogHeader& h, uint8_t out[kPiece]);
// False when the piece is no valid header.
bool get_header(const uint8_t* piece, size_t n, LogHeader* out);

// A record of the entries, sealed under the log's salt and its sequence
// number, padded with zeros to whole pieces. `part`: a part of a change
// that later records continue; it counts only once a record that is no
// part follows it (redo_log.cpp, step 10).
std::vector<uint8_t> make_record(const std::vector<FileEntry>& entries, uint64_t salt, uint64_t sequence,
                                 bool part = false);
// Whether the record whose header is at `p` (one that checks out) is a part.
bool record_is_part(const uint8_t* p);
// The length of the record whose header is at `p` when that header checks
// out for this salt and sequence (0 when it does not): header and body,
// not yet padded.
uint64_t record_length(const uint8_t* p, size_t n, uint64_t salt, uint64_t sequence);
// Whether the whole record (record_length bytes at p) checks out.
bool record_valid(const uint8_t* p, uint64_t length);
// The entries of a valid record; their bytes point into it. False when it
// does not parse or names a file outside the directory.
bool parse_record(const uint8_t* p, uint64_t length, std::vector<FileEntry>* out);

// The pieces of [offset, offset + length): cut at every multiple of kPiece.
template <typename F>
void for_each_piece(uint64_t offset, uint64_t length, F&& f) {
    for (uint64_t at = offset; at < offset + length;) {
        const uint64_t end = std::min(offset + length, (at / kPiece + 1) * kPiece);
        f(at, end - at);
        at = end;
    }
}

}  // namespace tables::log_format
