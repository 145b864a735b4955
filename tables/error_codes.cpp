/*
 * Turns an engine error into words for the user, from two independent sources. The message depends
 * on the number alone and comes from a fixed table, so it can be asked for at any time. The detail
 * belongs to the last call and is kept behind tables/file_system.h, so a caller reads it before
 * making another engine call.
 */
#include "tables/error_codes.h"

#include <map>

#include "tables/file_system.h"

namespace tables {

std::string error_detail() { return current_error_detail(); }

std::string error_text(int code) {
    // Built once, on the first call, and only read afterwards. A new ErrorCode needs a row here as
    // well: without one it still compiles, but reads as undefined.
    static const std::map<int, const char*> texts = {
        {OK, "No error"},
        {ERR_IO, "Disk input/output error"},
        {ERR_DIRECTORY_NOT_FOUND, "Data directory not found"},
        {ERR_DIRECTORY_IN_USE, "Data directory is in use by another program"},
        {ERR_ROLLBACK_FAILED, "A failed change could not be undone: start again"},
        {ERR_FILE_NOT_FOUND, "Could not find file"},
        {ERR_TABLE_CORRUPT, "Table file is damaged"},
        {ERR_INDEX_CORRUPT, "Index file is damaged or out of date"},
        {ERR_UNSUPPORTED_FIELD_TYPE, "Field type not supported"},
        {ERR_TABLE_EXISTS, "Table already exists"},
        {ERR_UNSUPPORTED_TABLE, "Table version or encryption not supported"},
        {ERR_TABLE_FULL, "Table is full"},
        {ERR_INDEX_MISSING, "Index file is missing"},
        {ERR_NAME_CLASH, "Two files have the same name but for case"},
        {ERR_TABLE_OPEN, "Table is open"},
        {ERR_READ_ONLY, "Catalogue is read-only"},
        {ERR_INVALID_TABLE_HANDLE, "Invalid table handle"},
        {ERR_INVALID_RECORD_HANDLE, "Invalid record handle"},
        {ERR_INVALID_FIELD_HANDLE, "Invalid field handle"},
        {ERR_INVALID_ARGUMENT, "Invalid argument"},
        {ERR_TYPE_MISMATCH, "Field type mismatch"},
        {ERR_FIELD_NOT_FOUND, "Field not found"},
        {ERR_TOO_MANY_TABLES, "Too many open tables"},
        {ERR_TOO_MANY_RECORD_BUFFERS, "Too many record buffers"},
        {ERR_ENGINE_NOT_STARTED, "Engine not initialized"},
        {ERR_ENGINE_STARTED, "Engine already initialized"},
        {ERR_NO_PRIMARY_KEY, "Table has no primary key"},
        {ERR_INDEX_NOT_FOUND, "Index not found"},
        {ERR_RECORD_OUT_OF_RANGE, "Record number out of range"},
        {ERR_RECORD_NOT_FOUND, "Record was not found"},
        {ERR_KEY_VIOLATION, "Key violation"},
        {ERR_END_OF_TABLE, "End of table"},
        {ERR_START_OF_TABLE, "Start of table"},
        {ERR_EMPTY_TABLE, "Operation on empty table"},
        {ERR_BUFFER_TOO_SMALL, "Buffer is too small for result"},
    };
    // Tested before the table, so a row numbered 200 to 250 would never be reached; 205 gives
    // "Internal error no :205".
    if (code >= 200 && code <= 250) return "Internal error no :" + std::to_string(code);
    auto it = texts.find(code);
    // Negative codes and those above 250 also end here when they have no row: 97 gives "Key
    // violation", 16 and 251 the fallback.
    return it == texts.end() ? "Undefined errorcode" : it->second;
}

}  // namespace tables
