// Opening a table file: its header, then either its index alone (the chain
// of blocks with their rows' counts and first keys, the first block and the
// free list read to check them) or the whole file, every block followed
// along its chain and checked; and the check of a block read later, against
// the chain and the index it was opened with.
#include <algorithm>
#include <cstring>
#include <new>

#include "tables/file_system.h"
#include "tables/table_file.h"

namespace tables {

namespace {

// Eight bytes an entry: an index of many blocks costs little to walk.
struct IndexEntry {
    uint32_t at = 0;  // the key's place in the index's bytes
    uint16_t block = 0;
    uint16_t count = 0;
    const uint8_t* key(const uint8_t* index) const { return index + at; }
};

// Where block `n` of a file lies and how many of its bytes are present.
const uint8_t* block_at(const uint8_t* data, size_t len, const px::Header& h, uint16_t n, size_t* available) {
    if (n == 0 || n > h.file_blocks) return nullptr;
    const uint64_t off = uint64_t(h.header_size) + uint64_t(n - 1) * h.block_size();
    if (off + px::kBlockHeaderSize > len) return nullptr;
    *available = size_t(std::min<uint64_t>(len - off, h.block_size()));
    return data + off;
}

// Reads the records of one block; false when its header does not fit.
bool block_records(const uint8_t* b, size_t available, size_t record_size, size_t capacity, uint32_t* count) {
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
bool read_index_level(const uint8_t* data, size_t len, const px::Header& h, uint16_t block, int level, size_t key_len,
                      std::vector<bool>& seen, std::vector<IndexEntry>* leaves, size_t* entries,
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
        entry.at = uint32_t(e - data);
        int16_t v = 0;
        if (!px::decode_short(e + key_len, &v) || v == 0) return false;
        entry.block = uint16_t(v);  // block numbers use all 16 bits
        if (level == 1) {
            // The records of a data block: checked against the block.
            if (!px::decode_short(e + key_len + 2, &v) || v < 0) return false;
            entry.count = uint16_t(v);
            leaves->push_back(entry);
        } else {
            // Above the lowest level the count (records under the entry)
            // finds nothing and is not checked: other writers store it
            // wrapped past 32,767.
            const size_t first = leaves->size();
            if (!read_index_level(data, len, h, entry.block, level - 1, key_len, seen, leaves, entries, placed))
                return false;
            if (leaves->size() == first || std::memcmp((*leaves)[first].key(data), e, key_len) != 0) return false;
        }
    }
    return true;
}

// The index's header, checked against the data file's, and its lowest
// level's entries.
ErrorCode parse_index(const uint8_t* index, size_t index_len, const px::Header& h, size_t key_len, px::Header* x,
                      std::vector<IndexEntry>* leaves, std::vector<std::vector<uint16_t>>* placed) {
    ErrorCode rc = px::parse_header(index, index_len, true, x);
    if (rc != OK) return rc == ERR_UNSUPPORTED_TABLE ? rc : ERR_INDEX_CORRUPT;
    const uint8_t want_type = h.file_type == px::kKeyedData ? px::kPrimaryIndex : px::kSecondaryIndex;
    if (x->file_type != want_type || x->fields.size() != h.key_fields) return ERR_INDEX_CORRUPT;
    for (size_t i = 0; i < x->fields.size(); ++i)
        if (x->fields[i].type != h.fields[i].type || x->fields[i].size != h.fields[i].size) return ERR_INDEX_CORRUPT;
    if (x->file_blocks > 0) {
        if (x->index_levels < 1 || x->index_levels > 8) return ERR_INDEX_CORRUPT;
        leaves->reserve(std::min<size_t>(x->num_records, index_len / x->record_size));
        std::vector<bool> iseen(size_t(x->file_blocks) + 1, false);
        size_t entries = 0;
        if (!read_index_level(index, index_len, *x, x->index_root, x->index_levels, key_len, iseen, leaves, &entries,
                              placed))
            return ERR_INDEX_CORRUPT;
        if (entries != x->num_records) return ERR_INDEX_CORRUPT;
    } else if (x->num_records != 0) {
        return ERR_INDEX_CORRUPT;
    }
    return OK;
}

bool keyed_type(const px::Header& h) {
    return h.file_type == px::kKeyedData || h.file_type == px::kSecondaryData ||
           h.file_type == px::kSecondaryDataNonInc;
}

const uint8_t* zero_rows() {
    static const std::vector<uint8_t> zeros(size_t(32) << 10, 0);
    return zeros.data();
}

}  // namespace

TableFile::TableFile() : store_(std::make_unique<BlockStore>()) {}
TableFile::~TableFile() = default;
TableFile::TableFile(TableFile&&) noexcept = default;
TableFile& TableFile::operator=(TableFile&&) noexcept = default;

ErrorCode TableFile::corrupt(bool index) const {
    if (index) return detailed_error(ERR_INDEX_CORRUPT, index_display_ + ": damaged");
    // The data file of a secondary index is part of that index.
    const bool of_index = db_.file_type == px::kSecondaryData || db_.file_type == px::kSecondaryDataNonInc;
    return detailed_error(of_index ? ERR_INDEX_CORRUPT : ERR_TABLE_CORRUPT, data_display_ + ": damaged");
}

ErrorCode TableFile::mismatch() const {
    return detailed_error(ERR_INDEX_CORRUPT, data_display_ + ": does not match its table");
}

// A block read from the file fits the chain it was opened with: as many
// rows as the index gave it, linked to the block that follows it in the
// chain, its keys in order, its first key the index's and all below the
// next block's. Which file is at fault, if any.
TableFile::Damage TableFile::check_block(size_t ci, const uint8_t* b, size_t got) const {
    const Block& blk = chain_[ci];
    uint32_t count = 0;
    if (got < px::kBlockHeaderSize || !block_records(b, got, db_.record_size, capacity_, &count)) return Damage::Data;
    if (count != blk.count) return Damage::Data;  // the header's sum of counts and the index say otherwise
    if (px::get_u16(b) != (ci + 1 < chain_.size() ? chain_[ci + 1].number : 0)) return Damage::Data;
    if (!keyed()) return Damage::None;
    const uint8_t* rows = b + px::kBlockHeaderSize;
    const size_t rs = db_.record_size;
    if (std::memcmp(rows, leaf_key(ci), key_len_) != 0) return Damage::Index;
    for (size_t i = 1; i < count; ++i)
        if (compare_keys(rows + (i - 1) * rs, rows + i * rs, key_len_) >= 0) return Damage::Data;
    if (ci + 1 < chain_.size() && compare_keys(rows + (count - 1) * rs, leaf_key(ci + 1), key_len_) >= 0)
        return Damage::Data;
    return Damage::None;
}

ErrorCode TableFile::read_block(size_t ci, std::unique_ptr<uint8_t[]>* out) const {
    const size_t bs = db_.block_size();
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[bs]);
    if (!bytes) return detailed_error(ERR_IO, data_display_ + ": " + std::strerror(ENOMEM));
    size_t got = 0;
    const uint64_t at = uint64_t(db_.header_size) + uint64_t(chain_[ci].number - 1) * bs;
    if (!source_) return corrupt(false);
    if (ErrorCode rc = source_->read(at, bytes.get(), bs, &got)) return rc;
    std::memset(bytes.get() + got, 0, bs - got);
    if (const Damage d = check_block(ci, bytes.get(), got); d != Damage::None) return corrupt(d == Damage::Index);
    *out = std::move(bytes);
    return OK;
}

// A block not in memory is read with its neighbours in the file, kReadRun
// bytes at a time, while the cache has room for them (one read where a
// search or a scan in another order would make one a block, on a disk where
// a read of a few blocks costs what one costs; once the cache is full, its
// neighbours would only push out blocks that are wanted); each neighbour in
// the chain not in memory is checked and kept as well, one that does not
// check out left to the call that needs it. While BlocksAlone lives, it is
// read alone and not kept (glance_rows).
const uint8_t* TableFile::block_rows(size_t ci) const {
    constexpr size_t kReadRun = size_t(32) << 10;
    const Block& b = chain_[ci];
    if (b.own) return b.own.get() + px::kBlockHeaderSize;
    if (const uint8_t* held = store_->find(b.number)) return held + px::kBlockHeaderSize;
    if (blocks_alone_look()) return glance_rows(ci);
    const size_t bs = db_.block_size();
    const size_t per_read = block_cache_has_room(kReadRun) ? std::max<size_t>(1, kReadRun / bs) : 1;
    const size_t first = (b.number - 1u) / per_read * per_read + 1;
    const size_t last = std::min<size_t>(first + per_read - 1, db_.file_blocks);
    static std::vector<uint8_t> run;
    run.resize((last - first + 1) * bs);
    size_t got = 0;
    ErrorCode rc =
        source_ ? source_->read(db_.header_size + (first - 1) * bs, run.data(), run.size(), &got) : corrupt(false);
    const uint8_t* wanted = nullptr;
    for (size_t n = first; rc == OK && n <= last; ++n) {
        const size_t at = (n - first) * bs, have = got > at ? std::min(bs, got - at) : 0;
        const size_t cn = n == b.number ? ci : chain_index_of(uint16_t(n));
        if (cn >= chain_.size() || chain_[cn].own || (n != b.number && store_->holds(uint16_t(n)))) continue;
        if (const Damage d = check_block(cn, run.data() + at, have); d != Damage::None) {
            if (n == b.number) rc = corrupt(d == Damage::Index);
            continue;
        }
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[bs]);
        std::memcpy(bytes.get(), run.data() + at, have);
        std::memset(bytes.get() + have, 0, bs - have);
        uint8_t* kept = store_->put(uint16_t(n), std::move(bytes), bs);
        if (n == b.number) wanted = kept;
    }
    if (wanted) return wanted + px::kBlockHeaderSize;
    note_block_fault(rc != OK ? rc : corrupt(false));
    return zero_rows();
}

// A block read while BlocksAlone lives: into one buffer, checked, and not
// kept; asked for again in the same look, it is not read again.
const uint8_t* TableFile::glance_rows(size_t ci) const {
    static std::vector<uint8_t> buffer;
    static const TableFile* of = nullptr;
    static uint16_t number = 0;
    static uint64_t look = 0;
    const Block& b = chain_[ci];
    if (of == this && number == b.number && look == blocks_alone_look()) return buffer.data() + px::kBlockHeaderSize;
    of = nullptr;
    const size_t bs = db_.block_size();
    buffer.resize(bs);
    size_t got = 0;
    const uint64_t at = uint64_t(db_.header_size) + uint64_t(b.number - 1) * bs;
    ErrorCode rc = source_ ? source_->read(at, buffer.data(), bs, &got) : corrupt(false);
    if (rc == OK) {
        std::memset(buffer.data() + got, 0, bs - got);
        if (const Damage d = check_block(ci, buffer.data(), got); d != Damage::None) rc = corrupt(d == Damage::Index);
    }
    if (rc != OK) {
        note_block_fault(rc);
        return zero_rows();
    }
    of = this;
    number = b.number;
    look = blocks_alone_look();
    return buffer.data() + px::kBlockHeaderSize;
}

// The block as read is kept beside its changed copy until it is written:
// the log takes the old bytes from it (a work table's log none).
uint8_t* TableFile::own_rows(size_t ci) {
    Block& b = chain_[ci];
    if (!b.own) {
        owned_.push_back(b.number);
        const size_t bs = db_.block_size();
        if (!store_->holds(b.number)) block_rows(ci);
        if (std::unique_ptr<uint8_t[]> held = store_->take(b.number)) {
            if (work_file_) {
                b.own = owned_block(std::move(held));
            } else {
                b.base = owned_block(std::move(held));
                b.own = owned_block(bs);
                std::memcpy(b.own.get(), b.base.get(), bs);
            }
        } else {  // unreadable: the fault is noted
            b.own = owned_block(bs);
            std::memset(b.own.get(), 0, bs);
        }
    }
    return rows_in(b);
}

ErrorCode TableFile::read_header(BlockSource& data, uint64_t data_size, px::Header* out) {
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(data_size, 2048)));
    size_t got = 0;
    if (ErrorCode rc = data.read(0, head.data(), head.size(), &got)) return rc;
    head.resize(got);
    if (got >= 4) {
        // The whole header, however long its field names make it.
        const size_t wanted = size_t(std::min<uint64_t>(data_size, px::get_u16(&head[2])));
        if (wanted > got) {
            head.resize(wanted);
            size_t more = 0;
            if (ErrorCode rc = data.read(got, head.data() + got, wanted - got, &more)) return rc;
            head.resize(got + more);
        }
    }
    return px::parse_header(head.data(), head.size(), false, out);
}

// Reads a whole file: the chain followed from the header's first block,
// every block and the free list checked, then the index against the chain.
ErrorCode TableFile::load_whole(const uint8_t* data, size_t len, const uint8_t* index, size_t index_len, TableFile* out,
                                bool rows_only, RowVisitor* visit) {
    TableFile t;
    ErrorCode rc = px::parse_header(data, len, false, &t.db_);
    if (rc != OK) return rc;
    const px::Header& h = t.db_;
    if (keyed_type(h) && h.key_fields == 0) return ERR_TABLE_CORRUPT;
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
    std::vector<const uint8_t*> rows;  // of each chain block
    if ((rc = t.follow_chain(data, len, &seen, &rows))) return rc;
    if ((rc = t.gather_free_blocks(data, len, &seen))) return rc;
    if (t.header_dirty_)
        for (const auto& b : t.chain_) t.dirty_blocks_.insert(b.number);
    t.chain_changed();
    t.size_ = size_t(h.num_records);  // as many as the chain holds
    t.leaf_.assign(t.keyed() ? t.chain_.size() * (t.key_len_ + 6) : 0, 0);
    for (size_t ci = 0; t.keyed() && ci < t.chain_.size(); ++ci) t.leaf_put(ci, rows[ci]);
    t.leaf_changed(0, SIZE_MAX);

    if (t.keyed() && (rc = t.check_key_order(rows, visit))) return rc;
    if (t.keyed() && !rows_only && (rc = t.check_index(index, index_len, rows))) return rc;
    // The blocks the next write mends are held in memory from now on.
    for (size_t ci = 0; ci < t.chain_.size(); ++ci)
        if (t.dirty_blocks_.count(t.chain_[ci].number)) {
            t.chain_[ci].own = owned_block(h.block_size());
            std::memcpy(t.rows_in(t.chain_[ci]), rows[ci], size_t(t.chain_[ci].count) * rs);
        }
    *out = std::move(t);
    return OK;
}

// The chain followed from the header's first block, each block checked and
// seen once, its rows counted against the header's; *rows: where each
// chain block's rows lie in `data`. An empty block in the chain goes on the
// free list, to be freed on the next write.
ErrorCode TableFile::follow_chain(const uint8_t* data, size_t len, std::vector<bool>* seen,
                                  std::vector<const uint8_t*>* rows) {
    const px::Header& h = db_;
    uint64_t total = 0;
    uint16_t last = 0;
    for (uint16_t n = h.first_block; n != 0;) {
        size_t avail = 0;
        const uint8_t* b = block_at(data, len, h, n, &avail);
        if (b == nullptr || (*seen)[n]) return ERR_TABLE_CORRUPT;
        (*seen)[n] = true;
        uint32_t count = 0;
        if (!block_records(b, avail, h.record_size, capacity_, &count)) return ERR_TABLE_CORRUPT;
        total += count;
        if (total > h.num_records) return ERR_TABLE_CORRUPT;
        if (count > 0) {
            chain_.push_back(Block{n, uint16_t(count), nullptr, nullptr});
            rows->push_back(b + px::kBlockHeaderSize);
        } else {
            free_.push_back(n);
            header_dirty_ = true;
        }
        last = n;
        n = px::get_u16(b);
    }
    if (total != h.num_records) return ERR_TABLE_CORRUPT;
    if (h.last_block != last) return ERR_TABLE_CORRUPT;
    if (chain_.empty() && h.num_records != 0) return ERR_TABLE_CORRUPT;
    return OK;
}

// The free list followed from the header's first free block, each block
// seen once; the blocks on no list at all join it. The blocks whose links
// the next write must mend are marked dirty.
ErrorCode TableFile::gather_free_blocks(const uint8_t* data, size_t len, std::vector<bool>* seen) {
    const px::Header& h = db_;
    std::vector<uint16_t> listed;
    for (uint16_t n = h.first_free; n != 0;) {
        size_t avail = 0;
        const uint8_t* b = block_at(data, len, h, n, &avail);
        if (b == nullptr || (*seen)[n]) return ERR_TABLE_CORRUPT;
        (*seen)[n] = true;
        listed.push_back(n);
        n = px::get_u16(b);
    }
    for (uint16_t n = 1; n <= h.file_blocks; ++n)
        if (!(*seen)[n]) {
            listed.push_back(n);
            dirty_blocks_.insert(n);
            header_dirty_ = true;
        }
    for (uint16_t n : free_) dirty_blocks_.insert(n);
    free_.insert(free_.end(), listed.begin(), listed.end());
    if (!free_.empty() && free_.front() != h.first_free) {
        dirty_blocks_.insert(free_.front());
        for (size_t i = 0; i + 1 < free_.size(); ++i) dirty_blocks_.insert(free_[i]);
    }
    return OK;
}

// The rows of a keyed file, chain block by chain block, each key greater
// than the one before; each row handed to `visit` (if any) as it is met.
ErrorCode TableFile::check_key_order(const std::vector<const uint8_t*>& rows, RowVisitor* visit) const {
    const uint8_t* prev = nullptr;
    if (visit) visit->begin(db_);
    for (size_t ci = 0; ci < chain_.size(); ++ci)
        for (size_t i = 0; i < chain_[ci].count; ++i) {
            const uint8_t* r = rows[ci] + i * db_.record_size;
            if (prev && compare_keys(prev, r, key_len_) >= 0) return ERR_TABLE_CORRUPT;
            if (visit) visit->row(r);
            prev = r;
        }
    return OK;
}

// The index read whole and its lowest level compared with the chain: an
// entry for each chain block, with its number, its count and its first key.
ErrorCode TableFile::check_index(const uint8_t* index, size_t index_len, const std::vector<const uint8_t*>& rows) {
    if (index == nullptr) return ERR_INDEX_MISSING;
    std::vector<IndexEntry> leaves;
    std::vector<std::vector<uint16_t>> placed;
    if (ErrorCode rc = parse_index(index, index_len, db_, key_len_, &ix_, &leaves, &placed)) return rc;
    if (leaves.size() != chain_.size()) return ERR_INDEX_CORRUPT;
    for (size_t i = 0; i < leaves.size(); ++i) {
        const Block& b = chain_[i];
        if (leaves[i].block != b.number || leaves[i].count != b.count ||
            std::memcmp(leaves[i].key(index), rows[i], key_len_) != 0)
            return ERR_INDEX_CORRUPT;
    }
    keep_index_shape(placed);
    return OK;
}

// An index laid out as this engine lays it out (from the root down, level
// by level, every block full but a level's last, each linked to the next)
// is written a block at a time from the first change on; another is
// written whole.
void TableFile::keep_index_shape(const std::vector<std::vector<uint16_t>>& placed) {
    const px::Header& x = ix_;
    const IndexLayout ours = index_layout(chain_.size(), (x.block_size() - px::kBlockHeaderSize) / x.record_size);
    bool same = x.index_root == 1 && x.file_blocks == ours.total && placed.size() == ours.entries.size();
    for (size_t l = 0; same && l < placed.size(); ++l) {
        same = placed[l].size() == ours.entries[l];
        for (size_t i = 0; same && i < placed[l].size(); ++i) same = placed[l][i] == ours.base[l] + i / ours.per_block;
    }
    if (same) {
        index_shape_ = ours.entries;
        leaf_from_ = SIZE_MAX;  // the lowest level is as the file holds it
        leaf_to_ = 0;
    }
}

// Opens a keyed file by its index: the chain and the counts from the
// index's lowest level, checked against the header and the free list, and
// the first block read. Any disagreement is for load_whole to tell apart.
ErrorCode TableFile::load_by_index(BlockSource& data, uint64_t data_size, const uint8_t* index, size_t index_len) {
    const px::Header& h = db_;
    init_geometry();
    if (capacity_ == 0) return ERR_TABLE_CORRUPT;
    const uint64_t bs = h.block_size();
    if (h.file_blocks > 0 && uint64_t(h.header_size) + (h.file_blocks - 1) * bs + px::kBlockHeaderSize > data_size)
        return ERR_TABLE_CORRUPT;
    std::vector<IndexEntry> leaves;
    std::vector<std::vector<uint16_t>> placed;
    if (ErrorCode rc = parse_index(index, index_len, h, key_len_, &ix_, &leaves, &placed)) return rc;
    std::vector<bool> seen(size_t(h.file_blocks) + 1, false);
    leaf_.resize(leaves.size() * (key_len_ + 6));
    chain_.reserve(leaves.size());
    uint64_t total = 0;
    for (size_t i = 0; i < leaves.size(); ++i) {
        const IndexEntry& e = leaves[i];
        if (e.block > h.file_blocks || seen[e.block] || e.count == 0 || e.count > capacity_) return ERR_INDEX_CORRUPT;
        // The last block may end with the file, but not before its rows.
        if (h.header_size + (e.block - 1) * bs + px::kBlockHeaderSize + e.count * h.record_size > data_size)
            return ERR_TABLE_CORRUPT;
        if (i > 0 && compare_keys(leaves[i - 1].key(index), e.key(index), key_len_) >= 0) return ERR_INDEX_CORRUPT;
        seen[e.block] = true;
        chain_.push_back(Block{e.block, uint16_t(e.count), nullptr, nullptr});
        leaf_put(i, e.key(index));
        total += e.count;
    }
    if (total != h.num_records) return ERR_TABLE_CORRUPT;
    if (h.first_block != (chain_.empty() ? 0 : chain_.front().number) ||
        h.last_block != (chain_.empty() ? 0 : chain_.back().number))
        return ERR_TABLE_CORRUPT;
    for (uint16_t n = h.first_free; n != 0;) {
        if (n > h.file_blocks || seen[n]) return ERR_TABLE_CORRUPT;
        seen[n] = true;
        free_.push_back(n);
        uint8_t head[px::kBlockHeaderSize];
        size_t got = 0;
        if (ErrorCode rc = data.read(h.header_size + (n - 1) * bs, head, sizeof head, &got)) return rc;
        if (got < sizeof head) return ERR_TABLE_CORRUPT;
        n = px::get_u16(head);
    }
    // Blocks on no list at all join the free list, linked after its last.
    const size_t listed = free_.size();
    for (uint16_t n = 1; n <= h.file_blocks; ++n)
        if (!seen[n]) {
            free_.push_back(n);
            dirty_blocks_.insert(n);
            header_dirty_ = true;
        }
    if (listed > 0 && free_.size() > listed) dirty_blocks_.insert(free_[listed - 1]);
    chain_changed();
    size_ = size_t(total);
    leaf_changed(0, SIZE_MAX);
    keep_index_shape(placed);
    if (chain_.empty()) return OK;
    std::unique_ptr<uint8_t[]> first;
    if (ErrorCode rc = read_block(0, &first)) return rc;
    store_->put(chain_.front().number, std::move(first), size_t(bs));
    return OK;
}

ErrorCode TableFile::load(std::shared_ptr<BlockSource> data, uint64_t data_size, std::vector<uint8_t>* index,
                          TableFile* out, bool rows_only) {
    // An index that is there but empty is damaged, not missing.
    static const uint8_t kEmpty = 0;
    const uint8_t* index_bytes = !index ? nullptr : index->empty() ? &kEmpty : index->data();
    const size_t index_len = index ? index->size() : 0;
    TableFile t;
    ErrorCode rc = read_header(*data, data_size, &t.db_);
    if (rc != OK) return rc;
    t.store_->set_file_bytes(data_size);
    if (!rows_only && index != nullptr && t.keyed()) {
        t.source_ = data;
        rc = t.load_by_index(*data, data_size, index_bytes, index_len);
        if (rc == OK) {
            t.keep_images(index);
            *out = std::move(t);
            return OK;
        }
        if (rc != ERR_TABLE_CORRUPT && rc != ERR_INDEX_CORRUPT) return rc;
    }
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(std::max<uint64_t>(data_size, 1))]);
    size_t got = 0;
    if ((rc = data->read(0, bytes.get(), size_t(data_size), &got))) return rc;
    rc = load_whole(bytes.get(), got, index_bytes, index_len, out, rows_only, nullptr);
    if (rc != OK) return rc;
    out->source_ = std::move(data);
    out->store_->set_file_bytes(data_size);
    out->keep_images(rows_only ? nullptr : index);
    return OK;
}

ErrorCode TableFile::read_first_rows(BlockSource& data, uint64_t data_size, px::Header* header,
                                     std::vector<uint8_t>* rows) {
    TableFile t;
    if (ErrorCode rc = read_header(data, data_size, &t.db_)) return rc;
    const px::Header& h = t.db_;
    t.init_geometry();
    if (!t.keyed() || t.capacity_ == 0) return ERR_TABLE_CORRUPT;
    rows->clear();
    if (h.num_records > 0) {
        const size_t bs = h.block_size();
        if (h.first_block == 0 || h.first_block > h.file_blocks) return ERR_TABLE_CORRUPT;
        std::vector<uint8_t> block(bs);
        size_t got = 0;
        if (ErrorCode rc = data.read(h.header_size + uint64_t(h.first_block - 1) * bs, block.data(), bs, &got))
            return rc;
        uint32_t count = 0;
        if (got < px::kBlockHeaderSize || !block_records(block.data(), got, h.record_size, t.capacity_, &count))
            return ERR_TABLE_CORRUPT;
        const uint8_t* r = block.data() + px::kBlockHeaderSize;
        for (uint32_t i = 1; i < count; ++i)
            if (compare_keys(r + (i - 1) * h.record_size, r + i * h.record_size, t.key_len_) >= 0)
                return ERR_TABLE_CORRUPT;
        rows->assign(r, r + size_t(count) * h.record_size);
    }
    *header = h;
    return OK;
}

TableFile TableFile::unread(const px::Header& header) {
    TableFile t;
    t.db_ = header;
    t.init_geometry();
    return t;
}

ErrorCode TableFile::load(FileImage&& data, const uint8_t* index, size_t index_len, TableFile* out, bool rows_only,
                          RowVisitor* visit) {
    ErrorCode rc = load_whole(data.bytes.get(), data.size, index, index_len, out, rows_only, visit);
    if (rc != OK) return rc;
    out->source_ = memory_blocks(std::move(data.bytes), data.size);
    std::vector<uint8_t> copy;
    if (index) copy.assign(index, index + index_len);
    out->keep_images(rows_only || !index ? nullptr : &copy);
    return OK;
}

// The bytes of the files as read, for the log of the next commit: the data
// file's header, and the index whole (a few percent of the data; taken
// from *index), which an index that is not there leaves unknown.
void TableFile::keep_images(std::vector<uint8_t>* index) {
    disk_header_ = db_.raw;
    if (index && keyed()) index_image_ = std::move(*index);
}

}  // namespace tables
