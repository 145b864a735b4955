#include "tables/file_names.h"

#include <cctype>

#include "tables/file_system.h"

namespace tables {

std::string upper(const std::string& s) {
    std::string u = s;
    for (auto& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

ErrorCode FileNames::refresh() {
    std::vector<std::string> names;
    if (SysError e = file_system().list(dir_, &names)) return file_error(dir_, e);
    listed_ = std::move(names);
    present_.clear();
    clashes_.clear();
    std::map<std::string, std::string> first;
    for (const std::string& n : listed_) {
        const std::string u = upper(n);
        const auto [it, added] = first.emplace(u, n);
        if (!added) {
            std::string& both = clashes_[u];
            both = (both.empty() ? it->second : both) + " and " + n;
        }
        present_.insert(u);
    }
    for (const auto& [u, n] : first)
        if (!clashes_.count(u)) known_[u] = n;
    return OK;
}

ErrorCode FileNames::present(const std::string& name, bool* yes) const {
    const std::string u = upper(name);
    const auto clash = clashes_.find(u);
    if (clash != clashes_.end())
        return detailed_error(ERR_NAME_CLASH, clash->second + ": the same name but for case; keep one of them");
    *yes = present_.count(u) > 0;
    return OK;
}

std::string FileNames::on_disk(const std::string& name) const {
    const std::string u = upper(name);
    const auto known = known_.find(u);
    if (known != known_.end()) return known->second;
    const size_t dot = u.find('.');
    if (dot == std::string::npos) return name;
    const auto table = known_.find(u.substr(0, dot) + ".DB");
    if (table == known_.end() || table->second.size() != dot + 3) return name;
    const std::string& db = table->second;
    const bool lower_extension = std::islower(static_cast<unsigned char>(db[dot + 1])) != 0;
    std::string extension = name.substr(dot);
    if (lower_extension)
        for (auto& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return db.substr(0, dot) + extension;
}

}  // namespace tables
