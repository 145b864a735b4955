// Whether the secondary indexes of a table hold exactly the rows that the
// table asks for: for each row of the table its indexed field and its
// primary key (and, when blocks count, the number of the block that holds
// the row), compared as multisets through sums of a hash of each row. The
// sums are taken in a pass of their own (first_mismatch), or while load
// reads the files and the rows' bytes are at hand (the visitors), as
// opening a table does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tables/table_file.h"
#include "tables/table_set.h"

namespace tables {

// The first of t.secs (its place there) that does not hold exactly the rows
// its table asks for, t.secs.size() when each does; `with_blocks`: the
// block numbers count too (they only tell where a row is looked for first:
// opening a table leaves them to verify_table). The index rows are known
// to be distinct and in order (load checks that).
size_t first_mismatch(const TableData& t, bool with_blocks);

// The sums of first_mismatch, blocks left out, taken by load: of a table's
// rows for each of the given fields (any beyond the table's fields count
// nothing), and of the rows of one index of a table whose indexed field is
// `width` bytes wide and whose primary key `key` bytes long (an index of
// another record size sums nothing: secondary_fits refuses it).
class TableRowSums final : public TableFile::RowVisitor {
public:
    explicit TableRowSums(std::vector<int> fields) : fields_(std::move(fields)), sums_(fields_.size(), 0) {}
    void begin(const px::Header& h) override;
    void row(const uint8_t* r) override;
    uint64_t sum_of(int field) const;

private:
    std::vector<int> fields_;
    std::vector<uint64_t> sums_;
    std::vector<std::pair<size_t, size_t>> parts_;  // offset and width of each field
    size_t key_ = 0;
};

class IndexRowSum final : public TableFile::RowVisitor {
public:
    IndexRowSum(size_t width, size_t key) : width_(width), key_(key) {}
    void begin(const px::Header& h) override { fits_ = h.record_size == width_ + key_ + 2; }
    void row(const uint8_t* r) override;
    uint64_t sum = 0;

private:
    size_t width_, key_;
    bool fits_ = false;
};

}  // namespace tables
