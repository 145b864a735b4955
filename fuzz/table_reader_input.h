// One input of the table reader's fuzz target: a .DB file and its .PX file in
// one. Four bytes (little-endian) give the .DB length, then come the .DB
// bytes, then the .PX bytes; a length that reaches past the end makes the
// rest the .DB of an unkeyed table. Each part is copied into a buffer of its
// own exact size, so that a read past either end is caught. Shared by the
// fuzz target and the test that replays its corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tables/table_reader.h"

namespace fuzz_input {

// check_table_bytes on the input; false when it gives a result the reader
// promises never to give. An input of fewer than four bytes passes.
inline bool reader_keeps_its_promise(const uint8_t* data, size_t size) {
    if (size < 4) return true;
    const size_t db_len = data[0] | data[1] << 8 | data[2] << 16 | static_cast<size_t>(data[3]) << 24;
    data += 4;
    size -= 4;
    const bool keyed = db_len < size;
    std::vector<uint8_t> db(data, data + (keyed ? db_len : size));
    std::vector<uint8_t> px;
    if (keyed) px.assign(data + db_len, data + size);
    switch (tables::check_table_bytes(db.data(), db.size(), keyed ? px.data() : nullptr, px.size())) {
        case tables::OK:
        case tables::ERR_TABLE_CORRUPT:
        case tables::ERR_INDEX_CORRUPT:
        case tables::ERR_INDEX_MISSING:
        case tables::ERR_UNSUPPORTED_FIELD_TYPE:
        case tables::ERR_UNSUPPORTED_TABLE:
            return true;
        default:
            return false;
    }
}

}  // namespace fuzz_input
