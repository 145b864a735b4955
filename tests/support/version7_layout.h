// Table files the engine wrote (version 4.x) rewritten into the header
// layout of version 7.x, for tests of catalogues that 7.x software made. The
// rewrite follows the public description of the format byte by byte and
// shares no code with the engine: version byte 12, the table's name kept in
// 261 bytes instead of 79 (what follows it in the header moved on), the
// header grown to whole 2 KiB steps where it no longer fits.
#pragma once

#include <string>

namespace tk_test {

// Rewrites one file (.DB, .PX, .Xnn or .Ynn) in place; false (with why in
// *error) when it is no 4.x file of the engine's layout or cannot be written.
bool rewrite_as_version7(const std::string& path, std::string* error);

// The same for every table file in the directory (.DB, .PX, .Xnn, .Ynn in
// any case); false at the first that fails.
bool rewrite_directory_as_version7(const std::string& directory, std::string* error);

}  // namespace tk_test
