// The names of a data directory's files, matched without regard to case.
// Paradox software on systems that ignore case writes BOOKHDR.DB,
// bookhdr.db or Bookhdr.DB alike, and a catalogue copied from such a system
// keeps whichever it was given. The engine names its files in upper case
// (NAME.DB, NAME.PX, NAME.X02); FileNames says which file on disk each such
// name is, and which name a file the engine makes gets. Every lookup of a
// table's files goes through it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tables/error_codes.h"

namespace tables {

class FileNames {
public:
    explicit FileNames(std::string directory = {}) : dir_(std::move(directory)) {}

    // Lists the directory again (through the file seam): which files are
    // there now. A name once seen stays known after its file goes, so that a
    // file removed and made again (an index rebuilt) keeps the name it had.
    ErrorCode refresh();
    // Whether a file of that name (in any case) was there at the last
    // refresh. Two files whose names differ only in case: ERR_NAME_CLASH,
    // its detail naming both.
    ErrorCode present(const std::string& name, bool* yes) const;
    // The name on disk of the file `name` (in upper case): the name the
    // file has, or had when last seen; for a file never seen, spelled as its
    // table's .DB file is (bookhdr.db gives bookhdr.px, Testtab.DB gives
    // Testtab.PX), else `name` itself.
    std::string on_disk(const std::string& name) const;
    // The names on disk at the last refresh.
    const std::vector<std::string>& listed() const { return listed_; }

private:
    std::string dir_;
    std::vector<std::string> listed_;
    std::map<std::string, std::string> known_;    // upper case -> the name on disk
    std::map<std::string, std::string> clashes_;  // upper case -> "a and b", at the last refresh
    std::set<std::string> present_;               // upper case, at the last refresh
};

// The name in upper case (ASCII letters only, as file names compare).
std::string upper(const std::string& s);

}  // namespace tables
