/*
 * Turns a version 4.x table file into a 7.x one by widening the table name's slot in the header
 * and copying the data blocks unchanged behind it. The whole file is read and checked before
 * anything is written, so a refused file stays as it was. The directory version takes one file
 * after another and stops at the first failure, with the earlier files already rewritten.
 */
#include "support/version7_layout.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tk_test {

namespace {

// Numbers are little-endian: bytes 00 08 give 0x0800. The caller must know that at + 1 is in
// range.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
void put16(std::vector<uint8_t>& b, size_t at, size_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

constexpr size_t kOldNameLength = 79, kNewNameLength = 261, kGrowth = kNewNameLength - kOldNameLength;
constexpr size_t kStep = 0x800;

}  // namespace

bool rewrite_as_version7(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 0x78) return *error = path + ": too short for a header", false;
    const uint8_t version = b[0x39];
    // Byte 12, written below, is outside this range, so a file rewritten once is refused the
    // second time.
    if (version < 5 || version > 9) return *error = path + ": not a file of version 4.x", false;
    const size_t fields = u16(b, 0x21), header_size = u16(b, 0x02), used = u16(b, 0x51);
    const bool index = b[0x04] == 1 || b[0x04] == 4;  // .PX, .Ynn
    // Index files: the common header, the field types, the table name's
    // pointer and the name. Data files: a second header before the types,
    // and a pointer for each field name after the name's.
    const size_t name_at = index ? 0x58 + fields * 2 + 4 : 0x78 + fields * 2 + 4 + fields * 4;
    // Together these keep the copies below inside the file: name's end <= used part <= header <=
    // file size.
    if (used > header_size || header_size > b.size() || name_at + kOldNameLength > used)
        return *error = path + ": header of an unknown layout", false;

    std::vector<uint8_t> header(b.begin(), b.begin() + long(name_at + kOldNameLength));
    header.insert(header.end(), kGrowth, 0);
    header.insert(header.end(), b.begin() + long(name_at + kOldNameLength), b.begin() + long(used));
    // A header with 1900 bytes used needs 1900 + 182 = 2082 and so grows from 2048 to 4096; one
    // that still fits keeps its size.
    const size_t new_size = std::max(header_size, (header.size() + kStep - 1) / kStep * kStep);
    header.resize(new_size, 0);
    // The offsets patched from here on lie before the name, so the insertion did not move them.
    put16(header, 0x02, new_size);
    header[0x39] = 12;
    put16(header, 0x51, used + kGrowth);
    if (!index) {
        put16(header, 0x58, 0x010C);  // the version again, twice
        put16(header, 0x5A, 0x010C);
        put16(header, 0x6E, u16(header, 0x6E) + kGrowth);  // counts the table name's bytes too
    }
    header.insert(header.end(), b.begin() + long(header_size), b.end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    // Flushing here brings out a write error that the stream's destructor would swallow.
    if (!out.flush()) return *error = path + ": cannot be written", false;
    return true;
}

bool rewrite_directory_as_version7(const std::string& directory, std::string* error) {
    for (const auto& e : std::filesystem::directory_iterator(directory)) {
        std::string extension = e.path().extension().string();
        for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
        const bool table_file = extension == ".DB" || extension == ".PX" ||
                                (extension.size() == 4 && (extension[1] == 'X' || extension[1] == 'Y'));
        if (!table_file || !e.is_regular_file()) continue;
        if (!rewrite_as_version7(e.path().string(), error)) return false;
    }
    return true;
}

}  // namespace tk_test
