// A ustar archive, made as a stream: the header blocks of a folder and of
// the files in it, their bytes given by the caller, and the archive's end.
#pragma once

#include <sys/stat.h>

#include <string>

namespace tool {

// The 512-byte header of the folder `folder`/ (at most 99 bytes of name)
// with the permissions and times of `st`.
std::string tar_folder_header(const std::string& folder, const struct stat& st);
// The header of the file `folder`/`name` (folder at most 155 bytes, name at
// most 100), with the size, permissions, owner and times of `st`; its bytes
// follow, then tar_padding(size).
std::string tar_file_header(const std::string& folder, const std::string& name, const struct stat& st);
// The zeros that fill a file's last block.
std::string tar_padding(off_t size);
// The two zero blocks that end an archive.
std::string tar_end();

// Whether a name can be the archive's folder.
bool tar_folder_name_fits(const std::string& folder);
// The largest file an archive member may be (eleven octal digits).
inline constexpr off_t TAR_LARGEST_FILE = 077777777777;

}  // namespace tool
