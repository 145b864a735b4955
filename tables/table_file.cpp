#include "tables/table_file.h"

#include <algorithm>
#include <cstring>
#include <map>


namespace tables {

namespace {

int compare_prefix(std::string_view a, std::string_view b, size_t len) {
    return compare_keys(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()), len);
}

struct IndexEntry {
    std::string key;
    uint16_t block = 0;
    uint32_t count = 0;
};

// Where block `n` of a file lies and how many of its bytes are present.
const uint8_t* block_at(const uint8_t* data, size_t len, const px::Header& h, uint16_t n,
                        size_t* available) {
    if (n == 0 || n > h.file_blocks) return nullptr;
    const uint64_t off = uint64_t(h.header_size) + uint64_t(n - 1) * h.block_size();
    if (off + px::kBlockHeaderSize > len) return nullptr;
    *available = size_t(std::min<uint64_t>(len - off, h.block_size()));
    return data + off;
}

// Reads the records of one block; false when its header does not fit.
bool block_records(const uint8_t* b, size_t available, size_t record_size, size_t capacity,
                   uint32_t* count) {
    const int16_t add = int16_t(px::get_u16(b + 4));
    if (add < 0) {
        if (add != -int(record_size)) return false;
        *count = 0;
        return true;
    }
    if (size_t(add) % record_size != 0) return false;
    *count = uint32_t(size_t(add) / record_size + 1);
    return *count <= capacity && px::kBlockHeaderSize + *count * record_size <= available;
}

// Walks the index tree from `block` down `level` levels, appending the
// entries of the lowest level, and for each level (the lowest first) the
// block that holds each of its entries (0 for a block not linked to its
// neighbours in the file as this engine links them).
bool read_index_level(const uint8_t* data, size_t len, const px::Header& h, uint16_t block,
                      int level, size_t key_len, std::vector<bool>& seen,
                      std::vector<IndexEntry>* leaves, size_t* entries,
                      std::vector<std::vector<uint16_t>>* placed) {
    size_t avail = 0;
    const uint8_t* b = block_at(data, len, h, block, &avail);
    if (b == nullptr || seen[block]) return false;
    seen[block] = true;
    const size_t rs = h.record_size;
    const size_t capacity = (h.block_size() - px::kBlockHeaderSize) / rs;
    uint32_t count = 0;
    if (!block_records(b, avail, rs, capacity, &count) || count == 0) return false;
    *entries += count;
    if (placed->size() < size_t(level)) placed->resize(size_t(level));
    const bool linked = px::get_u16(b) == (block < h.file_blocks ? block + 1 : 0) && px::get_u16(b + 2) == block - 1;
    for (uint32_t i = 0; i < count; ++i) {
        (*placed)[size_t(level - 1)].push_back(linked ? block : 0);
        const uint8_t* e = b + px::kBlockHeaderSize + i * rs;
        IndexEntry entry;
        entry.key.assign(reinterpret_cast<const char*>(e), key_len);
        int16_t v = 0;
        if (!px::decode_short(e + key_len, &v) || v == 0) return false;
        entry.block = uint16_t(v);  // block numbers use all 16 bits
        if (level == 1) {
            // The records of a data block: checked against the block.
            if (!px::decode_short(e + key_len + 2, &v) || v < 0) return false;
            entry.count = uint32_t(v);
            leaves->push_back(entry);
        } else {
            // Above the lowest level the count (records under the entry)
            // finds nothing and is not checked: other writers store it
            // wrapped past 32,767.
            const size_t first = leaves->size();
            if (!read_index_level(data, len, h, entry.block, level - 1, key_len, seen, leaves, entries, placed))
                return false;
            if (leaves->size() == first || (*leaves)[first].key != entry.key) return false;
        }
    }
    return true;
}

}  // namespace

TableFile TableFile::create(px::Header header, const std::string& data_name,
                            const std::string& index_name) {
    TableFile t;
    t.db_ = std::move(header);
    t.db_.file_blocks = 0;
    px::render_new_header(t.db_, data_name);
    t.index_name_ = index_name;
    t.init_geometry();
    t.ensure_index_header();
    t.rewrite_ = true;
    return t;
}

void TableFile::init_geometry() {
    key_len_ = 0;
    if (keyed())
        for (size_t i = 0; i < db_.key_fields; ++i) key_len_ += db_.fields[i].size;
    capacity_ = (db_.block_size() - px::kBlockHeaderSize) / db_.record_size;
}

void TableFile::ensure_index_header() {
    if (!keyed()) {
        ix_ = px::Header();
        index_shape_.clear();
        return;
    }
    if (!ix_.raw.empty() && ix_.fields.size() == db_.key_fields) return;
    px::Header ix;
    ix.file_type = db_.file_type == px::kKeyedData ? px::kPrimaryIndex : px::kSecondaryIndex;
    ix.block_kb = db_.block_kb;
    ix.version = db_.version;
    ix.fields.assign(db_.fields.begin(), db_.fields.begin() + db_.key_fields);
    ix.index_root = 1;
    ix.index_levels = 1;
    px::render_new_header(ix, index_name_);
    ix_ = std::move(ix);
    index_shape_.clear();
}

ErrorCode TableFile::load(FileImage&& image, const uint8_t* index, size_t index_len, TableFile* out,
                          bool rows_only, RowVisitor* visit) {
    TableFile t;
    const uint8_t* data = image.bytes.get();
    const size_t len = image.size;
    ErrorCode rc = px::parse_header(data, len, false, &t.db_);
    if (rc != OK) return rc;
    px::Header& h = t.db_;
    if (h.file_type == px::kKeyedData || h.file_type == px::kSecondaryData ||
        h.file_type == px::kSecondaryDataNonInc) {
        if (h.key_fields == 0) return ERR_TABLE_CORRUPT;
    }
    t.init_geometry();
    if (t.capacity_ == 0) return ERR_TABLE_CORRUPT;
    const size_t rs = h.record_size;
    // Every block the header counts is in the file, but the last may end
    // with the file (Paradox writes such files): it is read as far as its
    // records reach, and refused when they reach past the end.
    if (h.file_blocks > 0 &&
        uint64_t(h.header_size) + uint64_t(h.file_blocks - 1) * h.block_size() + px::kBlockHeaderSize > len)
        return ERR_TABLE_CORRUPT;

    std::vector<bool> seen(size_t(h.file_blocks) + 1, false);
    uint64_t total = 0;
    uint16_t last = 0;
    for (uint16_t n = h.first_block; n != 0;) {
        size_t avail = 0;
        const uint8_t* b = block_at(data, len, h, n, &avail);
        if (b == nullptr || seen[n]) return ERR_TABLE_CORRUPT;
        seen[n] = true;
        uint32_t count = 0;
        if (!block_records(b, avail, rs, t.capacity_, &count)) return ERR_TABLE_CORRUPT;
        total += count;
        if (total > h.num_records) return ERR_TABLE_CORRUPT;
        if (count > 0) {
            t.chain_.push_back(Block{n, uint16_t(count), b + px::kBlockHeaderSize, nullptr});
        } else {
            t.free_.push_back(n);  // an empty block in the chain: freed on the next write
            t.header_dirty_ = true;
        }
        last = n;
        n = px::get_u16(b);
    }
    if (total != h.num_records) return ERR_TABLE_CORRUPT;
    if (h.last_block != last) return ERR_TABLE_CORRUPT;
    if (t.chain_.empty() && h.num_records != 0) return ERR_TABLE_CORRUPT;
    std::vector<uint16_t> listed;
    for (uint16_t n = h.first_free; n != 0;) {
        size_t avail = 0;
        const uint8_t* b = block_at(data, len, h, n, &avail);
        if (b == nullptr || seen[n]) return ERR_TABLE_CORRUPT;
        seen[n] = true;
        listed.push_back(n);
        n = px::get_u16(b);
    }
    // Blocks on no list at all join the free list.
    for (uint16_t n = 1; n <= h.file_blocks; ++n)
        if (!seen[n]) {
            listed.push_back(n);
            t.dirty_blocks_.insert(n);
            t.header_dirty_ = true;
        }
    for (uint16_t n : t.free_) t.dirty_blocks_.insert(n);
    t.free_.insert(t.free_.end(), listed.begin(), listed.end());
    if (!t.free_.empty() && t.free_.front() != h.first_free) {
        t.dirty_blocks_.insert(t.free_.front());
        for (size_t i = 0; i + 1 < t.free_.size(); ++i) t.dirty_blocks_.insert(t.free_[i]);
    }
    if (t.header_dirty_)
        for (const auto& b : t.chain_) t.dirty_blocks_.insert(b.number);
    t.chain_changed();
    t.leaf_rebuild();

    t.size_ = size_t(total);
    if (!t.keyed()) {
        t.image_ = std::move(image.bytes);
        *out = std::move(t);
        return OK;
    }
    const uint8_t* prev = nullptr;
    if (visit) visit->begin(h);
    for (const auto& blk : t.chain_)
        for (size_t i = 0; i < blk.count; ++i) {
            const uint8_t* r = blk.rows + i * rs;
            if (prev && compare_keys(prev, r, t.key_len_) >= 0) return ERR_TABLE_CORRUPT;
            if (visit) visit->row(r);
            prev = r;
        }
    if (rows_only) {
        t.image_ = std::move(image.bytes);
        *out = std::move(t);
        return OK;
    }

    if (index == nullptr) return ERR_INDEX_MISSING;
    rc = px::parse_header(index, index_len, true, &t.ix_);
    if (rc != OK) return rc == ERR_UNSUPPORTED_TABLE ? rc : ERR_INDEX_CORRUPT;
    const px::Header& x = t.ix_;
    const uint8_t want_type = h.file_type == px::kKeyedData ? px::kPrimaryIndex : px::kSecondaryIndex;
    if (x.file_type != want_type || x.fields.size() != h.key_fields) return ERR_INDEX_CORRUPT;
    for (size_t i = 0; i < x.fields.size(); ++i)
        if (x.fields[i].type != h.fields[i].type || x.fields[i].size != h.fields[i].size)
            return ERR_INDEX_CORRUPT;
    std::vector<IndexEntry> leaves;
    std::vector<std::vector<uint16_t>> placed;
    if (x.file_blocks > 0) {
        if (x.index_levels < 1 || x.index_levels > 8) return ERR_INDEX_CORRUPT;
        std::vector<bool> iseen(size_t(x.file_blocks) + 1, false);
        size_t entries = 0;
        if (!read_index_level(index, index_len, x, x.index_root, x.index_levels, t.key_len_, iseen,
                              &leaves, &entries, &placed))
            return ERR_INDEX_CORRUPT;
        if (entries != x.num_records) return ERR_INDEX_CORRUPT;
    } else if (x.num_records != 0) {
        return ERR_INDEX_CORRUPT;
    }
    if (leaves.size() != t.chain_.size()) return ERR_INDEX_CORRUPT;
    for (size_t i = 0; i < leaves.size(); ++i) {
        const Block& b = t.chain_[i];
        if (leaves[i].block != b.number || leaves[i].count != b.count ||
            std::memcmp(leaves[i].key.data(), b.rows, t.key_len_) != 0)
            return ERR_INDEX_CORRUPT;
    }
    // An index laid out as this engine lays it out (from the root down,
    // level by level, every block full but a level's last, each linked to
    // the next) is written a block at a time from the first change on;
    // another is written whole.
    const IndexLayout ours = index_layout(t.chain_.size(), (x.block_size() - px::kBlockHeaderSize) / x.record_size);
    bool same = x.index_root == 1 && x.file_blocks == ours.total && placed.size() == ours.entries.size();
    for (size_t l = 0; same && l < placed.size(); ++l) {
        same = placed[l].size() == ours.entries[l];
        for (size_t i = 0; same && i < placed[l].size(); ++i)
            same = placed[l][i] == ours.base[l] + i / ours.per_block;
    }
    if (same) {
        t.index_shape_ = ours.entries;
        t.leaf_from_ = SIZE_MAX;  // the lowest level is as the file holds it
        t.leaf_to_ = 0;
    }
    t.image_ = std::move(image.bytes);
    *out = std::move(t);
    return OK;
}

void TableFile::ensure_counts() const {
    if (counts_ok_) return;
    const size_t n = chain_.size();
    counts_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        counts_[i] += chain_[i - 1].count;
        const size_t j = i + (i & (~i + 1));
        if (j <= n) counts_[j] += counts_[i];
    }
    counts_ok_ = true;
}

void TableFile::count_changed(size_t ci, int delta) {
    near_block_ = SIZE_MAX;
    if (!counts_ok_) return;
    for (size_t i = ci + 1; i < counts_.size(); i += i & (~i + 1)) counts_[i] += size_t(ptrdiff_t(delta));
}

void TableFile::chain_changed() {
    counts_ok_ = false;
    by_number_ok_ = false;
    near_block_ = SIZE_MAX;
}

size_t TableFile::start_of(size_t ci) const {
    if (ci == near_block_) return near_start_;
    ensure_counts();
    size_t sum = 0;
    for (size_t i = ci; i > 0; i -= i & (~i + 1)) sum += counts_[i];
    return sum;
}

size_t TableFile::locate(size_t pos, size_t* local) const {
    // Reading in order stays in the block last located, or goes to the next.
    if (near_block_ < chain_.size() && pos >= near_start_) {
        if (pos < near_start_ + chain_[near_block_].count) {
            *local = pos - near_start_;
            return near_block_;
        }
        if (near_block_ + 1 < chain_.size() && pos < near_start_ + chain_[near_block_].count + chain_[near_block_ + 1].count) {
            near_start_ += chain_[near_block_].count;
            *local = pos - near_start_;
            return ++near_block_;
        }
    }
    ensure_counts();
    const size_t n = chain_.size();
    size_t step = 1;
    while (step * 2 <= n) step *= 2;
    size_t idx = 0, rem = pos;
    for (; step > 0; step /= 2)
        if (idx + step <= n && counts_[idx + step] <= rem) {
            idx += step;
            rem -= counts_[idx];
        }
    *local = rem;
    near_block_ = idx;
    near_start_ = pos - rem;
    return idx;
}

std::string_view TableFile::row(size_t pos) const {
    size_t local = 0;
    const size_t ci = locate(pos, &local);
    return chain_[ci].row(local, db_.record_size);
}

std::vector<uint8_t> TableFile::all_rows() const {
    std::vector<uint8_t> out;
    out.reserve(size_ * db_.record_size);
    for (const auto& b : chain_) out.insert(out.end(), b.rows, b.rows + size_t(b.count) * db_.record_size);
    return out;
}

// Position in block `ci` of the first row >= (or, `upper`, >) the key.
size_t TableFile::in_block(size_t ci, std::string_view key, size_t len, bool upper) const {
    const Block& b = chain_[ci];
    const size_t rs = db_.record_size;
    size_t lo = 0, hi = b.count;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = compare_keys(b.rows + mid * rs, reinterpret_cast<const uint8_t*>(key.data()), len);
        if (upper ? c <= 0 : c < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

size_t TableFile::lower_bound(std::string_view key, size_t len) const {
    const size_t rs = db_.record_size;
    const auto bit = std::partition_point(chain_.begin(), chain_.end(), [&](const Block& b) {
        return compare_keys(b.rows + size_t(b.count - 1) * rs, reinterpret_cast<const uint8_t*>(key.data()), len) < 0;
    });
    if (bit == chain_.end()) return size_;
    const size_t ci = size_t(bit - chain_.begin());
    return start_of(ci) + in_block(ci, key, len, false);
}

size_t TableFile::upper_bound(std::string_view key, size_t len) const {
    const size_t rs = db_.record_size;
    const auto bit = std::partition_point(chain_.begin(), chain_.end(), [&](const Block& b) {
        return compare_keys(b.rows + size_t(b.count - 1) * rs, reinterpret_cast<const uint8_t*>(key.data()), len) <= 0;
    });
    if (bit == chain_.end()) return size_;
    const size_t ci = size_t(bit - chain_.begin());
    return start_of(ci) + in_block(ci, key, len, true);
}

size_t TableFile::find(std::string_view key) const {
    const size_t p = lower_bound(key, key_len_);
    if (p < size_ && compare_prefix(row(p), key, key_len_) == 0) return p;
    return size_;
}

size_t TableFile::chain_index_of(uint16_t number) const {
    if (!by_number_ok_) {
        by_number_.assign(size_t(db_.file_blocks) + 1, UINT32_MAX);
        for (size_t ci = 0; ci < chain_.size(); ++ci)
            if (chain_[ci].number < by_number_.size()) by_number_[chain_[ci].number] = uint32_t(ci);
        by_number_ok_ = true;
    }
    return number < by_number_.size() ? by_number_[number] : UINT32_MAX;
}

bool TableFile::in_block_near(std::string_view key, uint16_t number, size_t* ci, size_t* local) const {
    *ci = chain_index_of(number);
    if (*ci >= chain_.size()) return false;
    *local = in_block(*ci, key, key_len_, false);
    return *local < chain_[*ci].count && compare_keys(chain_[*ci].rows + *local * db_.record_size,
                                                      reinterpret_cast<const uint8_t*>(key.data()), key_len_) == 0;
}

size_t TableFile::find_near(std::string_view key, uint16_t number) const {
    size_t ci = 0, local = 0;
    return in_block_near(key, number, &ci, &local) ? start_of(ci) + local : find(key);
}

std::string_view TableFile::row_near(std::string_view key, uint16_t number) const {
    size_t ci = 0, local = 0;
    if (in_block_near(key, number, &ci, &local)) return chain_[ci].row(local, db_.record_size);
    const size_t pos = find(key);
    return pos < size_ ? row(pos) : std::string_view();
}

uint16_t TableFile::block_of(size_t pos) const {
    size_t local = 0;
    return chain_[locate(pos, &local)].number;
}

uint16_t TableFile::allocate_block() {
    header_dirty_ = true;
    uint16_t n;
    if (!free_.empty()) {
        n = free_.front();
        free_.erase(free_.begin());
    } else {
        n = ++db_.file_blocks;
    }
    dirty_blocks_.insert(n);
    return n;
}

void TableFile::free_block(uint16_t number) {
    free_.insert(free_.begin(), number);
    dirty_blocks_.insert(number);
    header_dirty_ = true;
}

uint8_t* TableFile::own_rows(Block& b) {
    if (!b.own) {
        b.own.reset(new uint8_t[capacity_ * db_.record_size]);
        // A block made by insert has no rows yet, nor bytes to copy them from.
        if (b.count > 0) std::memcpy(b.own.get(), b.rows, size_t(b.count) * db_.record_size);
        b.rows = b.own.get();
    }
    return b.own.get();
}

bool TableFile::can_insert() const { return !free_.empty() || db_.file_blocks < 0xFFFF; }

TableFile::Placement TableFile::insert(size_t pos, std::string_view row) {
    header_dirty_ = true;
    Placement out;
    ++size_;
    const size_t rs = db_.record_size;
    if (chain_.empty()) {
        out.block = allocate_block();
        chain_.push_back(Block{out.block, 0, nullptr, nullptr});
        std::memcpy(own_rows(chain_.back()), row.data(), rs);
        chain_.back().count = 1;
        chain_changed();
        leaf_insert(0);
        return out;
    }
    size_t ci = 0, local = 0;
    if (!keyed() || pos + 1 == size_) {
        ci = chain_.size() - 1;
        local = chain_[ci].count;
    } else if (pos > 0) {
        ci = locate(pos - 1, &local);
        ++local;
    }
    if (chain_[ci].count < capacity_) {
        Block& b = chain_[ci];
        uint8_t* rows = own_rows(b);
        std::memmove(rows + (local + 1) * rs, rows + local * rs, (b.count - local) * rs);
        std::memcpy(rows + local * rs, row.data(), rs);
        ++b.count;
        count_changed(ci, 1);
        dirty_blocks_.insert(b.number);
        out.block = b.number;
        leaf_set(ci);
        return out;
    }
    const bool append = ci + 1 == chain_.size() && local == chain_[ci].count;
    const uint16_t n = allocate_block();
    chain_.insert(chain_.begin() + long(ci) + 1, Block{n, 0, nullptr, nullptr});
    chain_changed();
    Block& old_block = chain_[ci];
    Block& new_block = chain_[ci + 1];
    uint8_t* fresh = own_rows(new_block);
    dirty_blocks_.insert(old_block.number);
    if (ci + 2 < chain_.size()) dirty_blocks_.insert(chain_[ci + 2].number);
    if (append) {
        std::memcpy(fresh, row.data(), rs);  // appending after the last row starts a new block
        new_block.count = 1;
        out.block = n;
        leaf_insert(ci + 1);
        return out;
    }
    const size_t keep = (capacity_ + 1) / 2;
    uint8_t* rows = own_rows(old_block);
    const size_t moved = old_block.count - keep;
    std::memcpy(fresh, rows + keep * rs, moved * rs);
    new_block.count = uint16_t(moved);
    old_block.count = uint16_t(keep);
    for (size_t i = 0; i < moved; ++i) out.moved.emplace_back(new_block.row(i, rs));
    out.moved_to = n;
    Block& into = local <= keep ? old_block : new_block;
    const size_t at = local <= keep ? local : local - keep;
    uint8_t* dst = own_rows(into);
    std::memmove(dst + (at + 1) * rs, dst + at * rs, (into.count - at) * rs);
    std::memcpy(dst + at * rs, row.data(), rs);
    ++into.count;
    out.block = into.number;
    leaf_set(ci);
    leaf_insert(ci + 1);
    return out;
}

void TableFile::erase(size_t pos) {
    size_t local = 0;
    const size_t ci = locate(pos, &local);
    header_dirty_ = true;
    Block& b = chain_[ci];
    const size_t rs = db_.record_size;
    uint8_t* rows = own_rows(b);
    std::memmove(rows + local * rs, rows + (local + 1) * rs, (b.count - local - 1) * rs);
    --b.count;
    --size_;
    if (b.count > 0) {
        count_changed(ci, -1);
        dirty_blocks_.insert(b.number);
        leaf_set(ci);
        return;
    }
    chain_changed();
    leaf_erase(ci);
    const uint16_t n = b.number;
    if (ci > 0) dirty_blocks_.insert(chain_[ci - 1].number);
    if (ci + 1 < chain_.size()) dirty_blocks_.insert(chain_[ci + 1].number);
    chain_.erase(chain_.begin() + long(ci));
    free_block(n);
}

void TableFile::replace(size_t pos, std::string_view row) {
    size_t local = 0;
    const size_t ci = locate(pos, &local);
    Block& b = chain_[ci];
    dirty_blocks_.insert(b.number);
    std::memcpy(own_rows(b) + local * db_.record_size, row.data(), db_.record_size);
    if (local == 0) leaf_set(ci);
}

void TableFile::sort_rows(std::vector<uint8_t>& rows, size_t rs, size_t key_len) {
    const size_t n = rows.size() / rs;
    const auto less = [&](uint32_t a, uint32_t b) {
        return std::memcmp(rows.data() + a * rs, rows.data() + b * rs, key_len) < 0;
    };
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = uint32_t(i);
    if (std::is_sorted(order.begin(), order.end(), less)) return;
    std::sort(order.begin(), order.end(), less);
    std::vector<uint8_t> sorted(rows.size());
    for (size_t i = 0; i < n; ++i) std::memcpy(sorted.data() + i * rs, rows.data() + size_t(order[i]) * rs, rs);
    rows.swap(sorted);
}

void TableFile::rebuild(std::vector<uint8_t> rows) {
    init_geometry();
    const size_t rs = db_.record_size;
    if (keyed()) sort_rows(rows, rs, key_len_);
    size_ = rows.size() / rs;
    chain_.clear();
    free_.clear();
    dirty_blocks_.clear();
    const size_t blocks = (size_ + capacity_ - 1) / capacity_;
    image_.reset(new uint8_t[std::max<size_t>(1, rows.size())]);
    if (!rows.empty()) std::memcpy(image_.get(), rows.data(), rows.size());
    for (size_t b = 0; b < blocks; ++b) {
        const size_t first = b * capacity_, count = std::min(size_ - first, capacity_);
        chain_.push_back(Block{uint16_t(b + 1), uint16_t(count), image_.get() + first * rs, nullptr});
    }
    chain_changed();
    leaf_rebuild();
    db_.file_blocks = uint16_t(blocks);
    ix_ = px::Header();
    ensure_index_header();
    rewrite_ = true;
    header_dirty_ = true;
}

void TableFile::sync_header() {
    db_.num_records = uint32_t(size_);
    db_.used_blocks = uint16_t(chain_.size());
    db_.first_block = chain_.empty() ? 0 : chain_.front().number;
    db_.last_block = chain_.empty() ? 0 : chain_.back().number;
    db_.first_free = free_.empty() ? 0 : free_.front();
    px::patch_header(db_);
}

uint64_t TableFile::data_length() const {
    return uint64_t(db_.header_size) + uint64_t(db_.file_blocks) * db_.block_size();
}

std::vector<uint8_t> TableFile::render_block(size_t ci) const {
    std::vector<uint8_t> b(db_.block_size(), 0);
    const Block& blk = chain_[ci];
    px::put_u16(&b[0], ci + 1 < chain_.size() ? chain_[ci + 1].number : 0);
    px::put_u16(&b[2], ci > 0 ? chain_[ci - 1].number : 0);
    px::put_u16(&b[4], uint16_t((int(blk.count) - 1) * int(db_.record_size)));
    std::memcpy(&b[px::kBlockHeaderSize], blk.rows, size_t(blk.count) * db_.record_size);
    return b;
}

std::vector<uint8_t> TableFile::render_free_block(size_t fi) const {
    std::vector<uint8_t> b(db_.block_size(), 0);
    px::put_u16(&b[0], fi + 1 < free_.size() ? free_[fi + 1] : 0);
    px::put_u16(&b[4], uint16_t(-int(db_.record_size)));
    return b;
}

void TableFile::pending_changes(const std::string& data_path, const std::string& index_path,
                                std::vector<FileChange>* out) {
    if (!dirty()) return;
    sync_header();
    FileChange dc;
    dc.path = data_path;
    dc.new_length = data_length();
    dc.regions.push_back({0, db_.raw});
    std::map<uint16_t, size_t> where;  // block -> chain index
    if (rewrite_)
        for (size_t ci = 0; ci < chain_.size(); ++ci) where[chain_[ci].number] = ci;
    else
        for (uint16_t n : dirty_blocks_)
            if (const size_t ci = chain_index_of(n); ci < chain_.size()) where[n] = ci;
    std::map<uint16_t, size_t> free_at;
    for (size_t fi = 0; fi < free_.size(); ++fi)
        if (rewrite_ || dirty_blocks_.count(free_[fi])) free_at[free_[fi]] = fi;
    const uint64_t bs = db_.block_size();
    for (const auto& [n, ci] : where)
        dc.regions.push_back({db_.header_size + uint64_t(n - 1) * bs, render_block(ci)});
    for (const auto& [n, fi] : free_at)
        dc.regions.push_back({db_.header_size + uint64_t(n - 1) * bs, render_free_block(fi)});
    out->push_back(std::move(dc));
    if (keyed()) index_changes(index_path, out);
}

void TableFile::written() {
    // A file left out of the commit rendered no index: what the index file
    // holds stays as it was.
    if (!dirty()) return;
    dirty_blocks_.clear();
    header_dirty_ = false;
    rewrite_ = false;
    if (keyed()) index_shape_ = index_pending_shape_;
    leaf_from_ = SIZE_MAX;
    leaf_to_ = 0;
}

}  // namespace tables
