#include "tar.h"

#include <cstring>

namespace tool {

namespace {

constexpr size_t BLOCK = 512;
constexpr unsigned long LARGEST_ID = 07777777;  // seven octal digits

// The fields of a ustar header at their offsets; the checksum is summed
// with its own field as blanks.
std::string header(const std::string& name, const std::string& prefix, char type, const struct stat& st, off_t size) {
    char h[BLOCK] = {};
    std::memcpy(h, name.data(), name.size());
    // width - 1 octal digits and a NUL; the callers keep values in range.
    auto octal = [&](size_t at, size_t width, unsigned long long value) {
        for (size_t i = width - 1; i-- > 0; value >>= 3) h[at + i] = static_cast<char>('0' + (value & 7));
    };
    auto id = [](unsigned long value) { return value <= LARGEST_ID ? value : 0; };
    octal(100, 8, st.st_mode & 0777);
    octal(108, 8, id(st.st_uid));
    octal(116, 8, id(st.st_gid));
    octal(124, 12, static_cast<unsigned long long>(size));
    octal(136, 12, static_cast<unsigned long long>(st.st_mtime > 0 ? st.st_mtime : 0));
    h[156] = type;
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    std::memcpy(h + 345, prefix.data(), prefix.size());
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    octal(148, 7, sum);
    h[155] = ' ';
    return std::string(h, BLOCK);
}

}  // namespace

bool tar_folder_name_fits(const std::string& folder) {
    return !folder.empty() && folder.size() <= 99 && folder.find('/') == std::string::npos;
}

std::string tar_folder_header(const std::string& folder, const struct stat& st) {
    return header(folder + "/", "", '5', st, 0);
}

std::string tar_file_header(const std::string& folder, const std::string& name, const struct stat& st) {
    return header(name, folder, '0', st, st.st_size);
}

std::string tar_padding(off_t size) { return std::string((BLOCK - static_cast<size_t>(size) % BLOCK) % BLOCK, '\0'); }

std::string tar_end() { return std::string(2 * BLOCK, '\0'); }

}  // namespace tool
