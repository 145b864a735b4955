#include "tables/log_record.h"

#include <cstring>

namespace tables::log_format {

namespace {

// Header of the log: magic, salt, first sequence number, checksum of the
// three, 8 bytes each. Header of a record: magic, salt, sequence number,
// body length, body checksum, checksum of the five, 8 bytes each. Records
// with checks have a magic of their own; those without (the engine's
// version before, whose ranges were whole pieces) are still replayed.
constexpr char kLogMagic[8] = {'T', 'K', 'R', 'E', 'D', 'O', '0', '1'};
constexpr char kRecordMagic[8] = {'T', 'K', 'R', 'E', 'C', 'R', 'D', '2'};
constexpr char kPlainRecordMagic[8] = {'T', 'K', 'R', 'E', 'C', 'O', 'R', 'D'};
// A part of a change (with checks, as kRecordMagic's): an engine that knows
// no parts ends the log at the first one, and so replays none of them.
constexpr char kPartMagic[8] = {'T', 'K', 'R', 'E', 'C', 'P', 'R', 'T'};

bool record_magic(const uint8_t* p) {
    return std::memcmp(p, kRecordMagic, 8) == 0 || std::memcmp(p, kPlainRecordMagic, 8) == 0 ||
           std::memcmp(p, kPartMagic, 8) == 0;
}

void put_at(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint64_t get_at(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

void put(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Reads the body of a record, refusing to run past its end.
struct Reader {
    const uint8_t* p;
    uint64_t n, pos = 0;
    bool ok = true;
    uint64_t get(int bytes) {
        if (!ok || pos + uint64_t(bytes) > n) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(p[pos + uint64_t(i)]) << (8 * i);
        pos += uint64_t(bytes);
        return v;
    }
    const uint8_t* take(uint64_t count) {
        if (!ok || count > n - pos) {
            ok = false;
            return nullptr;
        }
        const uint8_t* at = p + pos;
        pos += count;
        return at;
    }
};

}  // namespace

uint64_t checksum(const uint8_t* p, size_t n, uint64_t seed) {
    // Four lanes of eight bytes, so that the multiplications overlap.
    uint64_t lane[4] = {0x9E3779B97F4A7C15ull ^ n ^ seed, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                        0x27D4EB2F165667C5ull};
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            std::memcpy(&w, p + i + 8 * size_t(k), 8);
            lane[k] = (lane[k] ^ w) * 0xff51afd7ed558ccdull;
            lane[k] ^= lane[k] >> 29;
        }
    uint64_t h = lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7);
    for (; i < n; ++i) h = (h ^ p[i]) * 0xc4ceb9fe1a85ec53ull;
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 32);
}

uint64_t check_sum(const uint8_t* bytes, size_t n) { return checksum(bytes, n, 0x5EED); }

void put_header(const LogHeader& h, uint8_t out[kPiece]) {
    std::memset(out, 0, kPiece);
    std::memcpy(out, kLogMagic, 8);
    put_at(out + 8, h.salt);
    put_at(out + 16, h.first_sequence);
    put_at(out + 24, checksum(out, 24, 0));
}

bool get_header(const uint8_t* p, size_t n, LogHeader* out) {
    if (n < 32 || std::memcmp(p, kLogMagic, 8) != 0 || get_at(p + 24) != checksum(p, 24, 0)) return false;
    out->salt = get_at(p + 8);
    out->first_sequence = get_at(p + 16);
    return true;
}

// Body: the number of entries (4 bytes); for each its name (length, 4 bytes,
// and bytes), flags (1), old and new length (8 each), the number of ranges
// (4); for each range its offset, length and count of old bytes (8 each),
// whether it has new bytes (1), the old bytes, then the new ones; then the
// number of checks (4) and for each its offset, length and sum (8 each).
std::vector<uint8_t> make_record(const std::vector<FileEntry>& entries, uint64_t salt, uint64_t sequence, bool part) {
    size_t bytes = kRecordHeader + 4;
    for (const FileEntry& e : entries) {
        bytes += 4 + e.name.size() + 1 + 16 + 4;
        for (const Range& r : e.ranges) bytes += 25 + r.old_count + (r.new_bytes ? r.length : 0);
        bytes += 4 + 24 * e.checks.size();
    }
    std::vector<uint8_t> b;
    b.reserve((bytes + kPiece - 1) / kPiece * kPiece);
    b.resize(kRecordHeader);
    put(b, entries.size(), 4);
    for (const FileEntry& e : entries) {
        put(b, e.name.size(), 4);
        b.insert(b.end(), e.name.begin(), e.name.end());
        put(b, e.flags, 1);
        put(b, e.old_length, 8);
        put(b, e.new_length, 8);
        put(b, e.ranges.size(), 4);
        for (const Range& r : e.ranges) {
            put(b, r.offset, 8);
            put(b, r.length, 8);
            put(b, r.old_count, 8);
            put(b, r.new_bytes ? 1 : 0, 1);
            b.insert(b.end(), r.old_bytes, r.old_bytes + r.old_count);
            if (r.new_bytes) b.insert(b.end(), r.new_bytes, r.new_bytes + r.length);
        }
        put(b, e.checks.size(), 4);
        for (const Check& c : e.checks) {
            put(b, c.offset, 8);
            put(b, c.length, 8);
            put(b, c.sum, 8);
        }
    }
    const uint64_t body = b.size() - kRecordHeader;
    std::memcpy(b.data(), part ? kPartMagic : kRecordMagic, 8);
    put_at(b.data() + 8, salt);
    put_at(b.data() + 16, sequence);
    put_at(b.data() + 24, body);
    put_at(b.data() + 32, checksum(b.data() + kRecordHeader, size_t(body), salt ^ sequence));
    put_at(b.data() + 40, checksum(b.data(), 40, 0));
    b.resize((b.size() + kPiece - 1) / kPiece * kPiece, 0);
    return b;
}

uint64_t record_length(const uint8_t* p, size_t n, uint64_t salt, uint64_t sequence) {
    if (n < kRecordHeader || !record_magic(p) || get_at(p + 40) != checksum(p, 40, 0) || get_at(p + 8) != salt ||
        get_at(p + 16) != sequence)
        return 0;
    return kRecordHeader + get_at(p + 24);
}

bool record_is_part(const uint8_t* p) { return std::memcmp(p, kPartMagic, 8) == 0; }

bool record_valid(const uint8_t* p, uint64_t length) {
    const uint64_t salt = get_at(p + 8), sequence = get_at(p + 16);
    return get_at(p + 32) == checksum(p + kRecordHeader, size_t(length - kRecordHeader), salt ^ sequence);
}

bool parse_record(const uint8_t* p, uint64_t length, std::vector<FileEntry>* out) {
    const bool with_checks = std::memcmp(p, kPlainRecordMagic, 8) != 0;
    Reader r{p + kRecordHeader, length - kRecordHeader};
    const uint64_t count = r.get(4);
    for (uint64_t i = 0; i < count && r.ok; ++i) {
        FileEntry e;
        const uint64_t name_length = r.get(4);
        const uint8_t* name = r.take(name_length);
        if (!r.ok) break;
        e.name.assign(reinterpret_cast<const char*>(name), size_t(name_length));
        if (e.name.empty() || e.name.find('/') != std::string::npos || e.name == "." || e.name == "..") return false;
        e.flags = uint8_t(r.get(1));
        e.old_length = r.get(8);
        e.new_length = r.get(8);
        const uint64_t ranges = r.get(4);
        for (uint64_t k = 0; k < ranges && r.ok; ++k) {
            Range g;
            g.offset = r.get(8);
            g.length = r.get(8);
            g.old_count = r.get(8);
            const bool fresh = r.get(1) != 0;
            if (g.old_count > g.length) return false;
            g.old_bytes = r.take(g.old_count);
            if (fresh) g.new_bytes = r.take(g.length);
            e.ranges.push_back(g);
        }
        const uint64_t checks = with_checks ? r.get(4) : 0;
        for (uint64_t k = 0; k < checks && r.ok; ++k) {
            Check c;
            c.offset = r.get(8);
            c.length = r.get(8);
            c.sum = r.get(8);
            e.checks.push_back(c);
        }
        out->push_back(std::move(e));
    }
    return r.ok && r.pos == r.n;
}

}  // namespace tables::log_format
