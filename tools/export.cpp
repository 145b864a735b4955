// export: a table as CSV field by field, or the catalogue as one row per
// edition.
#include <charconv>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "catalogue/reports/report.h"
#include "catalogue/rules/lookup_entry.h"
#include "catalogue_form.h"
#include "commands.h"
#include "csv.h"
#include "tables/catalogue_tables.h"
#include "tool.h"

namespace tool {

namespace {

namespace ct = tables::catalogue_tables;

// The CSV, collected and then written in one piece.
class Output {
public:
    explicit Output(std::string path) : path_(std::move(path)) {}
    void add(const CsvRecord& record) { text_ += csv_record(record); }
    int finish() const { return write_output(path_, text_); }

private:
    std::string path_;
    std::string text_;
};

// A number as short as it reads back exactly: 1934, 2.5.
std::string number_text(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// One field of the current record as text; blank fields are empty.
std::string field_text(tables::RecordHandle r, tables::FieldHandle f, const std::string& type) {
    bool blank = false;
    tables::is_blank(r, f, &blank);
    if (blank) return "";
    if (type[0] == 'A') {
        char text[256] = {};
        tables::get_alpha(r, f, sizeof text, text);
        return to_utf8(text);
    }
    if (type == "S") {
        int16_t v = 0;
        tables::get_short(r, f, &v);
        return std::to_string(v);
    }
    double v = 0;
    tables::get_double(r, f, &v);
    return number_text(v);
}

int export_table(const std::string& dir, const std::string& name, Output& out) {
    bool exists = false;
    tables::ErrorCode e = tables::table_exists(name, &exists);
    if (e == tables::OK && !exists) e = tables::ERR_FILE_NOT_FOUND;
    tables::TableHandle t = -1;
    tables::RecordHandle r = -1;
    if (e == tables::OK) e = tables::open_table(name, &t, 0, 0);
    if (e == tables::OK) e = tables::open_record_buffer(t, &r);
    int fields = 0;
    if (e == tables::OK) e = tables::field_count(t, &fields);
    if (e != tables::OK) return table_error(dir, name, e);
    CsvRecord header;
    std::vector<std::string> types;
    for (int f = 1; f <= fields; ++f) {
        std::string field, type;
        tables::field_name(t, f, &field);
        tables::field_type(t, f, &type);
        header.push_back(to_utf8(field));
        types.push_back(type);
    }
    out.add(header);
    long count = 0;
    tables::record_count(t, &count);
    Progress progress("exporting", count);
    long done = 0;
    for (e = tables::first_record(t); e == tables::OK; e = tables::next_record(t)) {
        if ((e = tables::get_record(t, r)) != tables::OK) return table_error(dir, name, e);
        CsvRecord row;
        for (int f = 1; f <= fields; ++f) row.push_back(field_text(r, f, types[static_cast<size_t>(f - 1)]));
        out.add(row);
        progress.step(++done);
    }
    if (e != tables::ERR_END_OF_TABLE && e != tables::ERR_EMPTY_TABLE) return table_error(dir, name, e);
    return EXIT_OK;
}

// The descriptions of lookup codes, as UTF-8, each looked up once: a
// catalogue has few lookup entries and many rows that use them.
class Descriptions {
public:
    explicit Descriptions(const Catalogue& c) : c_(c) {}
    // Empty for 0 or a code without entry.
    const std::string& of(int kind, int32_t code) {
        auto [it, added] = known_[kind].try_emplace(code);
        if (!added || code == 0) return it->second;
        const catalogue::LookupHandles& l = c_.by_code[kind];
        char text[ct::LOOKUP_KINDS[1].width + 2] = {};
        if (catalogue::lookup_description(l.table, l.record, l.desc_field, &code, text, sizeof text) == tables::OK)
            it->second = to_utf8(text);
        return it->second;
    }

private:
    const Catalogue& c_;
    std::unordered_map<int32_t, std::string> known_[4];
};

std::string trimmed(const char* text) {
    std::string s(text);
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a);
}

int export_catalogue(const std::string& dir, Output& out) {
    Catalogue c;
    if (open_catalogue(dir, &c) != tables::OK) return EXIT_FAILED;
    const catalogue::BookTables& b = c.books;
    Descriptions descriptions(c);
    out.add(CsvRecord(CATALOGUE_COLUMNS, CATALOGUE_COLUMNS + COLUMN_COUNT));
    long count = 0;
    tables::record_count(c.by_title, &count);
    Progress progress("exporting", count);
    long done = 0;
    tables::ErrorCode e;
    for (e = tables::first_record(c.by_title); e == tables::OK; e = tables::next_record(c.by_title)) {
        int32_t code = 0;
        catalogue::BookHeader book;
        tables::get_record(c.by_title, b.bookhdr_record);
        catalogue::get_book(b.bookhdr_record, &code, &book);

        std::vector<AuthorName> authors;
        catalogue::for_each_match(b.bookauth, b.bookauth_record, ct::BOOKAUTH_BOOK_CODE, code, [&] {
            catalogue::Author author;
            int32_t of = 0;
            catalogue::get_author(b.bookauth_record, &of, &author);
            authors.push_back({to_utf8(author.last), to_utf8(author.first)});
        });
        const CsvRecord book_fields = {to_utf8(book.title), to_utf8(book.isbn),
                                       descriptions.of(0, book.category),
                                       to_utf8(book.comment), join_authors(authors)};
        bool any = false;
        catalogue::for_each_match(b.bookdet, b.bookdet_record, ct::BOOKDET_BOOKCODE, code, [&] {
            catalogue::Edition ed;
            int32_t of = 0;
            catalogue::get_edition(b.bookdet_record, &of, &ed);
            CsvRecord row = book_fields;
            row.insert(row.end(), {std::to_string(ed.edition), to_utf8(ed.copyright), descriptions.of(1, ed.publisher),
                                   descriptions.of(2, ed.cover), trimmed(ed.price), std::to_string(ed.copies),
                                   descriptions.of(3, ed.location)});
            out.add(row);
            any = true;
        });
        if (!any) {
            CsvRecord row = book_fields;
            row.resize(COLUMN_COUNT);
            out.add(row);
        }
        progress.step(++done);
    }
    if (e != tables::ERR_END_OF_TABLE && e != tables::ERR_EMPTY_TABLE) return table_error(dir, "BOOKHDR", e);
    return EXIT_OK;
}

}  // namespace

int run_export(const std::string& dir, const std::string& table, const std::string& output) {
    Engine engine(dir);
    if (engine.status() != tables::OK) return EXIT_FAILED;
    Output out(output);
    const int result = table.empty() ? export_catalogue(dir, out) : export_table(dir, table, out);
    return result == EXIT_OK ? out.finish() : result;
}

}  // namespace tool
