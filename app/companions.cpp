#include "app/companions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace app {

namespace {

constexpr const char* INSTALLED_SETUP = "tkr-setup";
constexpr const char* BUILD_SETUP = "install";  // the build keeps the program's own name
constexpr const char* TOOL = "tkr-tool";

// The folder of the running program's file; empty when it cannot be read.
std::string own_folder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

bool is_program(const std::string& path, struct stat* info) {
    return ::stat(path.c_str(), info) == 0 && S_ISREG(info->st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Whether the shell, looking `name` up in PATH, runs the file `info` is of.
bool path_finds(const char* name, const struct stat& info) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view rest(path);
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        const std::string candidate = (entry.empty() ? std::string(".") : std::string(entry)) + "/" + name;
        struct stat found {};
        if (is_program(candidate, &found)) return found.st_dev == info.st_dev && found.st_ino == info.st_ino;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

// Whether `name` stands beside this program; *command is then its bare name
// when that is allowed and PATH finds that very file, else its path.
bool beside(const std::string& folder, const char* name, bool bare_allowed, std::string* command) {
    if (folder.empty()) return false;
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (!is_program(path, &info)) return false;
    *command = bare_allowed && path_finds(name, info) ? std::string(name) : path;
    return true;
}

}  // namespace

std::string setup_program_command() {
    const std::string folder = own_folder();
    std::string command;
    if (beside(folder, INSTALLED_SETUP, true, &command)) return command;
    if (beside(folder, BUILD_SETUP, false, &command)) return command;
    return INSTALLED_SETUP;
}

std::string tool_command() {
    std::string command;
    if (beside(own_folder(), TOOL, true, &command)) return command;
    return TOOL;
}

std::string install_hint() {
    return "To make the catalogue in this directory, run " + setup_program_command() +
           " and choose \"1. Install Data Files\", or run " + tool_command() + " init";
}

}  // namespace app
