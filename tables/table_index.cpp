// The index half of a table file (.PX of a .DB, .Ynn of an .Xnn): its
// lowest level, one entry a block of the chain, kept as bytes with the
// entries a change touched marked; and the blocks of the index file that a
// commit must write, rendered from it.
#include <cstring>

#include "tables/table_file.h"

namespace tables {

void TableFile::leaf_changed(size_t from, size_t to) {
    leaf_from_ = std::min(leaf_from_, from);
    leaf_to_ = std::max(leaf_to_, to);
}

void TableFile::leaf_set(size_t ci) {
    if (keyed()) leaf_put(ci, rows_in(chain_[ci]));
}

void TableFile::leaf_put(size_t ci, const uint8_t* first_row) {
    uint8_t* e = leaf_.data() + ci * (key_len_ + 6);
    std::memcpy(e, first_row, key_len_);
    px::encode_short(int16_t(chain_[ci].number), e + key_len_);
    px::encode_short(int16_t(std::min<size_t>(chain_[ci].count, 32767)), e + key_len_ + 2);
    px::encode_short(0, e + key_len_ + 4);
    leaf_changed(ci, ci + 1);
}

void TableFile::leaf_insert(size_t ci) {
    if (!keyed()) return;
    const size_t es = key_len_ + 6;
    leaf_.insert(leaf_.begin() + long(ci * es), es, 0);
    leaf_set(ci);
    leaf_changed(ci, SIZE_MAX);
}

void TableFile::leaf_erase(size_t ci) {
    if (!keyed()) return;
    const size_t es = key_len_ + 6;
    leaf_.erase(leaf_.begin() + long(ci * es), leaf_.begin() + long((ci + 1) * es));
    leaf_changed(ci, SIZE_MAX);
}

void TableFile::leaf_rebuild() {
    leaf_.assign(keyed() ? chain_.size() * (key_len_ + 6) : 0, 0);
    if (keyed())
        for (size_t ci = 0; ci < chain_.size(); ++ci) leaf_set(ci);
    leaf_changed(0, SIZE_MAX);
}

// The index file's header and the blocks whose entries may have changed
// since it was last written: at each level the blocks that hold a changed
// leaf entry or an entry above one. The whole file when its layout is not
// known or changes (a level or a block more or less: the blocks are
// numbered from the root down, level by level).
TableFile::IndexLayout TableFile::index_layout(size_t chain_blocks, size_t per_block) {
    IndexLayout x;
    x.per_block = per_block;
    x.entries = {chain_blocks};
    while (x.entries.back() > per_block) x.entries.push_back((x.entries.back() + per_block - 1) / per_block);
    const size_t levels = x.entries.size();
    x.blocks.resize(levels);
    x.base.resize(levels);
    x.span.resize(levels);
    size_t next = 1;
    for (size_t l = levels; l-- > 0;) {
        x.blocks[l] = (x.entries[l] + per_block - 1) / per_block;
        x.base[l] = next;
        next += x.blocks[l];
    }
    for (size_t l = 0; l < levels; ++l) x.span[l] = l == 0 ? 1 : x.span[l - 1] * per_block;
    x.total = next - 1;
    return x;
}

void TableFile::index_changes(const std::string& index_path, std::vector<FileChange>* out) {
    const size_t rs = ix_.record_size, bs = ix_.block_size(), hs = ix_.header_size;
    const IndexLayout layout = index_layout(chain_.size(), (bs - px::kBlockHeaderSize) / rs);
    const size_t per_block = layout.per_block, levels = layout.entries.size(), total = layout.total;
    const std::vector<size_t>&entries = layout.entries, &blocks = layout.blocks, &base = layout.base,
          &span = layout.span;
    const bool whole = rewrite_ || entries != index_shape_;
    index_pending_shape_ = entries;
    FileChange ic;
    ic.path = index_path;
    ic.new_length = hs + total * bs;
    std::vector<uint8_t> header = ix_.raw;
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
    px::patch_header_bytes(counts, header.data());
    index_written_.clear();
    index_written_.push_back({0, std::move(header)});
    const size_t es = key_len_ + 6;
    auto render = [&](size_t l, size_t b) {
        std::vector<uint8_t> blk(bs, 0);
        const size_t number = base[l] + b;
        const size_t first = b * per_block, n = std::min(per_block, entries[l] - first);
        px::put_u16(blk.data(), number < total ? uint16_t(number + 1) : 0);
        px::put_u16(blk.data() + 2, uint16_t(number - 1));
        px::put_u16(blk.data() + 4, uint16_t((n - 1) * rs));
        uint8_t* e = blk.data() + px::kBlockHeaderSize;
        if (l == 0) {
            std::memcpy(e, leaf_.data() + first * es, n * es);
        } else {
            for (size_t i = first; i < first + n; ++i, e += rs) {
                // Entry i of level l: the block i of the level below, its first
                // key that of its first chain block, with the rows under it.
                const size_t lo = i * span[l], hi = std::min(chain_.size(), (i + 1) * span[l]);
                std::memcpy(e, leaf_.data() + lo * es, key_len_);
                px::encode_short(int16_t(base[l - 1] + i), e + key_len_);
                const size_t rows = (hi < chain_.size() ? start_of(hi) : size_) - start_of(lo);
                px::encode_short(int16_t(std::min<size_t>(rows, 32767)), e + key_len_ + 2);
                px::encode_short(0, e + key_len_ + 4);
            }
        }
        index_written_.push_back({hs + (number - 1) * bs, std::move(blk)});
    };
    // The changed leaf entries, and above them the entries over them: at
    // level l an entry covers span[l] chain blocks.
    for (size_t l = 0; l < levels && blocks[l] > 0; ++l) {
        size_t from = 0, to = blocks[l];
        if (!whole) {
            const size_t first = leaf_from_ == SIZE_MAX ? entries[l] : leaf_from_ / span[l];
            const size_t last = leaf_to_ == SIZE_MAX ? entries[l] : (leaf_to_ + span[l] - 1) / span[l];
            from = std::min(first / per_block, blocks[l]);
            to = std::min((std::min(last, entries[l]) + per_block - 1) / per_block, blocks[l]);
        }
        for (size_t b = from; b < to; ++b) render(l, b);
    }
    // The change views the blocks rendered, with what the file holds there
    // as the index was read or last written.
    for (const Region& r : index_written_) {
        const bool known = r.offset + r.bytes.size() <= index_image_.size();
        ic.regions.push_back(
            {r.offset, {}, r.bytes.data(), r.bytes.size(), known ? index_image_.data() + r.offset : nullptr});
    }
    index_length_ = ic.new_length;
    out->push_back(std::move(ic));
}

void TableFile::index_written() {
    index_image_.resize(size_t(index_length_));
    for (const Region& r : index_written_)
        if (r.offset + r.bytes.size() <= index_image_.size())
            std::memcpy(index_image_.data() + r.offset, r.bytes.data(), r.bytes.size());
    index_written_.clear();
}

}  // namespace tables
