#include "tables/file_overlay.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace tables {

namespace {

// A file in memory; `writable` as it was opened.
class MemoryFile final : public File {
public:
    MemoryFile(std::shared_ptr<std::vector<uint8_t>> bytes, bool writable)
        : bytes_(std::move(bytes)), writable_(writable) {}
    SysError read(uint64_t offset, void* data, size_t n, size_t* got) override {
        const std::vector<uint8_t>& b = *bytes_;
        *got = offset < b.size() ? size_t(std::min<uint64_t>(n, b.size() - offset)) : 0;
        if (*got) std::memcpy(data, b.data() + offset, *got);
        return 0;
    }
    SysError write(uint64_t offset, const void* data, size_t n) override {
        if (!writable_) return EBADF;
        std::vector<uint8_t>& b = *bytes_;
        if (offset + n > b.size()) b.resize(size_t(offset + n));
        if (n) std::memcpy(b.data() + offset, data, n);
        return 0;
    }
    SysError size(uint64_t* out) override {
        *out = bytes_->size();
        return 0;
    }
    SysError truncate(uint64_t length) override {
        if (!writable_) return EBADF;
        bytes_->resize(size_t(length));
        return 0;
    }
    SysError sync(bool) override { return 0; }
    // Nobody else sees these bytes: no lock is needed.
    SysError lock(bool) override { return 0; }

private:
    std::shared_ptr<std::vector<uint8_t>> bytes_;
    bool writable_;
};

std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

SysError FileOverlay::contents(const std::string& path, bool make, Bytes* out) {
    if (auto it = files_.find(path); it != files_.end()) {
        if (!it->second && make) it->second = std::make_shared<std::vector<uint8_t>>();
        *out = it->second;
        return *out ? 0 : ENOENT;
    }
    std::unique_ptr<File> f;
    SysError e = below_.open(path, Access::Read, &f);
    if (e == ENOENT && make) return *out = files_[path] = std::make_shared<std::vector<uint8_t>>(), 0;
    if (e) return e;
    uint64_t n = 0;
    if ((e = f->size(&n))) return e;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    try {
        bytes->resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    if ((e = read_exactly(*f, 0, bytes->data(), bytes->size()))) return e;
    *out = files_[path] = std::move(bytes);
    return 0;
}

SysError FileOverlay::open(const std::string& path, Access access, std::unique_ptr<File>* out) {
    // A file only read is read from beneath until something changes it.
    if (access == Access::Read && !files_.count(path)) return below_.open(path, access, out);
    Bytes bytes;
    if (SysError e = contents(path, access == Access::Create, &bytes)) return e;
    *out = std::make_unique<MemoryFile>(bytes, access != Access::Read);
    return 0;
}

SysError FileOverlay::status(const std::string& path, FileStatus* out) {
    auto it = files_.find(path);
    if (it == files_.end()) return below_.status(path, out);
    if (!it->second) return ENOENT;
    *out = FileStatus();
    out->regular = true;
    out->size = it->second->size();
    return 0;
}

SysError FileOverlay::remove(const std::string& path) {
    FileStatus st;
    if (SysError e = status(path, &st)) return e;
    files_[path] = nullptr;
    return 0;
}

SysError FileOverlay::rename(const std::string& from, const std::string& to) {
    Bytes bytes;
    if (SysError e = contents(from, false, &bytes)) return e;
    files_[to] = bytes;
    files_[from] = nullptr;
    return 0;
}

SysError FileOverlay::list(const std::string& directory, std::vector<std::string>* names) {
    std::vector<std::string> below;
    if (SysError e = below_.list(directory, &below)) return e;
    std::set<std::string> seen(below.begin(), below.end());
    for (const auto& [path, bytes] : files_) {
        if (parent_of(path) != directory) continue;
        const std::string name = base_name(path);
        if (bytes) seen.insert(name);
        else seen.erase(name);
    }
    names->assign(seen.begin(), seen.end());
    return 0;
}

}  // namespace tables
