// One input of the table reader's fuzz target: a table's files in one.
// Four bytes (little-endian) give the .DB length, then come the .DB bytes;
// four bytes give the .PX length, then come the .PX bytes; four bytes give
// the .MB length, then come the .MB bytes; then, while bytes are left, its
// secondary indexes, each one byte for the field it orders by, then as
// before the .Xnn and the .Ynn with their lengths. A length that reaches
// past the end makes the rest that file, and the later ones are absent (a
// .DB without a .PX is an unkeyed table's, an .Xnn without its .Ynn is
// refused for it). Each file is copied into a buffer of its own exact
// size, so that a read past either end is caught. Shared by the fuzz target
// and the test that replays its corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "tables/table_reader.h"

namespace fuzz_input {

// The next part of the input: its length, then its bytes; false (and the
// rest into *part) when the length reaches past the end.
inline bool next_part(const uint8_t*& data, size_t& size, std::vector<uint8_t>* part) {
    const size_t n = size < 4 ? size_t(-1) : (data[0] | data[1] << 8 | data[2] << 16 | size_t(data[3]) << 24);
    if (size >= 4) data += 4, size -= 4;
    const bool whole = n < size;
    part->assign(data, data + (whole ? n : size));
    data += part->size();
    size -= part->size();
    return whole;
}

// check_table_bytes on the input; false when it gives a result the reader
// promises never to give. An input of fewer than four bytes passes.
inline bool reader_keeps_its_promise(const uint8_t* data, size_t size) {
    if (size < 4) return true;
    std::vector<uint8_t> db, px, mb;
    const bool keyed = next_part(data, size, &db);
    const bool with_mb = keyed && next_part(data, size, &px);
    bool more = with_mb && next_part(data, size, &mb);
    std::deque<std::vector<uint8_t>> files;  // the indexes' files, each where it was put
    std::vector<tables::IndexBytes> indexes;
    while (more && size > 0) {
        tables::IndexBytes ib;
        ib.field = data[0];
        ++data, --size;
        more = next_part(data, size, &files.emplace_back());
        ib.x = files.back().data();
        ib.x_len = files.back().size();
        if (more) {
            more = next_part(data, size, &files.emplace_back());
            ib.y = files.back().data();
            ib.y_len = files.back().size();
            static const uint8_t kEmpty = 0;  // an empty .Ynn is there all the same
            if (ib.y == nullptr) ib.y = &kEmpty;
        }
        indexes.push_back(ib);
    }
    switch (tables::check_table_bytes(db.data(), db.size(), keyed ? px.data() : nullptr, px.size(),
                                      with_mb ? mb.data() : nullptr, mb.size(), indexes)) {
        case tables::OK:
        case tables::ERR_TABLE_CORRUPT:
        case tables::ERR_INDEX_CORRUPT:
        case tables::ERR_INDEX_MISSING:
        case tables::ERR_UNSUPPORTED_FIELD_TYPE:
        case tables::ERR_UNSUPPORTED_TABLE: return true;
        default: return false;
    }
}

}  // namespace fuzz_input
