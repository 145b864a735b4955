#include "tables/table_reader.h"

#include <algorithm>
#include <cstring>

#include "tables/field_values.h"
#include "tables/table_file.h"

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

}  // namespace

ErrorCode check_table_bytes(const uint8_t* db, size_t db_len, const uint8_t* px, size_t px_len,
                            const uint8_t* mb, size_t mb_len) {
    FileImage image{std::unique_ptr<uint8_t[]>(new uint8_t[std::max<size_t>(1, db_len)]), db_len};
    if (db_len) std::memcpy(image.bytes.get(), db, db_len);
    TableFile t;
    if (ErrorCode rc = TableFile::load(std::move(image), px, px_len, &t)) return rc;
    const auto& fields = t.header().fields;
    for (size_t ci = 0; ci < t.chain().size(); ++ci) {
        const uint8_t* rows = t.block_rows(ci);
        for (size_t i = 0; i < t.chain()[ci].count; ++i) {
            const uint8_t* bytes = rows + i * t.record_size();
            for (const px::Field& f : fields) {
                px::BlobRef ref;
                const FieldValue v = px::blob_outside(f, bytes, &ref) ? blob_in(f, ref, mb, mb_len)
                                                                      : px::decode_value(f, bytes);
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
