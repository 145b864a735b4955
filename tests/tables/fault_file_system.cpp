#include "tables/fault_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tk_test {

namespace {

using tables::Access;
using tables::File;
using tables::SysError;

uint64_t next_random(uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t x = state;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::vector<uint8_t> contents(File& f) {
    uint64_t size = 0;
    std::vector<uint8_t> out;
    if (f.size(&size) != 0) return out;
    out.resize(size_t(size));
    size_t got = 0;
    f.read(0, out.data(), out.size(), &got);
    out.resize(got);
    return out;
}

std::vector<uint8_t> contents(const std::string& path) {
    std::unique_ptr<File> f;
    if (tables::posix_file_system().open(path, Access::Read, &f) != 0) return {};
    return contents(*f);
}

class FaultFile final : public File {
public:
    FaultFile(FaultFileSystem* fs, std::unique_ptr<File> inner, int node)
        : fs_(fs), inner_(std::move(inner)), node_(node) {}

    SysError read(uint64_t offset, void* data, size_t n, size_t* got) override {
        if (fs_->fault_for(CallKind::Read) != Fault::None) return EIO;
        return inner_->read(offset, data, n, got);
    }
    SysError write(uint64_t offset, const void* data, size_t n) override {
        const Fault f = fs_->fault_for(CallKind::Write);
        if (f == Fault::ShortWrite) {
            inner_->write(offset, data, n / 2);
            return EIO;
        }
        if (f != Fault::None && f != Fault::NoSpace) return EIO;
        if (fs_->no_space()) {
            uint64_t size = 0;
            inner_->size(&size);
            if (offset + n > size) {
                if (offset < size) inner_->write(offset, data, size_t(size - offset));
                return ENOSPC;
            }
        }
        return inner_->write(offset, data, n);
    }
    SysError size(uint64_t* bytes) override {
        if (fs_->fault_for(CallKind::Size) != Fault::None) return EIO;
        return inner_->size(bytes);
    }
    SysError truncate(uint64_t length) override {
        if (fs_->fault_for(CallKind::Truncate) != Fault::None) return EIO;
        return inner_->truncate(length);
    }
    SysError sync(bool length) override {
        if (fs_->fault_for(CallKind::Sync) != Fault::None) return EIO;
        // The model stands in for the disk: no real sync is needed.
        if (node_ >= 0) fs_->synced_node(node_, contents(*inner_), length);
        return 0;
    }
    SysError lock(bool exclusive) override {
        if (fs_->fault_for(CallKind::Lock) != Fault::None) return EIO;
        return inner_->lock(exclusive);
    }

private:
    FaultFileSystem* fs_;
    std::unique_ptr<File> inner_;
    int node_;  // -1: a file outside the watched directory
};

}  // namespace

FaultFileSystem::FaultFileSystem(std::string directory) : dir_(std::move(directory)) {
    std::vector<std::string> names;
    tables::posix_file_system().list(dir_, &names);
    for (const std::string& n : names) {
        nodes_.push_back({contents(dir_ + "/" + n)});
        names_[n] = durable_names_[n] = int(nodes_.size() - 1);
    }
}

FaultFileSystem::~FaultFileSystem() = default;

void FaultFileSystem::arm(long n, Fault fault) {
    armed_ = true;
    count_ = 0;
    fault_at_ = n;
    fault_ = fault;
    hit_ = dead_ = no_space_ = false;
    log_.clear();
}

Fault FaultFileSystem::fault_for(CallKind kind) {
    if (!armed_) return Fault::None;
    ++count_;
    log_.push_back(kind);
    if (dead_) return Fault::DeadDisk;
    if (count_ != fault_at_) return Fault::None;
    hit_ = true;
    switch (fault_) {
        case Fault::None: return Fault::None;
        case Fault::ShortWrite: return kind == CallKind::Write ? Fault::ShortWrite : Fault::Error;
        case Fault::SyncError:
            return kind == CallKind::Sync || kind == CallKind::SyncDirectory ? Fault::SyncError : Fault::Error;
        case Fault::NoSpace: no_space_ = true; return Fault::NoSpace;
        case Fault::PowerCut:
        case Fault::DeadDisk: dead_ = true; return fault_;
        case Fault::Error: return Fault::Error;
    }
    return Fault::Error;
}

void FaultFileSystem::synced_node(int node, std::vector<uint8_t> bytes, bool length) {
    std::vector<uint8_t>& durable = nodes_[size_t(node)].durable;
    if (!length) {
        // The length stays as the disk had it: what a shrink cut off is
        // still there, what a growth added past it is not.
        const size_t kept = durable.size();
        if (bytes.size() < kept) bytes.insert(bytes.end(), durable.begin() + long(bytes.size()), durable.end());
        bytes.resize(kept);
    }
    durable = std::move(bytes);
}

std::string FaultFileSystem::name_in_dir(const std::string& path) const {
    if (path.size() <= dir_.size() + 1 || path.compare(0, dir_.size(), dir_) != 0 || path[dir_.size()] != '/')
        return {};
    const std::string name = path.substr(dir_.size() + 1);
    return name.find('/') == std::string::npos ? name : std::string();
}

int FaultFileSystem::node_of(const std::string& name) {
    auto it = names_.find(name);
    if (it != names_.end()) return it->second;
    // A file put there from outside (by the test itself): durable as it is.
    nodes_.push_back({contents(dir_ + "/" + name)});
    return names_[name] = durable_names_[name] = int(nodes_.size() - 1);
}

SysError FaultFileSystem::open(const std::string& path, Access access, std::unique_ptr<File>* out) {
    if (fault_for(CallKind::Open) != Fault::None) return EIO;
    const std::string name = name_in_dir(path);
    if (access != Access::Read) {
        if (refuse_all_ && !name.empty()) return refuse_all_;
        auto refused = refused_.find(name);
        if (refused != refused_.end()) return refused->second;
    }
    tables::FileStatus st;
    const bool existed = tables::posix_file_system().status(path, &st) == 0;
    std::unique_ptr<File> inner;
    if (SysError e = tables::posix_file_system().open(path, access, &inner)) return e;
    int node = -1;
    if (!name.empty()) {
        if (!existed) {
            nodes_.push_back({});
            names_[name] = int(nodes_.size() - 1);
        }
        node = node_of(name);
    }
    *out = std::make_unique<FaultFile>(this, std::move(inner), node);
    return 0;
}

SysError FaultFileSystem::status(const std::string& path, tables::FileStatus* out) {
    if (fault_for(CallKind::Status) != Fault::None) return EIO;
    return tables::posix_file_system().status(path, out);
}

SysError FaultFileSystem::remove(const std::string& path) {
    if (fault_for(CallKind::Remove) != Fault::None) return EIO;
    if (refuse_all_ && !name_in_dir(path).empty()) return refuse_all_;
    if (SysError e = tables::posix_file_system().remove(path)) return e;
    names_.erase(name_in_dir(path));
    return 0;
}

SysError FaultFileSystem::rename(const std::string& from, const std::string& to) {
    if (fault_for(CallKind::Rename) != Fault::None) return EIO;
    if (refuse_all_ && !name_in_dir(from).empty()) return refuse_all_;
    const std::string a = name_in_dir(from), b = name_in_dir(to);
    const int node = a.empty() ? -1 : node_of(a);
    if (SysError e = tables::posix_file_system().rename(from, to)) return e;
    names_.erase(a);
    if (!b.empty() && node >= 0) names_[b] = node;
    return 0;
}

SysError FaultFileSystem::sync_directory(const std::string& directory) {
    if (fault_for(CallKind::SyncDirectory) != Fault::None) return EIO;
    if (directory == dir_) durable_names_ = names_;
    return 0;
}

SysError FaultFileSystem::list(const std::string& directory, std::vector<std::string>* names) {
    if (fault_for(CallKind::List) != Fault::None) return EIO;
    return tables::posix_file_system().list(directory, names);
}

void FaultFileSystem::lose_power(uint64_t seed) {
    std::map<int, std::vector<uint8_t>> now;  // each named file's contents as written
    for (const auto& [name, node] : names_) now[node] = contents(dir_ + "/" + name);
    std::map<std::string, std::vector<uint8_t>> after;
    uint64_t random = seed;
    for (const auto& [name, node] : durable_names_) {
        const std::vector<uint8_t>& kept = nodes_[size_t(node)].durable;
        auto written = now.find(node);
        if (seed == 0 || written == now.end()) {
            after[name] = kept;
            continue;
        }
        // Torn: the length as synced or as written, and each 512-byte sector
        // as synced or as written.
        const std::vector<uint8_t>& w = written->second;
        std::vector<uint8_t> torn(next_random(random) % 2 ? w.size() : kept.size(), 0);
        for (size_t at = 0; at < torn.size(); at += 512) {
            const std::vector<uint8_t>& from = next_random(random) % 2 ? w : kept;
            for (size_t i = at; i < std::min(torn.size(), at + 512); ++i) torn[i] = i < from.size() ? from[i] : 0;
        }
        after[name] = std::move(torn);
    }
    std::vector<std::string> present;
    tables::posix_file_system().list(dir_, &present);
    for (const std::string& n : present) tables::posix_file_system().remove(dir_ + "/" + n);
    nodes_.clear();
    names_.clear();
    durable_names_.clear();
    for (const auto& [name, bytes] : after) {
        std::unique_ptr<File> f;
        tables::posix_file_system().open(dir_ + "/" + name, Access::Create, &f);
        if (!bytes.empty()) f->write(0, bytes.data(), bytes.size());
        nodes_.push_back({bytes});
        names_[name] = durable_names_[name] = int(nodes_.size() - 1);
    }
    armed_ = false;
}

}  // namespace tk_test
