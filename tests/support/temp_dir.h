// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
#pragma once

#include <string>

namespace tk_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Copies one file; false on any failure.
bool copy_file(const std::string& from, const std::string& to);

// The whole file as bytes; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace tk_test
