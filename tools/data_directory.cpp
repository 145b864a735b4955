/*
 * Starts and stops the engine around one command and turns engine errors into messages that name
 * files as the directory spells them. An Engine reports its own start-up failure, so a caller only
 * checks status() and returns; after a start, finish() or the destructor shuts the engine down,
 * whichever comes first. The error helpers build on one another: table_error finds the file's
 * name, engine_error words the failure and mend_of adds advice. The permission helpers narrow the
 * mode for files made from tables.
 */
#include "data_directory.h"

#include <sys/stat.h>

#include "diagnostics.h"
#include "tables/catalogue_tables.h"
#include "tables/file_names.h"

namespace tool {

namespace ct = tables::catalogue_tables;

std::string in_directory(const std::string& dir, const std::string& file) {
    return dir.empty() || dir == "." ? file : dir + "/" + file;
}

namespace {

// Whether the directory holds the settings table, in any case.
bool holds_catalogue(const std::string& dir) {
    // A directory that cannot be listed counts as holding no catalogue, because refresh() must
    // succeed before present() is asked.
    tables::FileNames names(dir.empty() ? "." : dir);
    bool present = false;
    return names.refresh() == tables::OK &&
           names.present(std::string(ct::SETUP.name) + ".DB", &present) == tables::OK && present;
}

}  // namespace

Engine::Engine(const std::string& dir, Use use) : dir_(dir) {
    if (use == Use::Change && !holds_catalogue(dir)) {
        status_ = tables::ERR_FILE_NOT_FOUND;
        fail(engine_error(in_directory(dir, data_file_name(dir, ct::SETUP.name)), status_, ""));
        return;
    }
    status_ = use == Use::Read ? tables::init_engine_to_read(dir, &log_) : tables::init_engine_at(dir);
    if (status_ != tables::OK) {
        fail(engine_error(dir, status_, tables::error_detail()));
        return;
    }
    started_ = true;
}

Engine::~Engine() { finish(EXIT_FAILED); }

int Engine::finish(int exit_code) {
    if (!started_) return exit_code;
    // Cleared before the shutdown, so that the destructor's own finish() after an explicit one
    // returns at once and exit_engine runs only once, even if it fails.
    started_ = false;
    const tables::ErrorCode e = tables::exit_engine();
    return e == tables::OK ? exit_code : fail(engine_error(dir_, e, tables::error_detail()));
}

std::string engine_error(const std::string& where, tables::ErrorCode code, const std::string& detail) {
    return where + ": " + tables::error_text(code) + (detail.empty() ? "" : " (" + detail + ")");
}

std::string data_file_name(const std::string& dir, const std::string& table) {
    const std::string name = table + ".DB";
    tables::FileNames names(dir.empty() ? "." : dir);
    bool present = false;
    // An error while listing gives NAME.DB too, so this can be used while another failure is being
    // reported.
    if (names.refresh() != tables::OK || names.present(name, &present) != tables::OK || !present) return name;
    return names.on_disk(tables::upper(name));
}

std::string mend_of(const std::string& table, tables::ErrorCode code) {
    if ((code != tables::ERR_INDEX_CORRUPT && code != tables::ERR_INDEX_MISSING) || !ct::find_table(table)) return "";
    return "; tkr-tool init (or install's \"1. Install Data Files\") rebuilds the indexes";
}

int table_error(const std::string& dir, const std::string& table, tables::ErrorCode code, const std::string& detail) {
    return fail(engine_error(in_directory(dir, data_file_name(dir, table)), code, detail) + mend_of(table, code));
}

int table_error(const std::string& dir, const std::string& table, tables::ErrorCode code) {
    const std::string detail = tables::error_detail();  // before the directory is listed
    return table_error(dir, table, code, detail);
}

mode_t permissions_of_tables(const std::string& dir, const std::vector<std::string>& tables) {
    tables::FileNames names(dir);
    mode_t mode = 0666;
    if (names.refresh() != tables::OK) return mode;
    for (const std::string& table : tables) {
        struct stat st {};
        // Each file found can only take bits away: 0644 and 0660 leave 0640. Starting from 0666
        // drops the execute and file type bits, and a file that stat cannot find changes nothing.
        if (::stat(in_directory(dir, names.on_disk(table + ".DB")).c_str(), &st) == 0) mode &= st.st_mode;
    }
    return mode;
}

mode_t permissions_of_catalogue(const std::string& dir) {
    std::vector<std::string> names;
    for (const ct::TableDef* def : ct::ALL_TABLES) names.push_back(def->name);
    return permissions_of_tables(dir, names);
}

}  // namespace tool
