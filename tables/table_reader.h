// Checks the bytes of one table's files the way opening the table reads them,
// without touching the disk: for the fuzz target and for tools that vet files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tables/error_codes.h"

namespace tables {

// A secondary index of the table: the field it orders by (from 1) and the
// bytes of its .Xnn and .Ynn files (y == nullptr: no .Ynn).
struct IndexBytes {
    int field = 0;
    const uint8_t* x = nullptr;
    size_t x_len = 0;
    const uint8_t* y = nullptr;
    size_t y_len = 0;
};

// db/db_len: the .DB file; px/px_len: its .PX file, or px == nullptr when
// there is none (ERR_INDEX_MISSING for a keyed table); mb/mb_len: its .MB
// file, if any; `indexes`: its secondary indexes, read and checked against
// its rows as opening the table reads and checks them, then every row of
// each index's order followed to its row of the table as get_record
// follows it. OK when the files parse into a consistent table, else
// ERR_TABLE_CORRUPT, ERR_INDEX_CORRUPT, ERR_INDEX_MISSING,
// ERR_UNSUPPORTED_FIELD_TYPE or ERR_UNSUPPORTED_TABLE. The value of every
// field of every row is decoded as get_value decodes it (blobs from the
// .MB bytes); a blob the .MB does not hold is blank, as there. Never reads
// outside the given bytes.
ErrorCode check_table_bytes(const uint8_t* db, size_t db_len, const uint8_t* px, size_t px_len,
                            const uint8_t* mb = nullptr, size_t mb_len = 0,
                            const std::vector<IndexBytes>& indexes = {});

}  // namespace tables
