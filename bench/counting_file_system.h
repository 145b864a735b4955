// A file seam for benchmarks: the POSIX calls, with the syncs and the bytes
// written counted apart for the engine's own files (TOMEKEEP.*) and for the
// tables' files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tables/file_system.h"

namespace bench_io {

struct Counts {
    long engine_syncs = 0, table_syncs = 0, directory_syncs = 0;
    uint64_t engine_bytes = 0, table_bytes = 0;

    long syncs() const { return engine_syncs + table_syncs + directory_syncs; }
    std::string summary() const {
        char line[200];
        std::snprintf(line, sizeof line,
                      "%ld syncs (%ld of the engine's own files, %ld of table files, %ld of the directory); "
                      "%.1f MB written (%.1f MB to the engine's own files)",
                      syncs(), engine_syncs, table_syncs, directory_syncs, double(engine_bytes + table_bytes) / 1e6,
                      double(engine_bytes) / 1e6);
        return line;
    }
};

class CountingFileSystem final : public tables::FileSystem {
public:
    void reset() { counts_ = Counts(); }
    const Counts& counts() const { return counts_; }

    tables::SysError open(const std::string& path, tables::Access access, std::unique_ptr<tables::File>* out) override {
        std::unique_ptr<tables::File> inner;
        if (tables::SysError e = posix().open(path, access, &inner)) return e;
        const bool own = tables::base_name(path).rfind("TOMEKEEP.", 0) == 0;
        *out = std::make_unique<CountedFile>(std::move(inner), own ? &counts_.engine_syncs : &counts_.table_syncs,
                                             own ? &counts_.engine_bytes : &counts_.table_bytes);
        return 0;
    }
    tables::SysError status(const std::string& path, tables::FileStatus* out) override {
        return posix().status(path, out);
    }
    tables::SysError remove(const std::string& path) override { return posix().remove(path); }
    tables::SysError rename(const std::string& from, const std::string& to) override {
        return posix().rename(from, to);
    }
    tables::SysError sync_directory(const std::string& directory) override {
        ++counts_.directory_syncs;
        return posix().sync_directory(directory);
    }
    tables::SysError list(const std::string& directory, std::vector<std::string>* names) override {
        return posix().list(directory, names);
    }

private:
    class CountedFile final : public tables::File {
    public:
        CountedFile(std::unique_ptr<tables::File> inner, long* syncs, uint64_t* bytes)
            : inner_(std::move(inner)), syncs_(syncs), bytes_(bytes) {}
        tables::SysError read(uint64_t offset, void* data, size_t n, size_t* got) override {
            return inner_->read(offset, data, n, got);
        }
        tables::SysError write(uint64_t offset, const void* data, size_t n) override {
            *bytes_ += n;
            return inner_->write(offset, data, n);
        }
        tables::SysError size(uint64_t* bytes) override { return inner_->size(bytes); }
        tables::SysError truncate(uint64_t length) override { return inner_->truncate(length); }
        tables::SysError sync(bool length) override {
            ++*syncs_;
            return inner_->sync(length);
        }
        void start_writeback() override { inner_->start_writeback(); }
        tables::SysError lock(bool exclusive) override { return inner_->lock(exclusive); }

    private:
        std::unique_ptr<tables::File> inner_;
        long* syncs_;
        uint64_t* bytes_;
    };

    static tables::FileSystem& posix() { return tables::posix_file_system(); }
    Counts counts_;
};

}  // namespace bench_io
