#include "tables/table_file.h"

#include <algorithm>
#include <cstring>
#include <map>


namespace tables {

namespace {

int compare_prefix(const std::string& a, const std::string& b, size_t len) {
    return std::memcmp(a.data(), b.data(), len);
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
// entries of the lowest level.
bool read_index_level(const uint8_t* data, size_t len, const px::Header& h, uint16_t block,
                      int level, size_t key_len, std::vector<bool>& seen,
                      std::vector<IndexEntry>* leaves, size_t* entries) {
    size_t avail = 0;
    const uint8_t* b = block_at(data, len, h, block, &avail);
    if (b == nullptr || seen[block]) return false;
    seen[block] = true;
    const size_t rs = h.record_size;
    const size_t capacity = (h.block_size() - px::kBlockHeaderSize) / rs;
    uint32_t count = 0;
    if (!block_records(b, avail, rs, capacity, &count) || count == 0) return false;
    *entries += count;
    for (uint32_t i = 0; i < count; ++i) {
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
            if (!read_index_level(data, len, h, entry.block, level - 1, key_len, seen, leaves, entries))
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
        index_disk_.clear();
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
    index_disk_.clear();
}

ErrorCode TableFile::load(const uint8_t* data, size_t len, const uint8_t* index, size_t index_len,
                          TableFile* out, bool rows_only) {
    TableFile t;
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
            Block blk{n, {}};
            for (uint32_t i = 0; i < count; ++i)
                blk.rows.emplace_back(reinterpret_cast<const char*>(b + px::kBlockHeaderSize + i * rs), rs);
            t.chain_.push_back(std::move(blk));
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
        *out = std::move(t);
        return OK;
    }
    const std::string* prev = nullptr;
    for (const auto& blk : t.chain_)
        for (const auto& r : blk.rows) {
            if (prev && compare_prefix(*prev, r, t.key_len_) >= 0) return ERR_TABLE_CORRUPT;
            prev = &r;
        }
    if (rows_only) {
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
    if (x.file_blocks > 0) {
        if (x.index_levels < 1 || x.index_levels > 8) return ERR_INDEX_CORRUPT;
        std::vector<bool> iseen(size_t(x.file_blocks) + 1, false);
        size_t entries = 0;
        if (!read_index_level(index, index_len, x, x.index_root, x.index_levels, t.key_len_, iseen,
                              &leaves, &entries))
            return ERR_INDEX_CORRUPT;
        if (entries != x.num_records) return ERR_INDEX_CORRUPT;
    } else if (x.num_records != 0) {
        return ERR_INDEX_CORRUPT;
    }
    if (leaves.size() != t.chain_.size()) return ERR_INDEX_CORRUPT;
    for (size_t i = 0; i < leaves.size(); ++i) {
        const Block& b = t.chain_[i];
        if (leaves[i].block != b.number || leaves[i].count != b.rows.size() ||
            std::memcmp(leaves[i].key.data(), b.rows.front().data(), t.key_len_) != 0)
            return ERR_INDEX_CORRUPT;
    }
    t.index_disk_.assign(index, index + index_len);
    *out = std::move(t);
    return OK;
}

void TableFile::ensure_counts() const {
    if (counts_ok_) return;
    const size_t n = chain_.size();
    counts_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        counts_[i] += chain_[i - 1].rows.size();
        const size_t j = i + (i & (~i + 1));
        if (j <= n) counts_[j] += counts_[i];
    }
    counts_ok_ = true;
}

void TableFile::count_changed(size_t ci, int delta) {
    if (!counts_ok_) return;
    for (size_t i = ci + 1; i < counts_.size(); i += i & (~i + 1)) counts_[i] += size_t(ptrdiff_t(delta));
}

size_t TableFile::start_of(size_t ci) const {
    ensure_counts();
    size_t sum = 0;
    for (size_t i = ci; i > 0; i -= i & (~i + 1)) sum += counts_[i];
    return sum;
}

size_t TableFile::locate(size_t pos, size_t* local) const {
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
    return idx;
}

const std::string& TableFile::row(size_t pos) const {
    size_t local = 0;
    const size_t ci = locate(pos, &local);
    return chain_[ci].rows[local];
}

std::vector<std::string> TableFile::all_rows() const {
    std::vector<std::string> out;
    out.reserve(size_);
    for (const auto& b : chain_) out.insert(out.end(), b.rows.begin(), b.rows.end());
    return out;
}

size_t TableFile::lower_bound(const std::string& key, size_t len) const {
    auto less = [len](const std::string& r, const std::string& k) { return std::memcmp(r.data(), k.data(), len) < 0; };
    const auto bit = std::lower_bound(chain_.begin(), chain_.end(), key,
                                      [&](const Block& b, const std::string& k) { return less(b.rows.back(), k); });
    if (bit == chain_.end()) return size_;
    const size_t ci = size_t(bit - chain_.begin());
    return start_of(ci) + size_t(std::lower_bound(bit->rows.begin(), bit->rows.end(), key, less) - bit->rows.begin());
}

size_t TableFile::upper_bound(const std::string& key, size_t len) const {
    auto less = [len](const std::string& k, const std::string& r) { return std::memcmp(k.data(), r.data(), len) < 0; };
    const auto bit = std::upper_bound(chain_.begin(), chain_.end(), key,
                                      [&](const std::string& k, const Block& b) { return less(k, b.rows.back()); });
    if (bit == chain_.end()) return size_;
    const size_t ci = size_t(bit - chain_.begin());
    return start_of(ci) + size_t(std::upper_bound(bit->rows.begin(), bit->rows.end(), key, less) - bit->rows.begin());
}

size_t TableFile::find(const std::string& key) const {
    const size_t p = lower_bound(key, key_len_);
    if (p < size_ && compare_prefix(row(p), key, key_len_) == 0) return p;
    return size_;
}

const std::string* TableFile::find_row(const std::string& key, uint16_t* block) const {
    auto less = [this](const std::string& r, const std::string& k) { return std::memcmp(r.data(), k.data(), key_len_) < 0; };
    const auto bit = std::lower_bound(chain_.begin(), chain_.end(), key,
                                      [&](const Block& b, const std::string& k) { return less(b.rows.back(), k); });
    if (bit == chain_.end()) return nullptr;
    const auto it = std::lower_bound(bit->rows.begin(), bit->rows.end(), key, less);
    if (compare_prefix(*it, key, key_len_) != 0) return nullptr;
    if (block) *block = bit->number;
    return &*it;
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

void TableFile::leaf_set(size_t ci) {
    if (!keyed()) return;
    uint8_t* e = leaf_.data() + ci * (key_len_ + 6);
    std::memcpy(e, chain_[ci].rows.front().data(), key_len_);
    px::encode_short(int16_t(chain_[ci].number), e + key_len_);
    px::encode_short(int16_t(std::min<size_t>(chain_[ci].rows.size(), 32767)), e + key_len_ + 2);
    px::encode_short(0, e + key_len_ + 4);
}

void TableFile::leaf_insert(size_t ci) {
    if (!keyed()) return;
    const size_t es = key_len_ + 6;
    leaf_.insert(leaf_.begin() + long(ci * es), es, 0);
    leaf_set(ci);
}

void TableFile::leaf_erase(size_t ci) {
    if (!keyed()) return;
    const size_t es = key_len_ + 6;
    leaf_.erase(leaf_.begin() + long(ci * es), leaf_.begin() + long((ci + 1) * es));
}

void TableFile::leaf_rebuild() {
    leaf_.assign(keyed() ? chain_.size() * (key_len_ + 6) : 0, 0);
    if (keyed())
        for (size_t ci = 0; ci < chain_.size(); ++ci) leaf_set(ci);
}

bool TableFile::can_insert() const { return !free_.empty() || db_.file_blocks < 0xFFFF; }

TableFile::Placement TableFile::insert(size_t pos, std::string row) {
    header_dirty_ = true;
    Placement out;
    ++size_;
    if (chain_.empty()) {
        out.block = allocate_block();
        chain_.push_back({out.block, {std::move(row)}});
        chain_changed();
        leaf_insert(0);
        return out;
    }
    size_t ci = 0, local = 0;
    if (!keyed() || pos + 1 == size_) {
        ci = chain_.size() - 1;
        local = chain_[ci].rows.size();
    } else if (pos > 0) {
        ci = locate(pos - 1, &local);
        ++local;
    }
    auto& rows = chain_[ci].rows;
    if (rows.size() < capacity_) {
        rows.insert(rows.begin() + long(local), std::move(row));
        count_changed(ci, 1);
        dirty_blocks_.insert(chain_[ci].number);
        out.block = chain_[ci].number;
        leaf_set(ci);
        return out;
    }
    const bool append = ci + 1 == chain_.size() && local == rows.size();
    const uint16_t n = allocate_block();
    chain_.insert(chain_.begin() + long(ci) + 1, Block{n, {}});
    chain_changed();
    Block& old_block = chain_[ci];
    Block& new_block = chain_[ci + 1];
    dirty_blocks_.insert(old_block.number);
    if (ci + 2 < chain_.size()) dirty_blocks_.insert(chain_[ci + 2].number);
    if (append) {
        new_block.rows.push_back(std::move(row));  // appending after the last row starts a new block
        out.block = n;
        leaf_insert(ci + 1);
        return out;
    }
    const size_t keep = (capacity_ + 1) / 2;
    new_block.rows.assign(std::make_move_iterator(old_block.rows.begin() + long(keep)),
                          std::make_move_iterator(old_block.rows.end()));
    old_block.rows.resize(keep);
    out.moved = new_block.rows;
    out.moved_to = n;
    if (local <= keep) {
        old_block.rows.insert(old_block.rows.begin() + long(local), std::move(row));
        out.block = old_block.number;
    } else {
        new_block.rows.insert(new_block.rows.begin() + long(local - keep), std::move(row));
        out.block = n;
    }
    leaf_set(ci);
    leaf_insert(ci + 1);
    return out;
}

void TableFile::erase(size_t pos) {
    size_t local = 0;
    const size_t ci = locate(pos, &local);
    header_dirty_ = true;
    auto& rows = chain_[ci].rows;
    rows.erase(rows.begin() + long(local));
    --size_;
    if (!rows.empty()) {
        count_changed(ci, -1);
        dirty_blocks_.insert(chain_[ci].number);
        leaf_set(ci);
        return;
    }
    chain_changed();
    leaf_erase(ci);
    const uint16_t n = chain_[ci].number;
    if (ci > 0) dirty_blocks_.insert(chain_[ci - 1].number);
    if (ci + 1 < chain_.size()) dirty_blocks_.insert(chain_[ci + 1].number);
    chain_.erase(chain_.begin() + long(ci));
    free_block(n);
}

void TableFile::replace(size_t pos, std::string row) {
    size_t local = 0;
    const size_t ci = locate(pos, &local);
    dirty_blocks_.insert(chain_[ci].number);
    chain_[ci].rows[local] = std::move(row);
    if (local == 0) leaf_set(ci);
}

void TableFile::rebuild(std::vector<std::string> rows) {
    init_geometry();
    if (keyed())
        std::sort(rows.begin(), rows.end(), [this](const std::string& a, const std::string& b) {
            return compare_prefix(a, b, key_len_) < 0;
        });
    size_ = rows.size();
    chain_.clear();
    free_.clear();
    dirty_blocks_.clear();
    uint16_t n = 0;
    for (size_t i = 0; i < rows.size(); i += capacity_) {
        Block b{++n, {}};
        const size_t end = std::min(rows.size(), i + capacity_);
        b.rows.assign(std::make_move_iterator(rows.begin() + long(i)), std::make_move_iterator(rows.begin() + long(end)));
        chain_.push_back(std::move(b));
    }
    chain_changed();
    leaf_rebuild();
    db_.file_blocks = n;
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
    px::put_u16(&b[4], uint16_t((int(blk.rows.size()) - 1) * int(db_.record_size)));
    for (size_t i = 0; i < blk.rows.size(); ++i)
        std::memcpy(&b[px::kBlockHeaderSize + i * db_.record_size], blk.rows[i].data(), db_.record_size);
    return b;
}

std::vector<uint8_t> TableFile::render_free_block(size_t fi) const {
    std::vector<uint8_t> b(db_.block_size(), 0);
    px::put_u16(&b[0], fi + 1 < free_.size() ? free_[fi + 1] : 0);
    px::put_u16(&b[4], uint16_t(-int(db_.record_size)));
    return b;
}

void TableFile::render_index(std::vector<uint8_t>& img) const {
    const size_t rs = ix_.record_size, bs = ix_.block_size(), hs = ix_.header_size;
    const size_t per_block = (bs - px::kBlockHeaderSize) / rs;
    // Entries a level, the data blocks' level first; above each level that
    // does not fit one block, a level of its blocks' first keys.
    std::vector<size_t> entries{chain_.size()};
    while (entries.back() > per_block) entries.push_back((entries.back() + per_block - 1) / per_block);
    const size_t levels = entries.size();
    std::vector<size_t> blocks(levels), base(levels);
    size_t next = 1;
    for (size_t l = levels; l-- > 0;) {  // numbered from the root down
        blocks[l] = (entries[l] + per_block - 1) / per_block;
        base[l] = next;
        next += blocks[l];
    }
    const size_t total = next - 1;
    img.resize(hs + total * bs);
    std::memcpy(img.data(), ix_.raw.data(), hs);
    const size_t es = key_len_ + 6;
    auto entry_at = [&](size_t level, size_t i) {
        const size_t number = base[level] + i / per_block;
        return img.data() + hs + (number - 1) * bs + px::kBlockHeaderSize + (i % per_block) * rs;
    };
    // records under each entry of the level being written
    std::vector<uint32_t> sums(chain_.size()), upper;
    for (size_t i = 0; i < chain_.size(); ++i) sums[i] = uint32_t(chain_[i].rows.size());
    for (size_t l = 0; l < levels; ++l) {
        upper.assign(blocks[l], 0);
        for (size_t b = 0; b < blocks[l]; ++b) {
            const size_t number = base[l] + b;
            uint8_t* blk = img.data() + hs + (number - 1) * bs;
            const size_t first = b * per_block, n = std::min(per_block, entries[l] - first);
            px::put_u16(blk, number < total ? uint16_t(number + 1) : 0);
            px::put_u16(blk + 2, uint16_t(number - 1));
            px::put_u16(blk + 4, uint16_t((n - 1) * rs));
            uint8_t* e = blk + px::kBlockHeaderSize;
            if (l == 0) {
                std::memcpy(e, leaf_.data() + first * es, n * es);
            } else {
                for (size_t i = first; i < first + n; ++i, e += rs) {
                    std::memcpy(e, entry_at(l - 1, i * per_block), key_len_);
                    px::encode_short(int16_t(base[l - 1] + i), e + key_len_);
                    px::encode_short(int16_t(std::min<uint32_t>(sums[i], 32767)), e + key_len_ + 2);
                    px::encode_short(0, e + key_len_ + 4);
                }
            }
            for (size_t i = first; i < first + n; ++i) upper[b] += sums[i];
            std::memset(blk + px::kBlockHeaderSize + n * rs, 0, bs - px::kBlockHeaderSize - n * rs);
        }
        sums.swap(upper);
    }
    px::Header counts;
    counts.num_records = 0;
    for (size_t n : entries) counts.num_records += uint32_t(n);
    if (chain_.empty()) counts.num_records = 0;
    counts.used_blocks = counts.file_blocks = uint16_t(total);
    counts.first_block = total ? 1 : 0;
    counts.last_block = uint16_t(total);
    counts.index_root = 1;
    counts.index_levels = uint8_t(chain_.empty() ? 0 : levels);  // an empty index has no level, as Paradox writes it
    counts.file_type = ix_.file_type;
    counts.block_kb = ix_.block_kb;
    counts.key_fields = ix_.key_fields;
    counts.index_field = ix_.index_field;
    counts.first_free = 0;
    px::patch_header_bytes(counts, img.data());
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
    if (rewrite_) {
        for (size_t ci = 0; ci < chain_.size(); ++ci) where[chain_[ci].number] = ci;
    } else if (!dirty_blocks_.empty()) {
        for (size_t ci = 0; ci < chain_.size(); ++ci)
            if (dirty_blocks_.count(chain_[ci].number)) where[chain_[ci].number] = ci;
    }
    std::map<uint16_t, size_t> free_at;
    for (size_t fi = 0; fi < free_.size(); ++fi)
        if (rewrite_ || dirty_blocks_.count(free_[fi])) free_at[free_[fi]] = fi;
    const uint64_t bs = db_.block_size();
    for (const auto& [n, ci] : where)
        dc.regions.push_back({db_.header_size + uint64_t(n - 1) * bs, render_block(ci)});
    for (const auto& [n, fi] : free_at)
        dc.regions.push_back({db_.header_size + uint64_t(n - 1) * bs, render_free_block(fi)});
    out->push_back(std::move(dc));
    if (!keyed()) return;
    render_index(index_pending_);
    FileChange ic;
    ic.path = index_path;
    ic.new_length = index_pending_.size();
    const size_t hs = ix_.header_size, ibs = ix_.block_size();
    for (size_t off = 0; off < index_pending_.size();) {
        const size_t end = std::min(index_pending_.size(), off == 0 ? hs : off + ibs);
        const bool same = !rewrite_ && end <= index_disk_.size() &&
                          std::equal(index_pending_.begin() + long(off), index_pending_.begin() + long(end),
                                     index_disk_.begin() + long(off));
        if (!same)
            ic.regions.push_back({off, std::vector<uint8_t>(index_pending_.begin() + long(off),
                                                            index_pending_.begin() + long(end))});
        off = end;
    }
    if (!ic.regions.empty() || index_disk_.size() != index_pending_.size() || rewrite_)
        out->push_back(std::move(ic));
}

void TableFile::written() {
    // A file left out of the commit rendered no new index image: keep the
    // one on disk to compare the next change against.
    if (!dirty()) return;
    dirty_blocks_.clear();
    header_dirty_ = false;
    rewrite_ = false;
    if (keyed()) index_disk_.swap(index_pending_);
}

}  // namespace tables
