// check: every table read and the catalogue's promises tested, nothing changed
// (not the lock file, nor a log a crash left, which is read through).
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/rules/one_change.h"
#include "commands.h"
#include "data_directory.h"
#include "diagnostics.h"
#include "open_catalogue.h"
#include "tables/catalogue_tables.h"
#include "text/cp437.h"

namespace tool {

namespace {

namespace ct = tables::catalogue_tables;

// The digits of an ISBN with its hyphens and blanks taken out; "" when
// anything else is in it.
std::string isbn_digits(const std::string& isbn) {
    std::string digits;
    for (char c : isbn) {
        if (c == '-' || c == ' ') continue;
        if ((c < '0' || c > '9') && c != 'X' && c != 'x') return "";
        digits += c == 'x' ? 'X' : c;
    }
    return digits;
}

// Why an ISBN is wrong, or "" when it is right (or blank).
std::string isbn_problem(const std::string& isbn) {
    if (isbn.empty()) return "";
    const std::string d = isbn_digits(isbn);
    if (d.size() == 10 && d.find('X') >= 9) {
        int sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += (10 - i) * (d[static_cast<size_t>(i)] == 'X' ? 10 : d[static_cast<size_t>(i)] - '0');
        return sum % 11 == 0 ? "" : "ISBN " + isbn + " has a wrong check digit";
    }
    if (d.size() == 13 && d.find('X') == std::string::npos) {
        int sum = 0;
        for (int i = 0; i < 13; ++i) sum += (i % 2 ? 3 : 1) * (d[static_cast<size_t>(i)] - '0');
        return sum % 10 == 0 ? "" : "ISBN " + isbn + " has a wrong check digit";
    }
    return "ISBN " + isbn + " is neither an ISBN-10 nor an ISBN-13";
}

class Checker {
public:
    explicit Checker(const std::string& dir) : dir_(dir) {}

    void finding(const std::string& text) { findings_.push_back(text); }
    const std::vector<std::string>& findings() const { return findings_; }

    // False (with a finding) when the table's files are not sound.
    bool files_sound(const ct::TableDef& def) {
        const std::string problem = table_files_problem(dir_, def);
        if (!problem.empty()) finding(problem);
        return problem.empty();
    }

    // Every row of a table open on its primary key, through its buffer;
    // `visit` reads the row's fields and gives the first failure. A row that
    // cannot be read, or a walk that ends before the last row, is a finding
    // and ends the walk: what follows is not checked.
    template <typename Visit>
    void each_row(const char* table, tables::TableHandle t, tables::RecordHandle r, Visit visit) {
        tables::ErrorCode e = tables::first_record(t);
        for (; e == tables::OK; e = tables::next_record(t)) {
            if ((e = tables::get_record(t, r)) != tables::OK || (e = visit()) != tables::OK) break;
        }
        if (e != tables::ERR_END_OF_TABLE && e != tables::ERR_EMPTY_TABLE)
            finding(engine_error(in_directory(dir_, data_file_name(dir_, table)), e, tables::error_detail()));
    }

    void check_catalogue(Catalogue& c) {
        const catalogue::BookTables& b = c.books;
        std::map<int, std::set<int32_t>> codes;  // by lookup kind
        std::map<int, int32_t> highest;
        for (const ct::LookupKind& k : ct::LOOKUP_KINDS) {
            const catalogue::LookupHandles& l = c.lookups[k.kind];
            each_row(k.table->name, l.table, l.record, [&] {
                char text[64] = {};
                int32_t code = 0;
                if (const tables::ErrorCode e =
                        catalogue::first_failure({tables::get_alpha(l.record, ct::LOOKUP_DESC_FIELD, sizeof text, text),
                                                  tables::get_long(l.record, ct::LOOKUP_CODE_FIELD, &code)}))
                    return e;
                if (!codes[k.kind].insert(code).second)
                    finding(std::string(k.table->name) + " (" + text::text_to_utf8(text) + "): LKP_CODE " +
                            std::to_string(code) + " is also another entry's");
                highest[k.kind] = std::max(highest[k.kind], code);
                return tables::OK;
            });
        }
        auto refers = [&](const std::string& row, const char* field, int kind, int32_t code) {
            if (code != 0 && !codes[kind].count(code))
                finding(row + ": " + field + " " + std::to_string(code) + " is no entry of " +
                        ct::LOOKUP_KINDS[kind].table->name);
        };

        std::set<int32_t> books;
        int32_t highest_book = 0;
        each_row("BOOKHDR", b.bookhdr_by_code, b.bookhdr_record, [&] {
            int32_t code = 0;
            catalogue::BookHeader book;
            if (const tables::ErrorCode e = catalogue::get_book(b.bookhdr_record, &code, &book)) return e;
            books.insert(code);
            highest_book = std::max(highest_book, code);
            const std::string row = "BOOKHDR (BOOK_CODE " + std::to_string(code) + ")";
            refers(row, "CAT_CODE", 0, book.category);
            if (const std::string why = isbn_problem(text::text_to_utf8(book.isbn)); !why.empty())
                finding(row + ": " + why);
            return tables::OK;
        });
        each_row("BOOKDET", b.bookdet, b.bookdet_record, [&] {
            int32_t book = 0;
            catalogue::Edition e;
            if (const tables::ErrorCode read = catalogue::get_edition(b.bookdet_record, &book, &e)) return read;
            const std::string row =
                "BOOKDET (BOOKCODE " + std::to_string(book) + ", EDITION " + std::to_string(e.edition) + ")";
            if (!books.count(book)) finding(row + ": no book has code " + std::to_string(book));
            refers(row, "PUB_CODE", 1, e.publisher);
            refers(row, "COV_CODE", 2, e.cover);
            refers(row, "LOC_CODE", 3, e.location);
            return tables::OK;
        });
        each_row("BOOKAUTH", b.bookauth, b.bookauth_record, [&] {
            int32_t book = 0;
            catalogue::Author a;
            if (const tables::ErrorCode e = catalogue::get_author(b.bookauth_record, &book, &a)) return e;
            if (!books.count(book))
                finding("BOOKAUTH (BOOK_CODE " + std::to_string(book) + ", " + text::text_to_utf8(a.last) + ", " +
                        text::text_to_utf8(a.first) + "): no book has code " + std::to_string(book));
            return tables::OK;
        });

        auto counter = [&](int index, const char* name, int32_t in_use, const char* table) {
            const int32_t value = c.settings.counters[index];
            if (value < in_use)
                finding("SETUP: " + std::string(name) + " is " + std::to_string(value) + ", below code " +
                        std::to_string(in_use) + " in use in " + table);
        };
        counter(0, "BOOK_CODE", highest_book, "BOOKHDR");
        for (const ct::LookupKind& k : ct::LOOKUP_KINDS)
            counter(k.counter_position - 1, k.counter_field, highest[k.kind], k.table->name);
    }

private:
    const std::string& dir_;
    std::vector<std::string> findings_;
};

}  // namespace

int run_check(const std::string& dir) {
    Engine engine(dir, Engine::Use::Read);
    if (engine.status() != tables::OK) return EXIT_FAILED;
    // A log that a crash left is read through, not applied: what it holds is
    // no problem (the next start writes it), one that no longer belongs to
    // the tables is.
    if (!engine.log().empty()) warn(in_directory(dir, engine.log()));
    Checker checker(dir);
    if (const std::string stale = tables::start_notice(); !stale.empty()) checker.finding(stale);
    bool sound = true;
    for (const ct::TableDef* def : ct::ALL_TABLES) sound = checker.files_sound(*def) && sound;
    if (sound) {
        Catalogue c;
        if (open_catalogue(dir, &c) != tables::OK) return EXIT_FAILED;
        checker.check_catalogue(c);
    }
    for (const std::string& f : checker.findings()) std::printf("%s\n", f.c_str());
    std::fflush(stdout);
    if (checker.findings().empty()) return engine.finish(EXIT_OK);
    std::fprintf(stderr, "tkr-tool: %s: %zu problems found\n", dir.c_str(), checker.findings().size());
    return EXIT_FAILED;
}

}  // namespace tool
