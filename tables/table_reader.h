// Checks the bytes of one table's files the way opening the table reads them,
// without touching the disk: for the fuzz target and for tools that vet files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/engine.h"

namespace tables {

// db/db_len: the .DB file; px/px_len: its .PX file, or px == nullptr when
// there is none (ERR_INDEX_MISSING for a keyed table); mb/mb_len: its .MB
// file, if any. OK when the files parse into a consistent table, else
// ERR_TABLE_CORRUPT, ERR_INDEX_CORRUPT, ERR_INDEX_MISSING,
// ERR_UNSUPPORTED_FIELD_TYPE or ERR_UNSUPPORTED_TABLE. The value of every
// field of every row is decoded as get_value decodes it (blobs from the
// .MB bytes); a blob the .MB does not hold is blank, as there. Never reads
// outside the given bytes.
ErrorCode check_table_bytes(const uint8_t* db, size_t db_len, const uint8_t* px, size_t px_len,
                            const uint8_t* mb = nullptr, size_t mb_len = 0);

}  // namespace tables
