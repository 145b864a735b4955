// The .MB file of a table with blob fields (M, B, F, O, G): opened at the
// first blob its rows need, kept open while the table is held, and read a
// blob at a time through the file seam, never past its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tables/error_codes.h"
#include "tables/field_values.h"
#include "tables/file_system.h"

namespace tables {

class BlobFile {
public:
    explicit BlobFile(std::string path) : path_(std::move(path)) {}

    // The value of the blob that `ref` places in the file. A file that is
    // missing, or bytes that do not hold the blob, give a blank value with
    // its warning (the rows stay readable); an error only when the file
    // cannot be read (with its detail).
    ErrorCode read(const px::Field& field, const px::BlobRef& ref, FieldValue* value);

private:
    ErrorCode open();

    std::string path_;
    bool opened_ = false;
    std::unique_ptr<File> file_;  // none: missing
    uint64_t size_ = 0;
};

}  // namespace tables
