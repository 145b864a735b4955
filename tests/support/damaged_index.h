// A secondary index (.Xnn) damaged as a flipped bit damages it while it
// stays sound in itself: its second row names a row that its table does
// not hold (the last byte of the row's primary key, before the block
// number, changed; the first row of a block would be its .Ynn's key too).
#pragma once

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace tk_test {

inline void damage_second_index_row(const std::string& path) {
    std::string x = read_file(path);
    const size_t header = static_cast<unsigned char>(x[2]) | static_cast<unsigned char>(x[3]) << 8;
    const size_t record = static_cast<unsigned char>(x[0]) | static_cast<unsigned char>(x[1]) << 8;
    x[header + 6 + 2 * record - 3] ^= 0x01;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << x;
}

}  // namespace tk_test
