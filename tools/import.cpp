// import: the catalogue form (catalogue_form.h) read back in, as the screens
// would have stored it, all of it as one change or none of it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/lookup_entry.h"
#include "catalogue/rules/price.h"
#include "catalogue/rules/text_rules.h"
#include "catalogue_form.h"
#include "commands.h"
#include "csv.h"
#include "tables/catalogue_tables.h"
#include "tool.h"

namespace tool {

namespace {

namespace ct = tables::catalogue_tables;

constexpr int MAX_NUMBER = 99999;  // the screens' "99999"

// One row, checked and in code page 437.
struct Row {
    int line = 0;
    catalogue::BookHeader book;
    std::string lookups[4];  // category, publisher, cover type, location
    std::vector<catalogue::Author> authors;
    bool has_edition = false;
    catalogue::Edition edition;
};

// Checks one CSV record into a row; the reasons it is bad go to `errors`.
class RowReader {
public:
    RowReader(const std::string& file, int line, std::vector<std::string>* errors)
        : file_(file), line_(line), errors_(errors) {}

    // A text column into a buffer of `size` bytes: code page 437, at most
    // size - 1 characters once its blanks at both ends are cut.
    template <std::size_t N>
    void text(const std::string& value, int column, char (&to)[N]) {
        std::string converted;
        if (convert(value, column, &converted) && fits(converted, column, N - 1))
            std::memcpy(to, converted.c_str(), converted.size() + 1);
    }
    void text(const std::string& value, int column, int width, std::string* to) {
        std::string converted;
        if (convert(value, column, &converted) && fits(converted, column, static_cast<size_t>(width)))
            *to = converted;
    }
    // A whole number 0..MAX_NUMBER; empty gives `empty`.
    int32_t number(const std::string& value, int column, int32_t empty) {
        const std::string v = trim(value);
        if (v.empty()) return empty;
        if (v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) {
            bad(column, "\"" + value + "\" is not a whole number from 0 to 99999");
            return empty;
        }
        return static_cast<int32_t>(std::stol(v));
    }
    void bad(int column, const std::string& why) {
        errors_->push_back(file_ + ":" + std::to_string(line_) + ": " + CATALOGUE_COLUMNS[column] + ": " + why);
    }
    void bad_row(const std::string& why) { errors_->push_back(file_ + ":" + std::to_string(line_) + ": " + why); }

    static std::string trim(const std::string& s) {
        const size_t a = s.find_first_not_of(' ');
        return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
    }

private:
    bool convert(const std::string& value, int column, std::string* out) {
        std::string bad_character;
        if (!to_cp437(trim(value), out, &bad_character)) {
            bad(column, "\"" + bad_character + "\" has no code page 437 form");
            return false;
        }
        return true;
    }
    bool fits(const std::string& text, int column, size_t width) {
        if (text.size() <= width) return true;
        bad(column, "longer than its " + std::to_string(width) + " characters");
        return false;
    }

    const std::string& file_;
    int line_;
    std::vector<std::string>* errors_;
};

bool read_row(const std::string& file, int line, const CsvRecord& record, Row* row,
              std::vector<std::string>* errors) {
    const size_t before = errors->size();
    RowReader r(file, line, errors);
    if (record.size() != COLUMN_COUNT) {
        r.bad_row("has " + std::to_string(record.size()) + " fields, not " + std::to_string(COLUMN_COUNT));
        return false;
    }
    row->line = line;
    r.text(record[COL_TITLE], COL_TITLE, row->book.title);
    if (!row->book.title[0] && errors->size() == before) r.bad(COL_TITLE, "a book needs a title");
    r.text(record[COL_ISBN], COL_ISBN, row->book.isbn);
    r.text(record[COL_COMMENT], COL_COMMENT, row->book.comment);
    const int kinds[4] = {COL_CATEGORY, COL_PUBLISHER, COL_COVER, COL_LOCATION};
    for (int k = 0; k < 4; ++k) r.text(record[kinds[k]], kinds[k], ct::LOOKUP_KINDS[k].width, &row->lookups[k]);

    std::vector<AuthorName> names;
    if (!split_authors(record[COL_AUTHORS], &names)) r.bad(COL_AUTHORS, "ends with a lone backslash");
    for (const AuthorName& n : names) {
        catalogue::Author a;
        r.text(n.last, COL_AUTHORS, a.last);
        r.text(n.first, COL_AUTHORS, a.first);
        if (!a.last[0]) r.bad(COL_AUTHORS, "an author needs a last name");
        catalogue::prepare_author(&a);
        row->authors.push_back(a);
    }

    catalogue::Edition& e = row->edition;
    e.edition = r.number(record[COL_EDITION], COL_EDITION, 0);
    row->has_edition = !RowReader::trim(record[COL_EDITION]).empty();
    if (row->has_edition && e.edition < 1) r.bad(COL_EDITION, "an edition number is 1 or more");
    std::string copyright;  // the screen's field holds 8 of the 9 the table could
    r.text(record[COL_COPYRIGHT], COL_COPYRIGHT, 8, &copyright);
    std::memcpy(e.copyright, copyright.c_str(), copyright.size() + 1);
    r.text(record[COL_PRICE], COL_PRICE, e.price);
    if (!catalogue::normalise_price(e.price)) r.bad(COL_PRICE, "\"" + record[COL_PRICE] + "\" is not a price like 12.50");
    e.copies = r.number(record[COL_COPIES], COL_COPIES, 0);
    if (!row->has_edition) {
        const bool edition_fields = !RowReader::trim(record[COL_COPYRIGHT]).empty() || e.price[0] ||
                                    !RowReader::trim(record[COL_COPIES]).empty() || !row->lookups[1].empty() ||
                                    !row->lookups[2].empty() || !row->lookups[3].empty();
        if (edition_fields) r.bad(COL_EDITION, "edition fields are given without an edition number");
    }
    catalogue::prepare_book(&row->book);
    return errors->size() == before;
}

// What an import stored.
struct Counts {
    int books_added = 0, editions_added = 0, authors_added = 0, lookups_added = 0;
};

class Importer {
public:
    Importer(Catalogue& c, Counts& counts) : c_(c), counts_(counts) {}

    tables::ErrorCode add(Row& row) {
        int32_t book = 0;
        tables::ErrorCode e = find_book(row.book, &book);
        if (e == tables::ERR_RECORD_NOT_FOUND) {
            e = lookup(0, row.lookups[0], &row.book.category);
            if (e == tables::OK) e = catalogue::add_book(c_.books, row.book, &book);
            if (e == tables::OK) ++counts_.books_added;
        }
        for (const catalogue::Author& a : row.authors) {
            if (e != tables::OK) break;
            catalogue::put_author(c_.books.bookauth_record, book, a);
            e = tables::search_key(c_.books.bookauth, c_.books.bookauth_record, 3, tables::SEARCH_FIRST);
            if (e == tables::ERR_RECORD_NOT_FOUND) {
                e = catalogue::add_author(c_.books, book, a);
                if (e == tables::OK) ++counts_.authors_added;
            }
        }
        if (e != tables::OK || !row.has_edition) return e;
        catalogue::put_edition(c_.books.bookdet_record, book, row.edition);
        e = tables::search_key(c_.books.bookdet, c_.books.bookdet_record, 2, tables::SEARCH_FIRST);
        if (e != tables::ERR_RECORD_NOT_FOUND) return e;  // the book has this edition already
        catalogue::Edition& ed = row.edition;
        e = lookup(1, row.lookups[1], &ed.publisher);
        if (e == tables::OK) e = lookup(2, row.lookups[2], &ed.cover);
        if (e == tables::OK) e = lookup(3, row.lookups[3], &ed.location);
        if (e == tables::OK) e = catalogue::add_edition(c_.books, book, ed);
        if (e == tables::OK) ++counts_.editions_added;
        return e;
    }

private:
    // A book with this title and ISBN: its code, or ERR_RECORD_NOT_FOUND.
    tables::ErrorCode find_book(const catalogue::BookHeader& wanted, int32_t* code) {
        const catalogue::BookTables& b = c_.books;
        tables::put_alpha(b.bookhdr_record, ct::BOOKHDR_TITLE, wanted.title);
        tables::ErrorCode e = tables::search_field(c_.by_title, b.bookhdr_record, ct::BOOKHDR_TITLE, tables::SEARCH_FIRST);
        for (; e == tables::OK; e = tables::next_record(c_.by_title)) {
            catalogue::BookHeader found;
            tables::get_record(c_.by_title, b.bookhdr_record);
            catalogue::get_book(b.bookhdr_record, code, &found);
            if (std::strcmp(found.title, wanted.title) != 0) break;
            if (std::strcmp(found.isbn, wanted.isbn) == 0) return tables::OK;
        }
        return e == tables::OK || e == tables::ERR_END_OF_TABLE || e == tables::ERR_RECORD_NOT_FOUND
                   ? tables::ERR_RECORD_NOT_FOUND
                   : e;
    }

    // The code of a description, added when the lookup lacks it; 0 for none.
    tables::ErrorCode lookup(int kind, const std::string& text, int32_t* code) {
        *code = 0;
        if (text.empty()) return tables::OK;
        char description[ct::LOOKUP_KINDS[1].width + 1] = {};
        std::memcpy(description, text.c_str(), text.size());
        catalogue::capitalise_words(description, false);
        tables::ErrorCode e = catalogue::find_lookup_entry(c_.lookups[kind], description, code);
        if (e != tables::ERR_RECORD_NOT_FOUND) return e;
        e = catalogue::add_lookup_entry(c_.lookups[kind], c_.counters[kind], description, code);
        if (e == tables::OK) ++counts_.lookups_added;
        return e;
    }

    Catalogue& c_;
    Counts& counts_;
};

bool read_file(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The line of the first byte that is no UTF-8.
int first_bad_line(const std::string& text) {
    int line = 1;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\n') {
            if (!is_utf8(std::string_view(text).substr(start, i - start))) return line;
            ++line;
            start = i + 1;
        }
    return line;
}

}  // namespace

int run_import(const std::string& dir, const std::string& file, bool dry_run) {
    std::string text;
    if (!read_file(file, &text)) return fail(file + ": cannot be read");
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (!is_utf8(text))
        return fail(file + ":" + std::to_string(first_bad_line(text)) +
                    ": not UTF-8 text; save the file as UTF-8 (CSV UTF-8) and import it again");
    std::vector<CsvRecord> records;
    std::vector<int> lines;
    std::string error;
    if (!parse_csv(text, &records, &lines, &error)) return fail(file + ": " + error);
    if (records.empty() || records[0] != CsvRecord(CATALOGUE_COLUMNS, CATALOGUE_COLUMNS + COLUMN_COUNT)) {
        std::string expected;
        for (const char* column : CATALOGUE_COLUMNS) expected += std::string(expected.empty() ? "" : ",") + column;
        return fail(file + ":1: the header line must be " + expected);
    }
    std::vector<Row> rows;
    std::vector<std::string> errors;
    for (size_t i = 1; i < records.size(); ++i) {
        Row row;
        if (read_row(file, lines[i], records[i], &row, &errors)) rows.push_back(std::move(row));
    }
    if (!errors.empty()) {
        for (const std::string& e : errors) std::fprintf(stderr, "tkr-tool: %s\n", e.c_str());
        return fail(file + ": nothing imported");
    }

    Engine engine(dir);
    if (engine.status() != tables::OK) return EXIT_FAILED;
    Catalogue c;
    if (open_catalogue(dir, &c) != tables::OK) return EXIT_FAILED;
    Counts counts;
    Importer importer(c, counts);
    Progress progress("importing", static_cast<long>(rows.size()));
    tables::ErrorCode e = tables::begin_changes();
    for (size_t i = 0; i < rows.size() && e == tables::OK; ++i) {
        e = importer.add(rows[i]);
        if (e != tables::OK) fail(file + ":" + std::to_string(rows[i].line) + ": " + tables::error_text(e));
        progress.step(static_cast<long>(i) + 1);
    }
    if (e != tables::OK || dry_run) {
        tables::abandon_changes();
        if (e != tables::OK) return fail(file + ": nothing imported");
    } else if ((e = tables::commit_changes()) != tables::OK) {
        return fail(file + ": nothing imported: " + tables::error_text(e));
    }
    std::fprintf(stderr, "tkr-tool: %s: %zu rows; %s %d books, %d editions, %d authors, %d lookup entries\n",
                 file.c_str(), rows.size(), dry_run ? "would add" : "added", counts.books_added,
                 counts.editions_added, counts.authors_added, counts.lookups_added);
    return EXIT_OK;
}

}  // namespace tool
