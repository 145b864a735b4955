// One Paradox table file: a .DB (or an .Xnn, which is the same kind of
// file) with its primary index (.PX / .Ynn). The chain of blocks (their
// numbers and row counts) and the index's lowest level are held in memory;
// the rows stay in the blocks of the file, read when a call needs them
// (tables/block_cache.h), checked against the file before they are used,
// and held in a buffer of the block's own once a change touched them. The
// block structure the file has on disk is kept, so that a change rewrites
// only the blocks it touched, and of the index only the blocks whose
// entries it changed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tables/block_cache.h"
#include "tables/file_change.h"
#include "tables/paradox_format.h"

namespace tables {

// Keys compare as bytes: memcmp's order, eight bytes a step.
inline int compare_keys(const uint8_t* a, const uint8_t* b, size_t len) {
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    }
    for (; i < len; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// A set of block numbers, in no order: a bit for each number, and the
// numbers held in a list.
class BlockSet {
public:
    bool insert(uint16_t n) {
        if (n / 64 >= bits_.size()) bits_.resize(size_t(n / 64) + 1, 0);
        uint64_t& word = bits_[n / 64];
        const uint64_t bit = uint64_t(1) << (n % 64);
        if (word & bit) return false;
        word |= bit;
        list_.push_back(n);
        return true;
    }
    size_t count(uint16_t n) const { return n / 64 < bits_.size() && (bits_[n / 64] >> (n % 64) & 1) ? 1 : 0; }
    bool empty() const { return list_.empty(); }
    void clear() {
        for (uint16_t n : list_) bits_[n / 64] = 0;
        list_.clear();
    }
    std::vector<uint16_t>::const_iterator begin() const { return list_.begin(); }
    std::vector<uint16_t>::const_iterator end() const { return list_.end(); }

private:
    std::vector<uint64_t> bits_;
    std::vector<uint16_t> list_;
};

// The bytes of a whole file, read into memory without being cleared first.
struct FileImage {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

class TableFile {
public:
    struct Block {
        uint16_t number = 0;
        uint16_t count = 0;  // records
        OwnedBlock own;      // the block (its header's room, then its rows) once changed
        OwnedBlock base;     // the block as its file holds it, while `own` differs from it
    };
    // Where an inserted row went, and the rows a split moved to a new block.
    struct Placement {
        uint16_t block = 0;
        uint16_t moved_to = 0;
        std::vector<std::string> moved;
    };

    TableFile();
    ~TableFile();
    TableFile(TableFile&&) noexcept;
    TableFile& operator=(TableFile&&) noexcept;

    // What load shows each row of a keyed file as it checks the rows' order
    // (in chain order, after begin with the file's header), while the
    // row's bytes are at hand: for a check of the caller's own that would
    // otherwise read every row again.
    class RowVisitor {
    public:
        virtual ~RowVisitor() = default;
        virtual void begin(const px::Header& header) = 0;
        virtual void row(const uint8_t* bytes) = 0;
    };

    // A new, empty file. `fields` and the header's type, version, block size,
    // key fields and index field are set by the caller in `header`.
    static TableFile create(px::Header header, const std::string& data_name, const std::string& index_name);
    // Opens a file of `data_size` bytes and, when it is keyed, its index
    // (index == nullptr: none; its bytes are not kept). A keyed file with its
    // index is read as calls need its blocks: the index gives the chain of
    // blocks with their rows' counts, which the header and the free list are
    // checked against, and the first block is read now; a file that does not
    // pass that check, or any other (unkeyed, or `rows_only`: the index is
    // not needed and not read, the rows' key order still checked), is read
    // whole and every block checked, so that an error names the file at
    // fault. ERR_TABLE_CORRUPT (the data file), ERR_INDEX_CORRUPT (the
    // index), ERR_INDEX_MISSING, ERR_UNSUPPORTED_*, or a read's error.
    static ErrorCode load(std::shared_ptr<BlockSource> data, uint64_t data_size, std::vector<uint8_t>* index,
                          TableFile* out, bool rows_only = false);
    // The header of a keyed file and the rows of the first block its chain
    // names (one after the other), checked in themselves (their count, their
    // keys' order): ERR_TABLE_CORRUPT when they do not fit.
    static ErrorCode read_first_rows(BlockSource& data, uint64_t data_size, px::Header* header,
                                     std::vector<uint8_t>* rows);
    // An empty file of this header that stands for one not yet read (it
    // has no changes to write).
    static TableFile unread(const px::Header& header);
    // The same for the bytes of a whole file in memory, read whole;
    // `visit` (may be null) sees the rows of a keyed file.
    static ErrorCode load(FileImage&& data, const uint8_t* index, size_t index_len, TableFile* out,
                          bool rows_only = false, RowVisitor* visit = nullptr);
    // Where the file's blocks are read from once they have been written
    // (none: a file never written keeps its blocks in memory), and its
    // files' names in errors.
    void set_source(std::shared_ptr<BlockSource> source) { source_ = std::move(source); }
    // A work table's file, which the cache's room does not take in.
    void set_work_file() {
        work_file_ = true;
        store_->set_file_bytes(0);
    }
    bool has_source() const { return source_ != nullptr; }
    void set_names(std::string data_name, std::string index_name) {
        data_display_ = std::move(data_name);
        index_display_ = std::move(index_name);
    }

    // ERR_INDEX_CORRUPT naming this file (a secondary index's) as out of
    // step with its table.
    ErrorCode mismatch() const;

    const px::Header& header() const { return db_; }
    px::Header& header() { return db_; }
    bool keyed() const { return db_.key_fields > 0 && db_.file_type != px::kUnkeyedData; }
    size_t record_size() const { return db_.record_size; }
    size_t key_length() const { return key_len_; }
    const std::vector<Block>& chain() const { return chain_; }
    // The rows of chain block `ci`, read and checked when they are not in
    // memory. A block that cannot be read or is damaged reads as zeros and
    // is reported through note_block_fault; the pointer holds until the
    // next call of the engine begins.
    const uint8_t* block_rows(size_t ci) const;
    std::string_view block_row(size_t ci, size_t i) const {
        return {reinterpret_cast<const char*>(block_rows(ci) + i * db_.record_size), db_.record_size};
    }
    size_t size() const { return size_; }
    std::string_view row(size_t pos) const;
    // Every row in order, one after the other.
    std::vector<uint8_t> all_rows() const;

    // First row whose first `len` bytes are >= the first `len` of `key`.
    size_t lower_bound(std::string_view key, size_t len) const;
    // Position of the row with exactly this key, or size().
    size_t find(std::string_view key) const;
    // The same, looked for first in block `number` (where an index row says
    // its row is); size() when the key is nowhere. And the row itself, empty
    // when the key is nowhere.
    size_t find_near(std::string_view key, uint16_t number) const;
    std::string_view row_near(std::string_view key, uint16_t number) const;

    // Inserts at `pos` (key order is the caller's business), following the
    // block rules: into the block of the preceding row, a full block split in
    // half, appending after the last row of the last block starts a new block.
    Placement insert(size_t pos, std::string_view row);
    // False when the file has no room left for a new block (block numbers are
    // 16 bits): an insert could need one.
    bool can_insert() const;
    void erase(size_t pos);
    void replace(size_t pos, std::string_view row);
    // Block number holding the row at `pos`.
    uint16_t block_of(size_t pos) const;

    // Lays the rows (record_size bytes each, one after the other) out afresh
    // in full blocks numbered from 1, in key order when the file is keyed:
    // the next flush writes the whole file and its index again. The header's
    // key fields and type are set by the caller first.
    void rebuild(const std::vector<uint8_t>& rows);
    // The same with the rows where they lie (in this file's blocks too), in
    // the order given.
    void rebuild(const std::vector<const uint8_t*>& rows);
    // Every row where it lies, in the order of its first key_len bytes; the
    // pointers hold until the call of the engine ends.
    std::vector<const uint8_t*> rows_in_order(size_t key_len) const;
    static void sort_rows(std::vector<const uint8_t*>& rows, size_t key_len);
    void set_index_name(const std::string& name) { index_name_ = name; }

    // The changes that bring the files on disk up to date; after they are on
    // disk, call written(); `on_disk` false when they were kept in memory
    // instead (a work table where nothing can be written): the file's
    // blocks then stay in memory. Empty when nothing changed.
    void pending_changes(const std::string& data_path, const std::string& index_path, std::vector<FileChange>* out);
    void written(bool on_disk = true);
    bool dirty() const { return rewrite_ || header_dirty_ || !dirty_blocks_.empty(); }

private:
    // Opening (table_load.cpp): the header; the file read whole, or by its
    // index; a block read and checked against the chain and the index.
    static ErrorCode read_header(BlockSource& data, uint64_t data_size, px::Header* out);
    static ErrorCode load_whole(const uint8_t* data, size_t len, const uint8_t* index, size_t index_len, TableFile* out,
                                bool rows_only, RowVisitor* visit);
    // The steps of load_whole, on the file's bytes once its header is read.
    ErrorCode follow_chain(const uint8_t* data, size_t len, std::vector<bool>* seen, std::vector<const uint8_t*>* rows);
    ErrorCode gather_free_blocks(const uint8_t* data, size_t len, std::vector<bool>* seen);
    ErrorCode check_key_order(const std::vector<const uint8_t*>& rows, RowVisitor* visit) const;
    ErrorCode check_index(const uint8_t* index, size_t index_len, const std::vector<const uint8_t*>& rows);
    ErrorCode load_by_index(BlockSource& data, uint64_t data_size, const uint8_t* index, size_t index_len);
    void keep_index_shape(const std::vector<std::vector<uint16_t>>& placed);
    void keep_images(std::vector<uint8_t>* index);
    ErrorCode read_block(size_t chain_index, std::unique_ptr<uint8_t[]>* out) const;
    const uint8_t* glance_rows(size_t chain_index) const;
    enum class Damage { None, Data, Index };
    Damage check_block(size_t chain_index, const uint8_t* block, size_t got) const;
    ErrorCode corrupt(bool index) const;
    void init_geometry();
    void ensure_index_header();
    // The block's bytes as the file holds them, laid out in its own buffer.
    const uint8_t* render_block(size_t chain_index);
    std::vector<uint8_t> render_free_block(size_t free_index) const;
    // How this engine lays an index out: numbered from the root down, level
    // by level, each level's blocks full but its last; entries of each level
    // (the lowest first), its blocks, the number of its first block, and the
    // chain blocks under one of its entries.
    struct IndexLayout {
        size_t per_block = 0, total = 0;
        std::vector<size_t> entries, blocks, base, span;
    };
    static IndexLayout index_layout(size_t chain_blocks, size_t per_block);
    bool rebuild_in_place(const std::vector<const uint8_t*>& rows);
    void index_changes(const std::string& index_path, std::vector<FileChange>* out);
    void index_written();
    uint16_t allocate_block();
    void free_block(uint16_t number);
    // The block's rows in a buffer of its own, ready to change (read first
    // when they are not in memory).
    uint8_t* own_rows(size_t chain_index);
    Block new_block(uint16_t number) const;  // its rows not yet set
    size_t block_for(std::string_view key, size_t len) const;
    uint8_t* rows_in(Block& b) { return b.own.get() + px::kBlockHeaderSize; }
    const uint8_t* leaf_key(size_t chain_index) const { return leaf_.data() + chain_index * (key_len_ + 6); }
    // Chain index of the block holding `pos`, and pos's place in it.
    size_t locate(size_t pos, size_t* local) const;
    size_t start_of(size_t chain_index) const;  // rows in the blocks before it
    size_t chain_index_of(uint16_t number) const;
    size_t in_block(size_t chain_index, std::string_view key, size_t len) const;
    bool in_block_near(std::string_view key, uint16_t number, size_t* chain_index, size_t* local) const;
    void count_changed(size_t chain_index, int delta);
    // The chain changed from this chain index on (a block split, added or
    // taken out there): what is kept of the blocks before it stays.
    void chain_changed(size_t from = 0);
    void ensure_counts() const;
    // The lowest index level's entries, one a chain block, kept as bytes;
    // the entries changed since the index was last written are marked.
    void leaf_put(size_t chain_index, const uint8_t* first_row);
    void leaf_set(size_t chain_index);
    void leaf_insert(size_t chain_index);
    void leaf_erase(size_t chain_index);
    void leaf_rebuild();
    void leaf_changed(size_t from, size_t to);
    void sync_header();
    uint64_t data_length() const;

    px::Header db_;
    px::Header ix_;  // index header (valid when keyed)
    std::string index_name_;
    size_t key_len_ = 0;
    size_t capacity_ = 0;
    size_t size_ = 0;
    // Where unchanged blocks are read from, and those held (both none for a
    // file that no file on disk holds yet); the files' names in errors.
    std::shared_ptr<BlockSource> source_;
    std::unique_ptr<BlockStore> store_;
    std::string data_display_, index_display_;
    bool work_file_ = false;
    // The files' bytes as they hold them, where a commit's log needs them
    // (the data file's header, the index file whole) so that they need not
    // be read; and the index's blocks a commit writes.
    std::vector<uint8_t> disk_header_;
    std::vector<uint8_t> index_image_;
    uint64_t index_length_ = 0;
    std::vector<Region> index_written_;
    std::vector<Block> chain_;
    std::vector<uint16_t> free_;
    // Row counts of the chain's blocks as a Fenwick tree, its nodes from
    // the first the chain changed under built again when next needed (a
    // block added at the end costs one node); the block last located, for
    // reading in order; the chain index of each block number, the entries
    // from the first chain index that changed set again when next needed.
    mutable std::vector<size_t> counts_;
    mutable size_t counts_valid_ = 0;  // nodes 1..counts_valid_ hold
    mutable size_t near_block_ = SIZE_MAX, near_start_ = 0;
    mutable std::vector<uint32_t> by_number_;
    mutable size_t by_number_valid_ = 0;  // chain indices below it hold
    std::vector<uint8_t> leaf_;
    size_t leaf_from_ = SIZE_MAX, leaf_to_ = 0;  // entries changed since written
    // Entries of each index level as the index file was last written; empty
    // when that file's layout is not known (it is then written whole).
    std::vector<size_t> index_shape_;
    std::vector<size_t> index_pending_shape_;
    BlockSet dirty_blocks_;
    // Blocks taken into buffers of their own since the last write (most are
    // dirty as well): written() gives them back to the cache.
    std::vector<uint16_t> owned_;
    bool header_dirty_ = false;
    bool rewrite_ = false;
};

}  // namespace tables
