#include "tables/blob_file.h"

#include <cerrno>
#include <vector>

namespace tables {

ErrorCode BlobFile::open() {
    if (opened_) return OK;
    std::unique_ptr<File> f;
    const SysError e = file_system().open(path_, Access::Read, &f);
    if (e && e != ENOENT) return file_error(path_, e);
    if (f)
        if (SysError s = f->size(&size_)) return file_error(path_, s);
    file_ = std::move(f);
    opened_ = true;
    return OK;
}

ErrorCode BlobFile::read(const px::Field& field, const px::BlobRef& ref, FieldValue* value) {
    *value = FieldValue();
    if (ErrorCode rc = open()) return rc;
    if (!file_) {
        value->warning = base_name(path_) + ": missing; its blobs read as blank";
        return OK;
    }
    value->warning = base_name(path_) + ": no blob where field " + field.name + " points; read as blank";
    if (ref.block >= size_) return OK;
    std::vector<uint8_t> head;
    const uint64_t have = std::min<uint64_t>(px::kBlobBlockHead, size_ - ref.block);
    if (ErrorCode rc = read_into(*file_, path_, ref.block, have, &head)) return rc;
    uint64_t at = 0;
    if (!px::blob_span(ref, head.data(), head.size(), size_, &at)) return OK;
    std::vector<uint8_t> bytes;
    if (ErrorCode rc = read_into(*file_, path_, at, ref.length, &bytes)) return rc;
    *value = px::blob_value(field, std::string(bytes.begin(), bytes.end()));
    return OK;
}

}  // namespace tables
