// What every engine call returns, and what tells the user about it: the
// error codes, their texts, and the detail of the last call's error. Its own
// header, so that the engine's inner layers (the file format, the file
// seam) speak in error codes without the handle API (tables/engine.h, which
// includes it for every caller).
#pragma once

#include <string>

namespace tables {

// What every call returns: OK or an error code (16-bit in the stored sense:
// 0 .. 250), the named ones being those callers rely on; error_text() gives
// the message of every code. A result cannot be dropped: the compiler names
// a call whose result is neither examined nor handed to unexamined().
// clang-format off
enum [[nodiscard]] ErrorCode : int {
    OK = 0,
    ERR_IO = 1,                    // "Disk input/output error"
    ERR_DIRECTORY_NOT_FOUND = 2,
    ERR_DIRECTORY_IN_USE = 3,      // another process holds the data directory
    ERR_ROLLBACK_FAILED = 4,       // a failed change could not be undone: see exit_engine
    ERR_FILE_NOT_FOUND = 5,        // "Could not find file"
    ERR_TABLE_CORRUPT = 6,         // .DB file damaged or inconsistent
    ERR_INDEX_CORRUPT = 7,         // .PX / .Xnn / .Ynn damaged or out of date
    ERR_UNSUPPORTED_FIELD_TYPE = 8,// a field type the engine does not handle
    ERR_TABLE_EXISTS = 9,
    ERR_UNSUPPORTED_TABLE = 10,    // a Paradox version or encryption the engine does not read
    ERR_TABLE_FULL = 11,           // a file has used all its 65535 blocks
    ERR_INDEX_MISSING = 12,        // a keyed table's .PX, or one of an .Xnn/.Ynn pair, is not there
    ERR_NAME_CLASH = 13,           // two files whose names differ only in case
    ERR_TABLE_OPEN = 14,           // create/delete/re-key a table that is open
    ERR_READ_ONLY = 15,            // the data directory cannot be written: nothing is saved
    ERR_INVALID_TABLE_HANDLE = 20,
    ERR_INVALID_RECORD_HANDLE = 21,
    ERR_INVALID_FIELD_HANDLE = 22,
    ERR_INVALID_ARGUMENT = 23,
    ERR_TYPE_MISMATCH = 24,        // e.g. put_alpha into a number field
    ERR_FIELD_NOT_FOUND = 25,
    ERR_TOO_MANY_TABLES = 30,
    ERR_TOO_MANY_RECORD_BUFFERS = 31,
    ERR_ENGINE_NOT_STARTED = 40,
    ERR_ENGINE_STARTED = 41,
    ERR_NO_PRIMARY_KEY = 50,
    ERR_INDEX_NOT_FOUND = 51,      // open_table on a field with no secondary index
    ERR_RECORD_OUT_OF_RANGE = 60,  // goto_record past the ends
    ERR_RECORD_NOT_FOUND = 89,     // "Record was not found"
    ERR_KEY_VIOLATION = 97,        // "Key violation"
    ERR_END_OF_TABLE = 101,        // "End of table"
    ERR_START_OF_TABLE = 102,      // "Start of table"
    ERR_EMPTY_TABLE = 105,         // "Operation on empty table"
    ERR_BUFFER_TOO_SMALL = 117,    // "Buffer is too small for result"
};
// clang-format on

// Passes over a result on purpose, so that a reader tells it from a result
// dropped by accident. The catalogue's screens and reports leave the results
// of many reads unexamined by design: a read that fails leaves the record
// buffer as it was and the screen goes on with what it holds; a walk that
// fails ends as the end of the rows does. Elsewhere the call says why its
// result does not count (a table closed after the failure to be reported).
inline void unexamined(ErrorCode) {}

// What lies behind the error the last call returned when a file is to
// blame: the file (its name in the data directory) and the system's reason,
// or what is wrong with the file ("TOMEKEEP.LCK: Permission denied",
// "BOOKDET.X04: missing"). "" when that error names no file, and after a
// call that succeeded.
std::string error_detail();
// Text of any number: the engine's message, "Undefined errorcode" for codes
// it does not define below 200, "Internal error no :<n>" for 200 to 250.
std::string error_text(int code);

}  // namespace tables
