// What a change makes of the files: for each file its new length and the
// regions written into it, or its removal. The table files make them
// (tables/table_file.h, table_set.h); the redo log makes them durable and
// writes them (tables/redo_log.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tables {

// A region to write into a file: its bytes, or a view of bytes that the
// maker of the change keeps (a table file's own blocks, until written()).
struct Region {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* view = nullptr;
    size_t view_size = 0;
    // The bytes the file holds there now (as far as the file reaches), when
    // the maker knows them, so that they need not be read; else none.
    const uint8_t* old = nullptr;
    const uint8_t* data() const { return view ? view : bytes.data(); }
    size_t size() const { return view ? view_size : bytes.size(); }
};

// What one file must become: its new length and the regions that change, or
// its removal.
struct FileChange {
    std::string path;
    bool remove = false;
    bool durable = true;  // false: written without log or sync (temporary tables)
    uint64_t new_length = 0;
    std::vector<Region> regions;
};

}  // namespace tables
