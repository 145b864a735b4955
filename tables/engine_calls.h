// What the files of the handle API (engine.cpp, handle_moves.cpp,
// record_fields.cpp) share: the handles and record buffers, and the checks
// every call begins with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tables/engine.h"
#include "tables/paradox_format.h"
#include "tables/table_set.h"

namespace tables {

struct Handle {
    std::shared_ptr<TableData> t;
    Cursor pos;
};

struct Record {
    std::shared_ptr<TableData> t;
    std::string buf;
};

// The arguments of a call, checked.
struct Call {
    Handle* h = nullptr;
    TableData* t = nullptr;  // the handle's table
    Cursor* pos = nullptr;   // the handle's place
    Record* r = nullptr;
    const px::Field* f = nullptr;
    uint8_t* bytes = nullptr;  // the field's bytes in the record buffer
};
enum : unsigned { kTable = 1, kRecord = 2, kField = 4 };

// The engine started, and each argument that `need` names valid: the table
// handle (one whose table or index a failed change took away is closed
// here), the record buffer, of the handle's table when both are named, and
// the field of that buffer.
ErrorCode begin_call(Call* c, unsigned need, TableHandle table, RecordHandle record = 0, FieldHandle field = 0);

// A block a call needed that could not be read, or was found damaged: the
// call fails naming the file, and so does the group it is part of, whose
// changes may rest on what it read. OK when none.
ErrorCode read_fault();

}  // namespace tables
