#include "tool.h"

#include <unistd.h>

#include "text/cp437.h"
#include "tables/catalogue_tables.h"

namespace tool {

namespace ct = tables::catalogue_tables;

int fail(const std::string& message) {
    std::fprintf(stderr, "tkr-tool: %s\n", message.c_str());
    return EXIT_FAILED;
}

int write_output(const std::string& path, const std::string& bytes) {
    if (path.empty()) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
            return fail("standard output: cannot be written");
        return EXIT_OK;
    }
    const std::string temporary = path + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return fail(path + ": cannot be written");
    }
    return EXIT_OK;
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

std::string mend_of(const std::string& table, tables::ErrorCode code) {
    if ((code != tables::ERR_INDEX_CORRUPT && code != tables::ERR_INDEX_MISSING) || !ct::find_table(table)) return "";
    return "; tkr-tool init (or install's \"1. Install Data Files\") rebuilds the indexes";
}

int table_error(const std::string& dir, const std::string& table, tables::ErrorCode code) {
    return fail(engine_error(in_directory(dir, table + ".DB"), code, tables::error_detail()) + mend_of(table, code));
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

namespace {

// The next character of UTF-8 text at *i, moving past it; -1 when the bytes
// there are no UTF-8.
long next_utf8(std::string_view s, size_t* i) {
    const unsigned char b = static_cast<unsigned char>(s[*i]);
    int extra = 0;
    long c = b;
    if (b >= 0x80) {
        if ((b & 0xE0) == 0xC0) extra = 1, c = b & 0x1F;
        else if ((b & 0xF0) == 0xE0) extra = 2, c = b & 0x0F;
        else if ((b & 0xF8) == 0xF0) extra = 3, c = b & 0x07;
        else return -1;
    }
    if (*i + static_cast<size_t>(extra) >= s.size()) return -1;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cont = static_cast<unsigned char>(s[*i + static_cast<size_t>(k)]);
        if ((cont & 0xC0) != 0x80) return -1;
        c = (c << 6) | (cont & 0x3F);
    }
    static constexpr long SHORTEST[] = {0, 0x80, 0x800, 0x10000};
    if (c < SHORTEST[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    *i += static_cast<size_t>(extra) + 1;
    return c;
}

}  // namespace

std::string to_utf8(std::string_view cp437) { return text::text_to_utf8(cp437); }

bool to_cp437(std::string_view utf8, std::string* cp437, std::string* bad) {
    cp437->clear();
    for (size_t i = 0; i < utf8.size();) {
        const size_t at = i;
        const long c = next_utf8(utf8, &i);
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

bool is_utf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();)
        if (next_utf8(bytes, &i) < 0) return false;
    return true;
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
