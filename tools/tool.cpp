#include "tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "text/cp437.h"
#include "tables/catalogue_tables.h"
#include "tables/file_names.h"

namespace tool {

namespace ct = tables::catalogue_tables;

int fail(const std::string& message) {
    std::fprintf(stderr, "tkr-tool: %s\n", message.c_str());
    return EXIT_FAILED;
}

std::string system_error(const std::string& file, int error) { return file + ": " + std::strerror(error); }

std::string printable(std::string_view text) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += "\\u00";
            out += HEX[next >> 4];
            out += HEX[next & 15];
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string in_directory(const std::string& dir, const std::string& file) {
    return dir.empty() || dir == "." ? file : dir + "/" + file;
}

Engine::Engine(const std::string& dir, bool to_read) {
    status_ = to_read ? tables::init_engine_to_read(dir, &log_) : tables::init_engine_at(dir);
    if (status_ != tables::OK) fail(engine_error(dir, status_, tables::error_detail()));
}

Engine::~Engine() {
    if (status_ == tables::OK) tables::exit_engine();
}

std::string engine_error(const std::string& where, tables::ErrorCode code, const std::string& detail) {
    return where + ": " + tables::error_text(code) + (detail.empty() ? "" : " (" + detail + ")");
}

std::string data_file_name(const std::string& dir, const std::string& table) {
    const std::string name = table + ".DB";
    tables::FileNames names(dir.empty() ? "." : dir);
    bool present = false;
    if (names.refresh() != tables::OK || names.present(name, &present) != tables::OK || !present) return name;
    return names.on_disk(tables::upper(name));
}

std::string mend_of(const std::string& table, tables::ErrorCode code) {
    if ((code != tables::ERR_INDEX_CORRUPT && code != tables::ERR_INDEX_MISSING) || !ct::find_table(table)) return "";
    return "; tkr-tool init (or install's \"1. Install Data Files\") rebuilds the indexes";
}

int table_error(const std::string& dir, const std::string& table, tables::ErrorCode code) {
    const std::string detail = tables::error_detail();  // before the directory is listed
    return fail(engine_error(in_directory(dir, data_file_name(dir, table)), code, detail) + mend_of(table, code));
}

Progress::Progress(const char* what, long total)
    : what_(what), total_(total), terminal_(isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()), last_(start_) {}

Progress::~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
}

void Progress::step(long done) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    const long percent = total_ > 0 ? done * 100 / total_ : 0;
    std::fprintf(stderr, "\r%s... %ld%%", what_, percent);
    std::fflush(stderr);
}

std::string to_utf8(std::string_view cp437) { return text::text_to_utf8(cp437); }

bool to_cp437(std::string_view utf8, std::string* cp437, std::string* bad) {
    cp437->clear();
    for (size_t i = 0; i < utf8.size();) {
        const size_t at = i;
        const long c = text::next_utf8(utf8, &i);
        if (c < 0) {
            *bad = "a byte that is no UTF-8";
            return false;
        }
        // A no-break space is a blank, as the screens take it.
        const int mapped = c == 0xA0 ? ' ' : text::unicode_to_cp437(static_cast<char32_t>(c));
        if (mapped < 0) {
            *bad = std::string(utf8.substr(at, i - at));
            return false;
        }
        *cp437 += static_cast<char>(mapped);
    }
    return true;
}

bool is_utf8(std::string_view bytes) { return first_non_utf8(bytes) == std::string_view::npos; }

size_t first_non_utf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();)
        if (text::next_utf8(bytes, &i) < 0) return i;
    return std::string_view::npos;
}

mode_t permissions_of_tables(const std::string& dir, const std::vector<std::string>& tables) {
    tables::FileNames names(dir);
    mode_t mode = 0666;
    if (names.refresh() != tables::OK) return mode;
    for (const std::string& table : tables) {
        struct stat st {};
        if (::stat(in_directory(dir, names.on_disk(table + ".DB")).c_str(), &st) == 0) mode &= st.st_mode;
    }
    return mode;
}

mode_t permissions_of_catalogue(const std::string& dir) {
    std::vector<std::string> names;
    for (const ct::TableDef* def : ct::ALL_TABLES) names.push_back(def->name);
    return permissions_of_tables(dir, names);
}

std::string table_files_problem(const std::string& dir, const ct::TableDef& def) {
    bool exists = false;
    tables::ErrorCode e = tables::table_exists(def.name, &exists);
    if (e == tables::OK && !exists) e = tables::ERR_FILE_NOT_FOUND;
    tables::TableHandle t = -1;
    if (e == tables::OK) e = tables::open_table(def.name, &t, 0, 0);
    if (e == tables::OK) e = tables::verify_table(def.name);
    for (int i = 0; e == tables::OK && i < def.secondary_count; ++i) {
        tables::TableHandle view = -1;
        e = tables::open_table(def.name, &view, def.secondary[i], 0);
        if (e == tables::OK) tables::close_table(view);
    }
    const std::string detail = tables::error_detail();  // of the failed call, before the close
    if (t >= 0) tables::close_table(t);
    return e == tables::OK ? ""
                           : engine_error(in_directory(dir, data_file_name(dir, def.name)), e, detail) +
                                 mend_of(def.name, e);
}

tables::ErrorCode open_catalogue(const std::string& dir, Catalogue* c) {
    auto open = [&](const char* name, tables::TableHandle* t, tables::RecordHandle* r) {
        bool exists = false;
        tables::ErrorCode code = tables::table_exists(name, &exists);
        if (code == tables::OK && !exists) code = tables::ERR_FILE_NOT_FOUND;
        if (code == tables::OK) code = tables::open_table(name, t, 0, 0);
        if (code == tables::OK && r) code = tables::open_record_buffer(*t, r);
        if (code != tables::OK) table_error(dir, name, code);
        return code;
    };
    // Nothing is created here: a directory without a catalogue is refused.
    tables::ErrorCode e = open("SETUP", &c->setup.table, &c->setup.record);
    if (e != tables::OK) return e;
    tables::installation::look_up_settings_fields(c->setup.table, c->setup.fields);
    if ((e = tables::first_record(c->setup.table)) == tables::OK) e = tables::get_record(c->setup.table, c->setup.record);
    if (e != tables::OK) {
        table_error(dir, "SETUP", e);
        return e;
    }
    tables::installation::get_settings(c->setup.record, c->setup.fields, &c->settings);
    catalogue::BookTables& b = c->books;
    if ((e = open("BOOKHDR", &b.bookhdr_by_code, &b.bookhdr_record)) != tables::OK) return e;
    if ((e = tables::open_table("BOOKHDR", &c->by_title, ct::BOOKHDR_TITLE, 0)) != tables::OK) {
        table_error(dir, "BOOKHDR", e);
        return e;
    }
    b.bookhdr = c->by_title;
    if ((e = open("BOOKDET", &b.bookdet, &b.bookdet_record)) != tables::OK) return e;
    if ((e = open("BOOKAUTH", &b.bookauth, &b.bookauth_record)) != tables::OK) return e;
    b.book_counter = {c->setup.table, c->setup.record, ct::SETUP_BOOK_CODE};
    for (const ct::LookupKind& k : ct::LOOKUP_KINDS) {
        catalogue::LookupHandles& l = c->lookups[k.kind];
        if ((e = open(k.table->name, &l.table, &l.record)) != tables::OK) return e;
        l.desc_field = ct::LOOKUP_DESC_FIELD;
        c->counters[k.kind] = {c->setup.table, c->setup.record, k.counter_position};
        // A description is found by its code through the index, not a scan.
        catalogue::LookupHandles& by_code = c->by_code[k.kind];
        by_code = l;
        if ((e = tables::open_table(k.table->name, &by_code.table, ct::LOOKUP_CODE_FIELD, 0)) != tables::OK) {
            table_error(dir, k.table->name, e);
            return e;
        }
    }
    return tables::OK;
}

}  // namespace tool
