// backup: a consistent copy of the catalogue's files, taken under the lock
// and checked after writing; into a directory, or as one tar archive.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands.h"
#include "tables/catalogue_tables.h"
#include "tables/table_reader.h"
#include "tool.h"

namespace tool {

namespace {

namespace ct = tables::catalogue_tables;
namespace fs = std::filesystem;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Whether a file name is one of a catalogue table's: NAME.DB, .PX, .Xnn,
// .Ynn or .MB, in any case.
bool catalogue_file(const std::string& name) {
    const std::string n = upper(name);
    const size_t dot = n.rfind('.');
    if (dot == std::string::npos || !ct::find_table(n.substr(0, dot))) return false;
    const std::string ext = n.substr(dot + 1);
    if (ext == "DB" || ext == "PX" || ext == "MB") return true;
    return ext.size() == 3 && (ext[0] == 'X' || ext[0] == 'Y') && std::isxdigit(static_cast<unsigned char>(ext[1])) &&
           std::isxdigit(static_cast<unsigned char>(ext[2]));
}

bool read_bytes(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes the bytes durably: a temporary file synced, then renamed into place
// and the directory synced.
bool write_durably(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const bool ok = written == bytes.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    const std::string parent = fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path().string();
    const int dirfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
    return true;
}

struct File {
    std::string name;
    std::string bytes;
};

// The catalogue's files, read while the engine holds the directory, each
// table's .DB and .PX checked as a table.
int read_catalogue_files(const std::string& dir, std::vector<File>* files) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !catalogue_file(name)) continue;
        File f{name, {}};
        if (!read_bytes(entry.path().string(), &f.bytes)) return fail(entry.path().string() + ": cannot be read");
        files->push_back(std::move(f));
    }
    if (ec) return fail(dir + ": " + ec.message());
    std::sort(files->begin(), files->end(), [](const File& a, const File& b) { return a.name < b.name; });
    for (const File& f : *files) {
        const std::string n = upper(f.name);
        if (n.size() < 3 || n.substr(n.size() - 3) != ".DB") continue;
        const std::string px_name = upper(n.substr(0, n.size() - 3) + ".PX");
        const auto px = std::find_if(files->begin(), files->end(), [&](const File& g) { return upper(g.name) == px_name; });
        const tables::ErrorCode e = tables::check_table_bytes(
            reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size(),
            px == files->end() ? nullptr : reinterpret_cast<const uint8_t*>(px->bytes.data()),
            px == files->end() ? 0 : px->bytes.size());
        if (e != tables::OK) return fail(in_directory(dir, f.name) + ": " + tables::error_text(e) + "; no backup made");
    }
    if (files->empty()) return fail(dir + ": no catalogue to back up");
    return EXIT_OK;
}

int backup_to_directory(const std::vector<File>& files, const std::string& dest) {
    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec) return fail(dest + ": " + ec.message());
    for (const File& f : files)
        if (fs::exists(fs::path(dest) / f.name))
            return fail(dest + ": already holds " + f.name + "; back up into an empty directory");
    for (const File& f : files)
        if (!write_durably((fs::path(dest) / f.name).string(), f.bytes))
            return fail((fs::path(dest) / f.name).string() + ": cannot be written");
    for (const File& f : files) {
        std::string copy;
        if (!read_bytes((fs::path(dest) / f.name).string(), &copy) || copy != f.bytes)
            return fail((fs::path(dest) / f.name).string() + ": the copy does not read back the same");
    }
    return EXIT_OK;
}

// A ustar archive of the files.
std::string tar_of(const std::vector<File>& files) {
    std::string out;
    const long now = static_cast<long>(std::time(nullptr));
    for (const File& f : files) {
        char header[512] = {};
        std::snprintf(header, 100, "%s", f.name.c_str());
        std::snprintf(header + 100, 8, "%07o", 0644);
        std::snprintf(header + 108, 8, "%07o", 0);
        std::snprintf(header + 116, 8, "%07o", 0);
        std::snprintf(header + 124, 12, "%011lo", static_cast<unsigned long>(f.bytes.size()));
        std::snprintf(header + 136, 12, "%011lo", static_cast<unsigned long>(now));
        header[156] = '0';
        std::memcpy(header + 257, "ustar", 6);
        std::memcpy(header + 263, "00", 2);
        std::memset(header + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : header) sum += c;
        std::snprintf(header + 148, 8, "%06o", sum);
        header[155] = ' ';
        out.append(header, sizeof header);
        out += f.bytes;
        out.append((512 - f.bytes.size() % 512) % 512, '\0');
    }
    out.append(1024, '\0');
    return out;
}

int backup_to_tar(const std::vector<File>& files, const std::string& dest) {
    if (fs::exists(dest)) return fail(dest + ": already exists; name a new archive");
    const std::string archive = tar_of(files);
    if (!write_durably(dest, archive)) return fail(dest + ": cannot be written");
    std::string copy;
    if (!read_bytes(dest, &copy) || copy != archive) return fail(dest + ": the archive does not read back the same");
    return EXIT_OK;
}

}  // namespace

int run_backup(const std::string& dir, const std::string& dest, bool tar) {
    Engine engine(dir);
    if (engine.status() != tables::OK) return EXIT_FAILED;
    // Each table there read as check reads it, its indexes against its rows:
    // a copy of damaged files is no backup.
    for (const ct::TableDef* def : ct::ALL_TABLES) {
        bool exists = false;
        tables::ErrorCode e = tables::table_exists(def->name, &exists);
        if (e == tables::OK && exists) e = tables::verify_table(def->name);
        if (e != tables::OK)
            return fail(engine_error(in_directory(dir, std::string(def->name) + ".DB"), e, tables::error_detail()) +
                        mend_of(def->name, e) + "; no backup made");
    }
    std::vector<File> files;
    if (int failed = read_catalogue_files(dir, &files)) return failed;
    const int result = tar ? backup_to_tar(files, dest) : backup_to_directory(files, dest);
    if (result == EXIT_OK) std::fprintf(stderr, "tkr-tool: %zu files backed up to %s\n", files.size(), dest.c_str());
    return result;
}

}  // namespace tool
