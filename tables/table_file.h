// One Paradox table file in memory: a .DB (or an .Xnn, which is the same kind
// of file) with its primary index (.PX / .Ynn). Rows are kept in key order as
// encoded records; the block structure that the file has on disk is kept
// beside them, so that a change rewrites only the blocks it touched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tables/paradox_format.h"

namespace tables {

// A region to write into a file.
struct Region {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
};

// What one file must become: its new length and the regions that change, or
// its removal.
struct FileChange {
    std::string path;
    bool remove = false;
    bool durable = true;  // false: written without journal or sync (temporary tables)
    uint64_t new_length = 0;
    std::vector<Region> regions;
};

class TableFile {
public:
    struct Block {
        uint16_t number = 0;
        std::vector<std::string> rows;
    };
    // Where an inserted row went, and the rows a split moved to a new block.
    struct Placement {
        uint16_t block = 0;
        uint16_t moved_to = 0;
        std::vector<std::string> moved;
    };

    // A new, empty file. `fields` and the header's type, version, block size,
    // key fields and index field are set by the caller in `header`.
    static TableFile create(px::Header header, const std::string& data_name,
                            const std::string& index_name);
    // Reads a file and, when it is keyed, its index (index == nullptr: none).
    // `rows_only`: the index is not needed and not read; the rows' key order
    // is still checked.
    static ErrorCode load(const uint8_t* data, size_t len, const uint8_t* index, size_t index_len,
                          TableFile* out, bool rows_only = false);

    const px::Header& header() const { return db_; }
    px::Header& header() { return db_; }
    bool keyed() const { return db_.key_fields > 0 && db_.file_type != px::kUnkeyedData; }
    size_t record_size() const { return db_.record_size; }
    size_t key_length() const { return key_len_; }
    const std::vector<Block>& chain() const { return chain_; }
    size_t size() const { return size_; }
    const std::string& row(size_t pos) const;
    std::vector<std::string> all_rows() const;

    // First row whose first `len` bytes are >= / > the first `len` of `key`.
    size_t lower_bound(const std::string& key, size_t len) const;
    size_t upper_bound(const std::string& key, size_t len) const;
    // Position of the row with exactly this key, or size().
    size_t find(const std::string& key) const;
    // The row with exactly this key, or nullptr; `block` (if given) gets the
    // number of the block holding it.
    const std::string* find_row(const std::string& key, uint16_t* block = nullptr) const;

    // Inserts at `pos` (key order is the caller's business), following the
    // block rules: into the block of the preceding row, a full block split in
    // half, appending after the last row of the last block starts a new block.
    Placement insert(size_t pos, std::string row);
    // False when the file has no room left for a new block (block numbers are
    // 16 bits): an insert could need one.
    bool can_insert() const;
    void erase(size_t pos);
    void replace(size_t pos, std::string row);
    // Block number holding the row at `pos`.
    uint16_t block_of(size_t pos) const;

    // Lays all rows out afresh in full blocks numbered from 1: the next
    // flush writes the whole file and its index again. The header's key
    // fields and type are set by the caller first.
    void rebuild(std::vector<std::string> rows);
    void set_index_name(const std::string& name) { index_name_ = name; }

    // The changes that bring the files on disk up to date; after they are on
    // disk, call written(). Empty when nothing changed.
    void pending_changes(const std::string& data_path, const std::string& index_path,
                         std::vector<FileChange>* out);
    void written();
    bool dirty() const { return rewrite_ || header_dirty_ || !dirty_blocks_.empty(); }

    // The index file as it must be written now, into `img`.
    void render_index(std::vector<uint8_t>& img) const;

private:
    void init_geometry();
    void ensure_index_header();
    std::vector<uint8_t> render_block(size_t chain_index) const;
    std::vector<uint8_t> render_free_block(size_t free_index) const;
    uint16_t allocate_block();
    void free_block(uint16_t number);
    // Chain index of the block holding `pos`, and pos's place in it.
    size_t locate(size_t pos, size_t* local) const;
    size_t start_of(size_t chain_index) const;  // rows in the blocks before it
    void count_changed(size_t chain_index, int delta);
    void chain_changed() { counts_ok_ = false; }
    void ensure_counts() const;
    // The lowest index level's entries, one a chain block, kept as bytes.
    void leaf_set(size_t chain_index);
    void leaf_insert(size_t chain_index);
    void leaf_erase(size_t chain_index);
    void leaf_rebuild();
    void sync_header();
    uint64_t data_length() const;

    px::Header db_;
    px::Header ix_;  // index header (valid when keyed)
    std::string index_name_;
    size_t key_len_ = 0;
    size_t capacity_ = 0;
    size_t size_ = 0;
    std::vector<Block> chain_;
    std::vector<uint16_t> free_;
    // Row counts of the chain's blocks as a Fenwick tree, rebuilt after the
    // chain itself changes.
    mutable std::vector<size_t> counts_;
    mutable bool counts_ok_ = false;
    std::vector<uint8_t> leaf_;
    std::set<uint16_t> dirty_blocks_;
    bool header_dirty_ = false;
    bool rewrite_ = false;
    std::vector<uint8_t> index_disk_;  // the index file as last written or read
    std::vector<uint8_t> index_pending_;
};

}  // namespace tables
