#include "tables/table_reader.h"

#include <algorithm>
#include <cstring>

#include "tables/field_values.h"
#include "tables/index_rows.h"
#include "tables/table_file.h"
#include "tables/table_set.h"

namespace tables {

namespace {

// A blob's value from the bytes of an .MB, as BlobFile reads it from the
// file: blank when the bytes do not hold it.
FieldValue blob_in(const px::Field& f, const px::BlobRef& ref, const uint8_t* mb, size_t mb_len) {
    if (mb == nullptr || ref.block >= mb_len) return {};
    uint64_t at = 0;
    const size_t head = size_t(std::min<uint64_t>(px::kBlobBlockHead, mb_len - ref.block));
    if (!px::blob_span(ref, mb + ref.block, head, mb_len, &at)) return {};
    return px::blob_value(f, std::string(reinterpret_cast<const char*>(mb + at), ref.length));
}

// A copy of bytes as a file's image, of their exact size.
FileImage image_of(const uint8_t* bytes, size_t n) {
    FileImage image{std::unique_ptr<uint8_t[]>(new uint8_t[std::max<size_t>(1, n)]), n};
    if (n) std::memcpy(image.bytes.get(), bytes, n);
    return image;
}

// The secondary indexes read into the table and checked against it as
// opening the table reads and checks them, then each row of each order
// followed to its table row.
ErrorCode check_indexes(TableData& t, const std::vector<IndexBytes>& indexes) {
    if (indexes.empty()) return OK;
    if (!t.main.keyed()) return ERR_INDEX_CORRUPT;
    t.compute_offsets();
    for (const IndexBytes& ib : indexes) {
        if (ib.field < 1 || size_t(ib.field) > t.fields().size() || t.sec(ib.field)) return ERR_INDEX_CORRUPT;
        if (ib.y == nullptr) return ERR_INDEX_MISSING;
        TableFile x;
        const ErrorCode rc = TableFile::load(image_of(ib.x, ib.x_len), ib.y, ib.y_len, &x);
        if (rc != OK) return rc == ERR_TABLE_CORRUPT ? ERR_INDEX_CORRUPT : rc;
        if (!secondary_fits(t, ib.field, x.header())) return ERR_INDEX_CORRUPT;
        t.secs.emplace_back(ib.field, std::move(x));
    }
    if (first_mismatch(t, false) < t.secs.size()) return ERR_INDEX_CORRUPT;
    for (const Secondary& s : t.secs)
        for (size_t i = 0; i < t.main.size(); ++i) {
            t.row_at(s.field, i);
            t.primary_position(s.field, i);
            if (ErrorCode rc = take_block_fault()) return rc;
            next_block_epoch();
        }
    return OK;
}

}  // namespace

ErrorCode check_table_bytes(const uint8_t* db, size_t db_len, const uint8_t* px, size_t px_len, const uint8_t* mb,
                            size_t mb_len, const std::vector<IndexBytes>& indexes) {
    TableData table;
    if (ErrorCode rc = TableFile::load(image_of(db, db_len), px, px_len, &table.main)) return rc;
    if (ErrorCode rc = check_indexes(table, indexes)) return rc;
    const TableFile& t = table.main;
    const auto& fields = t.header().fields;
    for (size_t ci = 0; ci < t.chain().size(); ++ci) {
        const uint8_t* rows = t.block_rows(ci);
        for (size_t i = 0; i < t.chain()[ci].count; ++i) {
            const uint8_t* bytes = rows + i * t.record_size();
            for (const px::Field& f : fields) {
                px::BlobRef ref;
                const FieldValue v =
                    px::blob_outside(f, bytes, &ref) ? blob_in(f, ref, mb, mb_len) : px::decode_value(f, bytes);
                if (v.kind == FieldValue::Kind::Date) date_text(v.integer);
                if (v.kind == FieldValue::Kind::Time) time_text(v.integer);
                if (v.kind == FieldValue::Kind::Timestamp) timestamp_text(v.integer);
                bytes += f.size;
            }
        }
        next_block_epoch();
    }
    if (ErrorCode rc = take_block_fault()) return rc;
    return OK;
}

}  // namespace tables
