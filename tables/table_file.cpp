#include "tables/table_file.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace tables {

namespace {

int compare_prefix(std::string_view a, std::string_view b, size_t len) {
    return compare_keys(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()), len);
}

}  // namespace

TableFile TableFile::create(px::Header header, const std::string& data_name, const std::string& index_name) {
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

namespace {

size_t lowest_bit(size_t i) { return i & (~i + 1); }

// The sum of the first k entries of a Fenwick tree whose nodes 1..k hold.
size_t prefix_sum(const std::vector<size_t>& tree, size_t k) {
    size_t sum = 0;
    for (; k > 0; k -= lowest_bit(k)) sum += tree[k];
    return sum;
}

}  // namespace

void TableFile::ensure_counts() const {
    const size_t n = chain_.size();
    if (counts_valid_ == n && counts_.size() == n + 1) return;
    // Node i sums the counts of blocks i - lowest_bit(i) to i - 1: each node
    // from the first that no longer holds is the difference of two sums of
    // the blocks before, those at or past that node's block kept on the way.
    const size_t from = std::min(counts_valid_, n);
    counts_.resize(n + 1);
    std::vector<size_t> sums(n - from + 1);  // sums[k - from]: rows in blocks 0..k-1
    sums[0] = prefix_sum(counts_, from);
    for (size_t i = from + 1; i <= n; ++i) {
        sums[i - from] = sums[i - 1 - from] + chain_[i - 1].count;
        const size_t lo = i - lowest_bit(i);
        counts_[i] = sums[i - from] - (lo >= from ? sums[lo - from] : prefix_sum(counts_, lo));
    }
    counts_valid_ = n;
}

void TableFile::count_changed(size_t ci, int delta) {
    near_block_ = SIZE_MAX;
    for (size_t i = ci + 1; i <= counts_valid_ && i < counts_.size(); i += lowest_bit(i))
        counts_[i] += size_t(ptrdiff_t(delta));
}

void TableFile::chain_changed(size_t from) {
    counts_valid_ = std::min(counts_valid_, from);
    by_number_valid_ = std::min(by_number_valid_, from);
    near_block_ = SIZE_MAX;
}

size_t TableFile::start_of(size_t ci) const {
    if (ci == near_block_) return near_start_;
    ensure_counts();
    return prefix_sum(counts_, ci);
}

size_t TableFile::locate(size_t pos, size_t* local) const {
    // Reading in order stays in the block last located, or goes to the next.
    if (near_block_ < chain_.size() && pos >= near_start_) {
        if (pos < near_start_ + chain_[near_block_].count) {
            *local = pos - near_start_;
            return near_block_;
        }
        if (near_block_ + 1 < chain_.size() &&
            pos < near_start_ + chain_[near_block_].count + chain_[near_block_ + 1].count) {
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
    return block_row(ci, local);
}

std::vector<uint8_t> TableFile::all_rows() const {
    std::vector<uint8_t> out;
    out.reserve(size_ * db_.record_size);
    for (size_t ci = 0; ci < chain_.size(); ++ci) {
        const uint8_t* rows = block_rows(ci);
        out.insert(out.end(), rows, rows + size_t(chain_[ci].count) * db_.record_size);
        next_block_epoch();  // the rows are copied: the block may go
    }
    return out;
}

// Position in block `ci` of the first row >= the key.
size_t TableFile::in_block(size_t ci, std::string_view key, size_t len) const {
    const uint8_t* rows = block_rows(ci);
    const size_t rs = db_.record_size;
    size_t lo = 0, hi = chain_[ci].count;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (compare_keys(rows + mid * rs, reinterpret_cast<const uint8_t*>(key.data()), len) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// The chain block where the first row >= the key lies or after whose end
// it comes: the last whose first key is below it (as the lowest index level
// holds the first keys); the search reads that block alone. SIZE_MAX when
// the first block's first key is not below it.
size_t TableFile::block_for(std::string_view key, size_t len) const {
    const uint8_t* k = reinterpret_cast<const uint8_t*>(key.data());
    size_t lo = 0, hi = chain_.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (compare_keys(leaf_key(mid), k, len) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo == 0 ? SIZE_MAX : lo - 1;
}

size_t TableFile::lower_bound(std::string_view key, size_t len) const {
    if (!keyed()) return size_;
    const size_t ci = block_for(key, len);
    return ci == SIZE_MAX ? 0 : start_of(ci) + in_block(ci, key, len);
}

size_t TableFile::find(std::string_view key) const {
    const size_t p = lower_bound(key, key_len_);
    if (p < size_ && compare_prefix(row(p), key, key_len_) == 0) return p;
    return size_;
}

size_t TableFile::chain_index_of(uint16_t number) const {
    if (by_number_valid_ < chain_.size()) {
        // An entry of a block no longer in the chain, or of one that moved,
        // is set again below (or names a place that no longer has its number).
        by_number_.resize(size_t(db_.file_blocks) + 1, UINT32_MAX);
        for (size_t ci = by_number_valid_; ci < chain_.size(); ++ci)
            if (chain_[ci].number < by_number_.size()) by_number_[chain_[ci].number] = uint32_t(ci);
        by_number_valid_ = chain_.size();
    }
    if (number >= by_number_.size()) return UINT32_MAX;
    const uint32_t ci = by_number_[number];
    return ci < chain_.size() && chain_[ci].number == number ? ci : UINT32_MAX;
}

bool TableFile::in_block_near(std::string_view key, uint16_t number, size_t* ci, size_t* local) const {
    *ci = chain_index_of(number);
    if (*ci >= chain_.size()) return false;
    *local = in_block(*ci, key, key_len_);
    return *local < chain_[*ci].count && compare_keys(block_rows(*ci) + *local * db_.record_size,
                                                      reinterpret_cast<const uint8_t*>(key.data()), key_len_) == 0;
}

size_t TableFile::find_near(std::string_view key, uint16_t number) const {
    size_t ci = 0, local = 0;
    return in_block_near(key, number, &ci, &local) ? start_of(ci) + local : find(key);
}

std::string_view TableFile::row_near(std::string_view key, uint16_t number) const {
    size_t ci = 0, local = 0;
    if (in_block_near(key, number, &ci, &local)) return block_row(ci, local);
    const size_t p = find(key);
    return p < size_ ? row(p) : std::string_view();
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

TableFile::Block TableFile::new_block(uint16_t number) const {
    return Block{number, 0, owned_block(db_.block_size()), nullptr};
}

bool TableFile::can_insert() const { return !free_.empty() || db_.file_blocks < 0xFFFF; }

// A block whose bytes a change rewrites (its rows, or only its link to its
// neighbour) is read and taken into a buffer of its own before the chain
// changes, since a block read afterwards would be checked against a chain
// it no longer fits.
TableFile::Placement TableFile::insert(size_t pos, std::string_view row) {
    header_dirty_ = true;
    Placement out;
    ++size_;
    const size_t rs = db_.record_size;
    if (chain_.empty()) {
        out.block = allocate_block();
        chain_.push_back(new_block(out.block));
        std::memcpy(rows_in(chain_.back()), row.data(), rs);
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
    uint8_t* rows = own_rows(ci);
    if (chain_[ci].count < capacity_) {
        Block& b = chain_[ci];
        std::memmove(rows + (local + 1) * rs, rows + local * rs, (b.count - local) * rs);
        std::memcpy(rows + local * rs, row.data(), rs);
        ++b.count;
        count_changed(ci, 1);
        dirty_blocks_.insert(b.number);
        out.block = b.number;
        leaf_set(ci);
        return out;
    }
    if (ci + 1 < chain_.size()) own_rows(ci + 1);  // its link back changes
    const bool append = ci + 1 == chain_.size() && local == chain_[ci].count;
    const uint16_t n = allocate_block();
    chain_.insert(chain_.begin() + long(ci) + 1, new_block(n));
    chain_changed(ci);
    Block& old_block = chain_[ci];
    Block& fresh_block = chain_[ci + 1];
    uint8_t* fresh = rows_in(fresh_block);
    dirty_blocks_.insert(old_block.number);
    if (ci + 2 < chain_.size()) dirty_blocks_.insert(chain_[ci + 2].number);
    if (append) {
        std::memcpy(fresh, row.data(), rs);  // appending after the last row starts a new block
        fresh_block.count = 1;
        out.block = n;
        leaf_insert(ci + 1);
        return out;
    }
    const size_t keep = (capacity_ + 1) / 2;
    const size_t moved = old_block.count - keep;
    std::memcpy(fresh, rows + keep * rs, moved * rs);
    fresh_block.count = uint16_t(moved);
    old_block.count = uint16_t(keep);
    for (size_t i = 0; i < moved; ++i) out.moved.emplace_back(reinterpret_cast<const char*>(fresh + i * rs), rs);
    out.moved_to = n;
    Block& into = local <= keep ? old_block : fresh_block;
    const size_t at = local <= keep ? local : local - keep;
    uint8_t* dst = rows_in(into);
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
    uint8_t* rows = own_rows(ci);
    if (chain_[ci].count == 1) {
        // The block leaves the chain: its neighbours' links change.
        if (ci > 0) own_rows(ci - 1);
        if (ci + 1 < chain_.size()) own_rows(ci + 1);
    }
    Block& b = chain_[ci];
    const size_t rs = db_.record_size;
    std::memmove(rows + local * rs, rows + (local + 1) * rs, (b.count - local - 1) * rs);
    --b.count;
    --size_;
    if (b.count > 0) {
        count_changed(ci, -1);
        dirty_blocks_.insert(b.number);
        leaf_set(ci);
        return;
    }
    chain_changed(ci);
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
    std::memcpy(own_rows(ci) + local * db_.record_size, row.data(), db_.record_size);
    dirty_blocks_.insert(chain_[ci].number);
    if (local == 0) leaf_set(ci);
}

std::vector<const uint8_t*> TableFile::rows_in_order(size_t key_len) const {
    std::vector<const uint8_t*> rows;
    rows.reserve(size_);
    for (size_t ci = 0; ci < chain_.size(); ++ci) {
        const uint8_t* r = block_rows(ci);
        for (size_t i = 0; i < chain_[ci].count; ++i) rows.push_back(r + i * db_.record_size);
    }
    sort_rows(rows, key_len);
    return rows;
}

// The rows are sorted by their keys' first 16 bytes held beside each row's
// place, the rest of a key compared only where those agree: most steps of
// the sort then touch no row, where comparing the rows themselves would
// visit two rows scattered over the table at every step.
void TableFile::sort_rows(std::vector<const uint8_t*>& rows, size_t key_len) {
    const auto less = [key_len](const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, key_len) < 0; };
    if (std::is_sorted(rows.begin(), rows.end(), less)) return;
    struct Keyed {
        uint64_t high, low;  // the key's first bytes, big-endian: compared as numbers in the keys' order
        const uint8_t* row;
    };
    const size_t head = std::min<size_t>(key_len, 16);
    std::vector<Keyed> keyed(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        uint8_t first[16] = {};
        std::memcpy(first, rows[i], head);
        uint64_t high, low;
        std::memcpy(&high, first, 8);
        std::memcpy(&low, first + 8, 8);
        keyed[i] = {__builtin_bswap64(high), __builtin_bswap64(low), rows[i]};
    }
    std::sort(keyed.begin(), keyed.end(), [key_len, head](const Keyed& a, const Keyed& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return std::memcmp(a.row + head, b.row + head, key_len - head) < 0;
    });
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].row;
}

void TableFile::rebuild(const std::vector<uint8_t>& rows) {
    init_geometry();
    std::vector<const uint8_t*> at;
    at.reserve(rows.size() / db_.record_size);
    for (size_t i = 0; i < rows.size(); i += db_.record_size) at.push_back(rows.data() + i);
    if (keyed()) sort_rows(at, key_len_);
    rebuild(at);
}

// Rows that are this file's own, all of them, in blocks held in buffers of
// their own (none kept as the file holds it), numbered from 1 in chain order
// and full but the last (a work table filled by appending), are laid out by
// moving them within those blocks along the cycles of their order, a row's
// room at hand: where a copy would hold the table twice. False, nothing
// moved, for any other rows.
bool TableFile::rebuild_in_place(const std::vector<const uint8_t*>& rows) {
    const size_t rs = db_.record_size, n = chain_.size();
    if (n == 0 || rows.size() != size_ || size_ != (n - 1) * capacity_ + chain_.back().count) return false;
    std::vector<std::pair<uintptr_t, uint32_t>> starts;  // each block's rows, and its chain index
    starts.reserve(n);
    for (size_t ci = 0; ci < n; ++ci) {
        const Block& b = chain_[ci];
        if (!b.own || b.base || b.number != ci + 1 || (ci + 1 < n && b.count != capacity_)) return false;
        starts.push_back({uintptr_t(b.own.get() + px::kBlockHeaderSize), uint32_t(ci)});
    }
    std::sort(starts.begin(), starts.end());
    // from[p]: where the row that goes to place p is now.
    std::vector<uint32_t> from(size_);
    std::vector<bool> taken(size_, false);
    for (size_t p = 0; p < size_; ++p) {
        const uintptr_t r = uintptr_t(rows[p]);
        auto it = std::upper_bound(starts.begin(), starts.end(), std::make_pair(r, UINT32_MAX));
        if (it == starts.begin()) return false;
        --it;
        const size_t off = r - it->first, ci = it->second;
        if (off % rs != 0 || off / rs >= chain_[ci].count) return false;
        const size_t now = ci * capacity_ + off / rs;
        if (taken[now]) return false;
        taken[now] = true;
        from[p] = uint32_t(now);
    }
    auto place = [&](size_t p) { return rows_in(chain_[p / capacity_]) + (p % capacity_) * rs; };
    std::vector<uint8_t> held(rs);
    for (size_t p = 0; p < size_; ++p) {
        if (!taken[p] || from[p] == p) continue;
        std::memcpy(held.data(), place(p), rs);
        size_t q = p;
        for (; from[q] != p; q = from[q]) {
            std::memcpy(place(q), place(from[q]), rs);
            taken[q] = false;
        }
        std::memcpy(place(q), held.data(), rs);
        taken[q] = false;
    }
    return true;
}

void TableFile::rebuild(const std::vector<const uint8_t*>& rows) {
    init_geometry();
    const size_t rs = db_.record_size;
    const size_t blocks = (rows.size() + capacity_ - 1) / capacity_;
    if (!rebuild_in_place(rows)) {
        size_ = rows.size();
        // The rows may lie in the blocks of the chain they replace.
        std::vector<Block> chain;
        for (size_t b = 0; b < blocks; ++b) {
            const size_t first = b * capacity_, count = std::min(size_ - first, capacity_);
            chain.push_back(new_block(uint16_t(b + 1)));
            chain.back().count = uint16_t(count);
            uint8_t* to = rows_in(chain.back());
            for (size_t i = 0; i < count; ++i) std::memcpy(to + i * rs, rows[first + i], rs);
        }
        chain_ = std::move(chain);
    }
    free_.clear();
    dirty_blocks_.clear();
    store_->clear();  // blocks of the file as it was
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

const uint8_t* TableFile::render_block(size_t ci) {
    Block& blk = chain_[ci];
    uint8_t* b = blk.own.get();
    px::put_u16(b, ci + 1 < chain_.size() ? chain_[ci + 1].number : 0);
    px::put_u16(b + 2, ci > 0 ? chain_[ci - 1].number : 0);
    px::put_u16(b + 4, uint16_t((int(blk.count) - 1) * int(db_.record_size)));
    const size_t used = px::kBlockHeaderSize + size_t(blk.count) * db_.record_size;
    std::memset(b + used, 0, db_.block_size() - used);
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
    const bool header_known = disk_header_.size() == db_.raw.size();
    dc.regions.push_back({0, {}, db_.raw.data(), db_.raw.size(), header_known ? disk_header_.data() : nullptr});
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
        dc.regions.push_back(
            {db_.header_size + uint64_t(n - 1) * bs, {}, render_block(ci), size_t(bs), chain_[ci].base.get()});
    for (const auto& [n, fi] : free_at)
        dc.regions.push_back({db_.header_size + uint64_t(n - 1) * bs, render_free_block(fi)});
    out->push_back(std::move(dc));
    if (keyed()) index_changes(index_path, out);
}

void TableFile::written(bool on_disk) {
    // A file left out of the commit rendered no index: what the index file
    // holds stays as it was.
    if (!dirty()) return;
    if (on_disk && source_) {
        // Laid out afresh, the file may have been made anew under its name.
        if (rewrite_) source_->reopen();
        if (!work_file_) store_->set_file_bytes(data_length());
    }
    // What is written is read back from the file when the cache has given it
    // up. Only the blocks a change touched are visited: a commit costs what
    // it changed, not what the table holds.
    auto give_back = [&](Block& b) {
        b.base.reset();
        if (on_disk && source_ && b.own) store_->put(b.number, std::move(b.own));
    };
    if (rewrite_) {
        for (Block& b : chain_) give_back(b);
    } else {
        for (uint16_t n : owned_)
            if (const size_t ci = chain_index_of(n); ci < chain_.size()) give_back(chain_[ci]);
        for (uint16_t n : dirty_blocks_)
            if (const size_t ci = chain_index_of(n); ci < chain_.size()) give_back(chain_[ci]);
    }
    owned_.clear();
    disk_header_ = db_.raw;
    if (keyed()) index_written();
    dirty_blocks_.clear();
    header_dirty_ = false;
    rewrite_ = false;
    if (keyed()) index_shape_ = index_pending_shape_;
    leaf_from_ = SIZE_MAX;
    leaf_to_ = 0;
}

}  // namespace tables
