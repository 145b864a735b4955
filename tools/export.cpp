// export: a table as CSV field by field, or the catalogue as one row per
// edition.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue_form.h"
#include "catalogue_rows.h"
#include "commands.h"
#include "csv.h"
#include "data_directory.h"
#include "diagnostics.h"
#include "open_catalogue.h"
#include "output.h"
#include "spool.h"
#include "tables/catalogue_tables.h"
#include "tables/field_values.h"
#include "tables/file_names.h"
#include "text/code_pages.h"
#include "text/cp437.h"

namespace tool {

namespace {

// The CSV, kept until the export is done and then written; its cells
// protected from being run as formulas unless the options say otherwise.
class Output {
public:
    explicit Output(const ExportOptions& options) : options_(options) {
        if (options.bom) text_.append("\xEF\xBB\xBF");
    }
    // numbers[i]: cell i holds the value of a number field, which stays as
    // it is when it reads as a number ("-5"), so that it stays a number in
    // a spreadsheet.
    void add(CsvRecord record, const std::vector<bool>& numbers = {}) {
        if (!options_.unprotected)
            for (size_t i = 0; i < record.size(); ++i)
                if (!(i < numbers.size() && numbers[i] && plain_number(record[i])))
                    record[i] = protected_cell(record[i]);
        text_.append(csv_record(record));
    }
    int finish(mode_t mode) { return write_output(options_.output, text_, mode); }

private:
    const ExportOptions& options_;
    OutputSpool text_;
};

bool is_number(const tables::FieldValue& v) {
    using Kind = tables::FieldValue::Kind;
    return v.kind == Kind::Integer || v.kind == Kind::Number || v.kind == Kind::Decimal;
}

// A number as short as it reads back exactly: 1934, 2.5.
std::string number_text(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

const char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k) out += k <= n ? BASE64[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

// A value as CSV text: text as UTF-8 from the table's code page, numbers
// as they read back, ISO dates and times, true or false, bytes in base64;
// a blank value is empty.
std::string value_text(const tables::FieldValue& v, int code_page) {
    using Kind = tables::FieldValue::Kind;
    switch (v.kind) {
        case Kind::Blank: return "";
        case Kind::Text: return text::code_page_to_utf8(v.text, code_page);
        case Kind::Integer: return std::to_string(v.integer);
        case Kind::Number: return number_text(v.number);
        case Kind::Decimal: return v.text;
        case Kind::Logical: return v.integer ? "true" : "false";
        case Kind::Date: return tables::date_text(v.integer);
        case Kind::Time: return tables::time_text(v.integer);
        case Kind::Timestamp: return tables::timestamp_text(v.integer);
        case Kind::Bytes: return base64(v.text);
    }
    return "";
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
    int code_page = 437;
    long count = 0;
    if ((e = tables::table_code_page(t, &code_page)) != tables::OK) return table_error(dir, name, e);
    CsvRecord header;
    for (int f = 1; f <= fields; ++f) {
        std::string field;
        if ((e = tables::field_name(t, f, &field)) != tables::OK) return table_error(dir, name, e);
        header.push_back(text::code_page_to_utf8(field, code_page));
    }
    out.add(header);
    std::set<std::string> warned;
    if ((e = tables::record_count(t, &count)) != tables::OK) return table_error(dir, name, e);
    Progress progress("exporting", count);
    long done = 0;
    for (e = tables::first_record(t); e == tables::OK; e = tables::next_record(t)) {
        if ((e = tables::get_record(t, r)) != tables::OK) return table_error(dir, name, e);
        CsvRecord row;
        std::vector<bool> numbers;
        for (int f = 1; f <= fields; ++f) {
            tables::FieldValue v;
            if ((e = tables::get_value(r, f, &v)) != tables::OK) return table_error(dir, name, e);
            if (!v.warning.empty() && warned.insert(v.warning).second) fail(v.warning);
            row.push_back(value_text(v, code_page));
            numbers.push_back(is_number(v));
        }
        out.add(std::move(row), numbers);
        progress.step(++done);
    }
    if (e != tables::ERR_END_OF_TABLE && e != tables::ERR_EMPTY_TABLE) return table_error(dir, name, e);
    return EXIT_OK;
}

int export_catalogue(const std::string& dir, Output& out) {
    Catalogue c;
    if (open_catalogue(dir, &c) != tables::OK) return EXIT_FAILED;
    const catalogue::BookTables& b = c.books;
    Descriptions descriptions(c);
    out.add(CsvRecord(CATALOGUE_COLUMNS, CATALOGUE_COLUMNS + COLUMN_COUNT));
    long count = 0;
    tables::ErrorCode e = tables::record_count(c.by_title, &count);
    if (e != tables::OK) return table_error(dir, "BOOKHDR", e);
    Progress progress("exporting", count);
    long done = 0;
    for (e = tables::first_record(c.by_title); e == tables::OK; e = tables::next_record(c.by_title)) {
        int32_t code = 0;
        catalogue::BookHeader book;
        std::vector<CsvRecord> rows;
        if ((e = tables::get_record(c.by_title, b.bookhdr_record)) != tables::OK ||
            (e = catalogue::get_book(b.bookhdr_record, &code, &book)) != tables::OK)
            return table_error(dir, "BOOKHDR", e);
        // An author or edition that cannot be read: its table is to blame.
        if ((e = book_rows(c, descriptions, code, book, &rows)) != tables::OK)
            return fail(engine_error(dir, e, tables::error_detail()));
        for (const CsvRecord& row : rows) out.add(row);
        progress.step(++done);
    }
    if (e != tables::ERR_END_OF_TABLE && e != tables::ERR_EMPTY_TABLE) return table_error(dir, "BOOKHDR", e);
    return EXIT_OK;
}

}  // namespace

int run_export(const std::string& dir, const ExportOptions& options) {
    Engine engine(dir, Engine::Use::Read);
    if (engine.status() != tables::OK) return EXIT_FAILED;
    Output out(options);
    const int result = options.table.empty() ? export_catalogue(dir, out) : export_table(dir, options.table, out);
    if (result != EXIT_OK) return result;
    return engine.finish(out.finish(options.table.empty()
                                        ? permissions_of_catalogue(dir)
                                        : permissions_of_tables(dir, {tables::upper(options.table)})));
}

}  // namespace tool
