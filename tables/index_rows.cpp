#include "tables/index_rows.h"

#include "tables/block_cache.h"

#include <algorithm>
#include <cstring>

namespace tables {

namespace {

// Odd constants, one for each eight bytes of a row's field or key.
struct StepConstants {
    uint64_t k[64];
    constexpr StepConstants() : k{} {
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (uint64_t& c : k) {
            x += 0x9E3779B97F4A7C15ull;
            uint64_t z = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
            c = (z ^ (z >> 27)) | 1;
        }
    }
};
constexpr StepConstants kSteps;

uint64_t load64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

uint32_t load32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// A hash of n bytes: the sum of their words (eight bytes each, the last
// one overlapping the one before when n is no multiple of eight, fewer
// bytes spread over one word) each times a constant of its place. Any one
// changed byte changes it. No byte outside the n is read.
[[gnu::always_inline]] inline uint64_t hash_bytes(const uint8_t* p, size_t n) {
    uint64_t h = n;
    if (n >= 8) {
        size_t i = 0, step = 0;
        for (; i + 8 <= n; i += 8, ++step) h += load64(p + i) * kSteps.k[step % 64];
        if (i < n) h += load64(p + n - 8) * kSteps.k[step % 64];
    } else if (n >= 4) {
        h += (uint64_t(load32(p)) << 32 | load32(p + n - 4)) * kSteps.k[0];
    } else if (n > 0) {
        h += (uint64_t(p[0]) << 16 | uint64_t(p[n / 2]) << 8 | p[n - 1]) * kSteps.k[0];
    }
    return h;
}

// The hash of one row of a secondary index from the hashes of its field
// and of its primary key, and its block number as stored when it counts;
// not linear in them, so that rows whose bytes trade places do not keep
// the sum of their hashes.
uint64_t xrow_hash(uint64_t field, uint64_t key, const uint8_t* block, bool with_block) {
    if (with_block) key += (uint64_t(block[0]) << 8 | block[1]) * 0x9E3779B97F4A7C15ull;
    uint64_t h = field * 0x94D049BB133111EBull ^ key;
    h ^= h >> 31;
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 29);
}

// The sum of the row hashes of a secondary index, as it holds its rows.
uint64_t index_sum(const TableData& t, const Secondary& s, bool with_blocks) {
    const size_t w = t.width(s.field), pk = t.pk_len(), xs = s.x().record_size();
    uint64_t sum = 0;
    const auto& chain = s.x().chain();
    for (size_t ci = 0; ci < chain.size(); ++ci) {
        const uint8_t* rows = s.x().block_rows(ci);
        for (size_t i = 0; i < chain[ci].count; ++i) {
            const uint8_t* row = rows + i * xs;
            sum += xrow_hash(hash_bytes(row, w), hash_bytes(row + w, pk), row + w + pk, with_blocks);
        }
        next_block_epoch();  // nothing of the block is kept
    }
    return sum;
}

}  // namespace

size_t first_mismatch(const TableData& t, bool with_blocks) {
    const size_t n = t.secs.size(), pk = t.pk_len(), rs = t.main.record_size();
    std::vector<uint64_t> want(n, 0);
    const auto& chain = t.main.chain();
    for (size_t ci = 0; ci < chain.size(); ++ci) {
        uint8_t block[2];
        px::encode_short(int16_t(chain[ci].number), block);
        const uint8_t* rows = t.main.block_rows(ci);
        for (size_t i = 0; i < chain[ci].count; ++i) {
            const uint8_t* row = rows + i * rs;
            const uint64_t key = hash_bytes(row, pk);
            for (size_t j = 0; j < n; ++j) {
                const int f = t.secs[j].field;
                want[j] += xrow_hash(hash_bytes(row + t.offsets[size_t(f - 1)], t.width(f)), key, block, with_blocks);
            }
        }
        next_block_epoch();  // nothing of the block is kept
    }
    for (size_t j = 0; j < n; ++j)
        if (t.secs[j].x().size() != t.main.size() || index_sum(t, t.secs[j], with_blocks) != want[j]) return j;
    return n;
}

void TableRowSums::begin(const px::Header& h) {
    std::vector<size_t> offsets{0};
    for (const auto& f : h.fields) offsets.push_back(offsets.back() + f.size);
    key_ = offsets[std::min<size_t>(h.key_fields, h.fields.size())];
    parts_.clear();
    for (int f : fields_)
        if (size_t(f) <= h.fields.size()) parts_.emplace_back(offsets[size_t(f - 1)], h.fields[size_t(f - 1)].size);
        else parts_.emplace_back(0, 0);
}

void TableRowSums::row(const uint8_t* r) {
    const uint64_t key = hash_bytes(r, key_);
    for (size_t j = 0; j < parts_.size(); ++j)
        sums_[j] += xrow_hash(hash_bytes(r + parts_[j].first, parts_[j].second), key, nullptr, false);
}

uint64_t TableRowSums::sum_of(int field) const {
    const size_t j = size_t(std::find(fields_.begin(), fields_.end(), field) - fields_.begin());
    return j < sums_.size() ? sums_[j] : 0;
}

void IndexRowSum::row(const uint8_t* r) {
    if (fits_) sum += xrow_hash(hash_bytes(r, width_), hash_bytes(r + width_, key_), nullptr, false);
}

}  // namespace tables
