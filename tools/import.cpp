// import: the catalogue form (catalogue_form.h) read back in, as the screens
// would have stored it, all of it as one change or none of it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/lookup_entry.h"
#include "catalogue/rules/price.h"
#include "catalogue/rules/text_rules.h"
#include "catalogue_form.h"
#include "commands.h"
#include "csv.h"
#include "data_directory.h"
#include "diagnostics.h"
#include "open_catalogue.h"
#include "output.h"
#include "spool.h"
#include "tables/catalogue_tables.h"
#include "text/cp437.h"

namespace tool {

namespace {

namespace ct = tables::catalogue_tables;

constexpr int MAX_NUMBER = 99999;  // the screens' "99999"

// A cell of the file in a message: in double quotes, its control characters
// shown (printable).
std::string quoted(const std::string& cell) {
    std::string q = "\"";
    q += printable(cell);
    q += '"';
    return q;
}

// One row, checked and in code page 437.
struct Row {
    int line = 0;
    catalogue::BookHeader book;
    std::string lookups[4];  // category, publisher, cover type, location
    std::vector<catalogue::Author> authors;
    bool has_edition = false;
    catalogue::Edition edition;
};

// "tkr-tool: <message>" on standard error, counted.
class Faults {
public:
    void report(const std::string& message) {
        fail(message);
        ++count_;
    }
    long count() const { return count_; }

private:
    long count_ = 0;
};

// Checks one CSV record into a row, its cells (taken out of the record)
// with the protection export gave them taken off; the reasons it is bad go
// to `faults`, each naming the line and the column.
class RowReader {
public:
    RowReader(const std::string& file, int line, CsvRecord& record, Faults& faults)
        : file_(file), line_(line), faults_(faults) {
        for (int column = 0; column < COLUMN_COUNT; ++column) {
            cells_[column] = unprotected_cell(std::move(record[static_cast<size_t>(column)]));
            // Two finds run through the cell at once; one of both would
            // look each byte up in the pair.
            if (cells_[column].find('\n') == std::string::npos && cells_[column].find('\r') == std::string::npos)
                continue;
            bad_row(std::string("line breaks cannot be stored in ") + CATALOGUE_COLUMNS[column]);
            cells_[column].clear();
        }
    }

    const std::string& cell(int column) const { return cells_[column]; }
    bool blank(int column) const { return trim(cells_[column]).empty(); }

    // A text into a buffer of `size` bytes: code page 437, at most size - 1
    // characters once its blanks at both ends are cut.
    template <std::size_t N>
    void text(const std::string& value, int column, char (&to)[N]) {
        std::string converted;
        if (convert(value, column, &converted) && fits(converted, column, N - 1))
            std::memcpy(to, converted.c_str(), converted.size() + 1);
    }
    template <std::size_t N>
    void text(int column, char (&to)[N]) {
        text(cells_[column], column, to);
    }
    void text(int column, int width, std::string* to) {
        std::string converted;
        if (convert(cells_[column], column, &converted) && fits(converted, column, static_cast<size_t>(width)))
            *to = converted;
    }
    // A whole number 0..MAX_NUMBER; empty gives `empty`.
    int32_t number(int column, int32_t empty) {
        const std::string v = trim(cells_[column]);
        if (v.empty()) return empty;
        if (v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) {
            bad(column, quoted(cells_[column]) + " is not a whole number from 0 to 99999");
            return empty;
        }
        return static_cast<int32_t>(std::stol(v));
    }
    // The cover price as the catalogue keeps it; a decimal comma ("12,50",
    // as spreadsheets in many languages write it) is taken as the point.
    void price(char (&to)[ct::PRICE_SIZE]) {
        std::string value = cells_[COL_PRICE];
        if (value.find('.') == std::string::npos && std::count(value.begin(), value.end(), ',') == 1)
            value[value.find(',')] = '.';
        text(value, COL_PRICE, to);
        if (!catalogue::normalise_price(to)) bad(COL_PRICE, quoted(cells_[COL_PRICE]) + " is not a price like 12.50");
    }
    void bad(int column, const std::string& why) { bad_row(std::string(CATALOGUE_COLUMNS[column]) + ": " + why); }
    void bad_row(const std::string& why) { faults_.report(file_ + ":" + std::to_string(line_) + ": " + why); }

    static std::string trim(const std::string& s) {
        const size_t a = s.find_first_not_of(' ');
        return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
    }

private:
    bool convert(const std::string& value, int column, std::string* out) {
        std::string bad_character;
        if (!text::utf8_to_typed_text(trim(value), out, &bad_character)) {
            if (bad_character.empty()) bad_character = "a byte that is no UTF-8";
            bad(column, quoted(bad_character) + " has no code page 437 form");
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
    Faults& faults_;
    std::string cells_[COLUMN_COUNT];
};

// The record checked into *row (its cells taken out); false (the reasons
// reported) when it is bad.
bool read_row(const std::string& file, int line, CsvRecord& record, Row* row, Faults& faults) {
    const long before = faults.count();
    if (record.size() != COLUMN_COUNT) {
        faults.report(file + ":" + std::to_string(line) + ": has " + std::to_string(record.size()) + " fields, not " +
                      std::to_string(COLUMN_COUNT));
        return false;
    }
    RowReader r(file, line, record, faults);
    row->line = line;
    r.text(COL_TITLE, row->book.title);
    if (!row->book.title[0] && faults.count() == before) r.bad(COL_TITLE, "a book needs a title");
    r.text(COL_ISBN, row->book.isbn);
    r.text(COL_COMMENT, row->book.comment);
    const int kinds[4] = {COL_CATEGORY, COL_PUBLISHER, COL_COVER, COL_LOCATION};
    for (int k = 0; k < 4; ++k) r.text(kinds[k], ct::LOOKUP_KINDS[k].width, &row->lookups[k]);

    std::vector<AuthorName> names;
    if (!split_authors(r.cell(COL_AUTHORS), &names)) r.bad(COL_AUTHORS, "ends with a lone backslash");
    for (const AuthorName& n : names) {
        catalogue::Author a;
        r.text(n.last, COL_AUTHORS, a.last);
        r.text(n.first, COL_AUTHORS, a.first);
        if (!a.last[0]) r.bad(COL_AUTHORS, "an author needs a last name");
        catalogue::prepare_author(&a);
        row->authors.push_back(a);
    }

    catalogue::Edition& e = row->edition;
    e.edition = r.number(COL_EDITION, 0);
    row->has_edition = !r.blank(COL_EDITION);
    if (row->has_edition && e.edition < 1) r.bad(COL_EDITION, "an edition number is 1 or more");
    std::string copyright;  // the screen's field holds 8 of the 9 the table could
    r.text(COL_COPYRIGHT, 8, &copyright);
    std::memcpy(e.copyright, copyright.c_str(), copyright.size() + 1);
    r.price(e.price);
    e.copies = r.number(COL_COPIES, 0);
    if (!row->has_edition) {
        const bool edition_fields = !r.blank(COL_COPYRIGHT) || e.price[0] || !r.blank(COL_COPIES) ||
                                    !row->lookups[1].empty() || !row->lookups[2].empty() || !row->lookups[3].empty();
        if (edition_fields) r.bad(COL_EDITION, "edition fields are given without an edition number");
    }
    catalogue::prepare_book(&row->book);
    return faults.count() == before;
}

// What an import stored.
struct Counts {
    int books_added = 0, editions_added = 0, authors_added = 0, lookups_added = 0;
};

class Importer {
public:
    Importer(Catalogue& c, Counts& counts) : c_(c), counts_(counts) {}

    tables::ErrorCode add(Row& row) {
        // The rows of one book follow each other: a row of the book and
        // authors of the row before finds them where that row left them.
        const bool same_book = last_book_ != 0 && std::strcmp(row.book.title, last_.book.title) == 0 &&
                               std::strcmp(row.book.isbn, last_.book.isbn) == 0;
        const bool same_authors = same_book && same_names(row.authors, last_.authors);
        int32_t book = same_book ? last_book_ : 0;
        tables::ErrorCode e = same_book ? tables::OK : find_book(row.book, &book);
        if (e == tables::ERR_RECORD_NOT_FOUND) {
            e = lookup(0, row.lookups[0], &row.book.category);
            if (e == tables::OK) e = catalogue::add_book(c_.books, row.book, &book);
            if (e == tables::OK) ++counts_.books_added;
        }
        last_book_ = 0;
        if (e == tables::OK && !same_authors) e = add_authors(row, book);
        if (e != tables::OK) return e;
        last_ = row;
        last_book_ = book;
        if (!row.has_edition) return e;
        e = catalogue::put_edition(c_.books.bookdet_record, book, row.edition);
        if (e == tables::OK) e = tables::search_key(c_.books.bookdet, c_.books.bookdet_record, 2, tables::SEARCH_FIRST);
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
    static bool same_names(const std::vector<catalogue::Author>& a, const std::vector<catalogue::Author>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return std::strcmp(x.last, y.last) == 0 && std::strcmp(x.first, y.first) == 0;
        });
    }

    // The row's authors the book lacks, added.
    tables::ErrorCode add_authors(const Row& row, int32_t book) {
        tables::ErrorCode e = tables::OK;
        for (const catalogue::Author& a : row.authors) {
            if (e != tables::OK) break;
            e = catalogue::put_author(c_.books.bookauth_record, book, a);
            if (e == tables::OK)
                e = tables::search_key(c_.books.bookauth, c_.books.bookauth_record, 3, tables::SEARCH_FIRST);
            if (e == tables::ERR_RECORD_NOT_FOUND) {
                e = catalogue::add_author(c_.books, book, a);
                if (e == tables::OK) ++counts_.authors_added;
            }
        }
        return e;
    }

    // A book with this title and ISBN: its code, or ERR_RECORD_NOT_FOUND.
    tables::ErrorCode find_book(const catalogue::BookHeader& wanted, int32_t* code) {
        const catalogue::BookTables& b = c_.books;
        tables::ErrorCode e = tables::put_alpha(b.bookhdr_record, ct::BOOKHDR_TITLE, wanted.title);
        if (e != tables::OK) return e;
        e = tables::search_field(c_.by_title, b.bookhdr_record, ct::BOOKHDR_TITLE, tables::SEARCH_FIRST);
        for (; e == tables::OK; e = tables::next_record(c_.by_title)) {
            // A row that cannot be read is no book to add to: the buffer
            // would still hold the one before it.
            catalogue::BookHeader found;
            if (const tables::ErrorCode read = tables::get_record(c_.by_title, b.bookhdr_record)) return read;
            if (const tables::ErrorCode read = catalogue::get_book(b.bookhdr_record, code, &found)) return read;
            if (std::strcmp(found.title, wanted.title) != 0) break;
            if (std::strcmp(found.isbn, wanted.isbn) == 0) return tables::OK;
        }
        return e == tables::OK || e == tables::ERR_END_OF_TABLE || e == tables::ERR_RECORD_NOT_FOUND
                   ? tables::ERR_RECORD_NOT_FOUND
                   : e;
    }

    // The code of a description, added when the lookup lacks it; 0 for none.
    // A text met before has the code it found or was given then (nothing
    // else changes a lookup while the import holds the catalogue).
    tables::ErrorCode lookup(int kind, const std::string& text, int32_t* code) {
        *code = 0;
        if (text.empty()) return tables::OK;
        if (auto known = codes_[kind].find(text); known != codes_[kind].end()) {
            *code = known->second;
            return tables::OK;
        }
        char description[ct::LOOKUP_KINDS[1].width + 1] = {};
        std::memcpy(description, text.c_str(), text.size());
        catalogue::capitalise_words(description, false);
        tables::ErrorCode e = catalogue::find_lookup_entry(c_.lookups[kind], description, code);
        if (e == tables::ERR_RECORD_NOT_FOUND) {
            e = catalogue::add_lookup_entry(c_.lookups[kind], c_.counters[kind], description, code);
            if (e == tables::OK) ++counts_.lookups_added;
        }
        if (e == tables::OK) codes_[kind][text] = *code;
        return e;
    }

    Catalogue& c_;
    Counts& counts_;
    Row last_;               // the row stored last, when last_book_ is not 0
    int32_t last_book_ = 0;  // its book's code
    std::map<std::string, int32_t> codes_[4];
};

constexpr size_t LONGEST_RECORD = 1 << 20;  // far beyond any row the tables can hold

// The CSV to import, read twice: once to check every row, once to store
// them. What cannot be read again (a pipe, a terminal) is kept in an
// unnamed temporary file on the first reading.
class Input {
public:
    explicit Input(const std::string& name)
        : label_(name == STANDARD_STREAM ? "standard input" : name), standard_(name == STANDARD_STREAM) {}
    ~Input() {
        if (fd_ >= 0 && !standard_) ::close(fd_);
        if (copy_ >= 0) ::close(copy_);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // "" when open, else the reason, naming the file.
    std::string open() {
        fd_ = standard_ ? STDIN_FILENO : ::open(label_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) return system_error(label_, errno);
        if (S_ISDIR(st.st_mode)) return system_error(label_, EISDIR);
        if (S_ISREG(st.st_mode) && (start_ = ::lseek(fd_, 0, SEEK_CUR)) >= 0) {
            size_ = static_cast<long>(st.st_size - start_);
            return "";
        }
        std::string error;
        copy_ = open_scratch_file("tkr-tool-import", &copy_name_, &error);
        return error;
    }
    // A source for CsvReader: the first reading, and after rewind() the second.
    CsvReader::Source source() {
        return [this](char* buffer, size_t n) -> long {
            const int from = second_ && copy_ >= 0 ? copy_ : fd_;
            ssize_t got;
            do got = ::read(from, buffer, n);
            while (got < 0 && errno == EINTR);
            if (got < 0) {
                failure_ = system_error(label_, errno);
                return -1;
            }
            if (!second_ && copy_ >= 0 && got > 0)
                if (const int error = write_all(copy_, buffer, static_cast<size_t>(got), false)) {
                    failure_ = system_error(copy_name_ + " (a copy of " + label_ + ")", error);
                    errno = error;
                    return -1;
                }
            return static_cast<long>(got);
        };
    }
    // "" when the second reading can start, else the reason.
    std::string rewind() {
        second_ = true;
        const int fd = copy_ >= 0 ? copy_ : fd_;
        const off_t at = copy_ >= 0 ? 0 : start_;
        return ::lseek(fd, at, SEEK_SET) == at ? "" : system_error(copy_ >= 0 ? copy_name_ : label_, errno);
    }
    const std::string& label() const { return label_; }
    const std::string& failure() const { return failure_; }
    long size() const { return size_; }

private:
    std::string label_;
    bool standard_;
    int fd_ = -1, copy_ = -1;
    off_t start_ = 0;
    long size_ = 0;
    bool second_ = false;
    std::string copy_name_, failure_;
};

// Reads the input through, its progress shown as `doing`: the header line
// checked, then each row checked (its faults reported) and, when sound,
// handed to `use`, which may stop the reading by returning false. False
// when the file itself fails (it cannot be read, is no CSV or no UTF-8, has
// the wrong header), reported.
bool read_rows(Input& in, Faults& faults, const char* doing, const std::function<bool(Row&)>& use) {
    const std::string& file = in.label();
    CsvReader reader(in.source(), LONGEST_RECORD);
    CsvRecord record;
    Progress progress(doing, in.size());
    for (int line = 0, n = 0;; ++n) {
        const CsvReader::Result result = reader.next(&record, &line);
        if (result == CsvReader::FAILED) {
            faults.report(reader.read_error() ? in.failure() : file + ": " + reader.error());
            return false;
        }
        if (result == CsvReader::END && n > 0) return true;
        for (size_t i = 0; result == CsvReader::RECORD && i < record.size(); ++i) {
            const size_t bad = text::first_non_utf8(record[i]);
            if (bad == std::string::npos) continue;
            const int at =
                reader.field_lines()[i] +
                static_cast<int>(std::count(record[i].begin(), record[i].begin() + static_cast<long>(bad), '\n'));
            faults.report(file + ":" + std::to_string(at) +
                          ": not UTF-8 text; save the file as UTF-8 (CSV UTF-8) and import it again");
            return false;
        }
        if (n == 0) {
            if (result == CsvReader::RECORD && record == CsvRecord(CATALOGUE_COLUMNS, CATALOGUE_COLUMNS + COLUMN_COUNT))
                continue;
            std::string expected;
            for (const char* column : CATALOGUE_COLUMNS) expected += std::string(expected.empty() ? "" : ",") + column;
            faults.report(file + ":1: the header line must be " + expected);
            return false;
        }
        Row row;
        if (read_row(file, line, record, &row, faults) && !use(row)) return true;
        progress.step(static_cast<long>(reader.bytes_read()));
    }
}

}  // namespace

// How every refusal of a file ends: nothing of it is stored.
constexpr const char* NOTHING_IMPORTED = "nothing imported";

int run_import(const std::string& dir, const std::string& file, bool dry_run) {
    Input in(file);
    if (const std::string why = in.open(); !why.empty()) return fail(why);
    // First every row is checked, the file held one record at a time; the
    // catalogue is not touched while any is bad.
    Faults faults;
    long rows = 0;
    if (!read_rows(in, faults, "checking", [&](Row&) { return ++rows, true; }) || faults.count() > 0)
        return fail(in.label() + ": " + NOTHING_IMPORTED);
    if (const std::string why = in.rewind(); !why.empty()) return fail(why + "; " + NOTHING_IMPORTED);

    Engine engine(dir, Engine::Use::Change);
    if (engine.status() != tables::OK) return EXIT_FAILED;
    Catalogue c;
    if (open_catalogue(dir, &c) != tables::OK) return EXIT_FAILED;
    Counts counts;
    Importer importer(c, counts);
    tables::ErrorCode e = tables::begin_changes();
    if (e != tables::OK) return fail(engine_error(in.label(), e, tables::error_detail()) + "; " + NOTHING_IMPORTED);
    // The second reading checks each row again: a file changed meanwhile
    // stores nothing all the same.
    long stored = 0;
    const bool read = read_rows(in, faults, "importing", [&](Row& row) {
        if ((e = importer.add(row)) != tables::OK) {
            faults.report(engine_error(in.label() + ":" + std::to_string(row.line), e, tables::error_detail()));
            return false;
        }
        ++stored;
        return true;
    });
    if (!read || faults.count() > 0 || stored != rows) {
        // The failure to report is the import's: an engine that cannot
        // abandon the group is broken, and writes nothing more.
        tables::unexamined(tables::abandon_changes());
        if (read && faults.count() == 0) return fail(in.label() + ": changed while it was read; " + NOTHING_IMPORTED);
        return fail(in.label() + ": " + NOTHING_IMPORTED);
    }
    if (dry_run) {
        if ((e = tables::abandon_changes()) != tables::OK)
            return fail(engine_error(in.label() + ": " + NOTHING_IMPORTED, e, tables::error_detail()));
    } else if ((e = tables::commit_changes()) != tables::OK) {
        return fail(engine_error(in.label() + ": " + NOTHING_IMPORTED, e, tables::error_detail()));
    }
    std::fprintf(stderr, "tkr-tool: %s: %ld rows; %s %d books, %d editions, %d authors, %d lookup entries\n",
                 in.label().c_str(), rows, dry_run ? "would add" : "added", counts.books_added, counts.editions_added,
                 counts.authors_added, counts.lookups_added);
    return engine.finish(EXIT_OK);
}

}  // namespace tool
