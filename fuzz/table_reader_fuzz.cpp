// libFuzzer target for the table file reader. An input is a .DB file and its
// .PX file in one: four bytes (little-endian) giving the .DB length, the .DB
// bytes, then the .PX bytes; a length that reaches past the end makes the rest
// the .DB of an unkeyed table. Each part is copied into a buffer of its own
// exact size so that a read past either end is caught.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tables/table_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const size_t db_len = data[0] | data[1] << 8 | data[2] << 16 | static_cast<size_t>(data[3]) << 24;
    data += 4;
    size -= 4;
    const bool keyed = db_len < size;
    std::vector<uint8_t> db(data, data + (keyed ? db_len : size));
    std::vector<uint8_t> px;
    if (keyed) px.assign(data + db_len, data + size);

    const tables::ErrorCode e =
        tables::check_table_bytes(db.data(), db.size(), keyed ? px.data() : nullptr, px.size());
    switch (e) {
    case tables::OK:
    case tables::ERR_TABLE_CORRUPT:
    case tables::ERR_INDEX_CORRUPT:
    case tables::ERR_UNSUPPORTED_FIELD_TYPE:
    case tables::ERR_UNSUPPORTED_TABLE:
        return 0;
    default:
        std::abort();  // a result the reader promises never to give
    }
}
