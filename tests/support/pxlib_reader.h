// Reads a Paradox file with pxlib, the independent reader, in a child process
// with a time limit. pxlib's own error handler is replaced (PX_new2): any
// error or warning it reports, and anything it prints, makes the read fail.
#pragma once

#include <string>
#include <vector>

namespace tk_test {

struct PxlibTable {
    bool ok = false;
    std::string error;               // why the read failed, with pxlib's output
    std::vector<std::string> names;  // field names (empty for index files)
    std::vector<std::string> types;  // "A20", "N", "S", "$"
    int file_type = -1;
    int version = 0;  // pxlib's file version: 30, 35, 40, 50, 70
    int code_page = 0;
    // Rows in the order pxlib reads them. Alpha fields as their bytes, S as a
    // decimal number, N and $ printed with %.15g, a blank field as "". Index
    // files (.PX / .Ynn) get their three trailing shorts (block, count, spare)
    // as extra columns.
    std::vector<std::vector<std::string>> rows;
};

PxlibTable read_with_pxlib(const std::string& path, int timeout_seconds = 30);

}  // namespace tk_test
