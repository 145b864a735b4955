// A file system that reads through another and keeps every change in
// memory: what is written, made, removed or renamed is seen through it
// alone, and nothing reaches the files beneath. The engine's start to read
// a directory (init_engine_to_read) puts it in place, so that the replay of
// a log left by a crash shows the tables as the next start will leave them
// while their files stay as they are.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tables/file_system.h"

namespace tables {

class FileOverlay final : public FileSystem {
public:
    explicit FileOverlay(FileSystem& below) : below_(below) {}

    SysError open(const std::string& path, Access access, std::unique_ptr<File>* out) override;
    SysError status(const std::string& path, FileStatus* out) override;
    SysError remove(const std::string& path) override;
    SysError rename(const std::string& from, const std::string& to) override;
    SysError sync_directory(const std::string&) override { return 0; }
    SysError list(const std::string& directory, std::vector<std::string>* names) override;

private:
    using Bytes = std::shared_ptr<std::vector<uint8_t>>;
    // The file's bytes in memory, read from beneath the first time (null
    // and ENOENT when it is nowhere, or removed).
    SysError contents(const std::string& path, bool make, Bytes* out);

    FileSystem& below_;
    std::map<std::string, Bytes> files_;  // by path; null: removed
};

}  // namespace tables
