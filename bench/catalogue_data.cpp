#include "catalogue_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/rules/book_writer.h"
#include "data_books.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace bench_data {

namespace {

namespace ct = tables::catalogue_tables;
namespace inst = tables::installation;

void check(tables::ErrorCode e, const std::string& what) {
    if (e == tables::OK) return;
    std::fprintf(stderr, "catalogue data: %s: %s\n", what.c_str(), tables::error_text(e).c_str());
    std::exit(1);
}

struct Table {
    tables::TableHandle table = 0;
    tables::RecordHandle record = 0;
    explicit Table(const char* name) {
        check(tables::open_table(name, &table, 0, 0), name);
        check(tables::open_record_buffer(table, &record), name);
    }
};

// Rows in groups, so that loading costs a sync a group and not a row.
template <typename Put>
void load(const char* name, size_t count, Put put) {
    Table t(name);
    constexpr size_t GROUP = 20000;
    for (size_t i = 0; i < count; ++i) {
        if (i % GROUP == 0) check(tables::begin_changes(), "begin_changes");
        check(put(t.record, i), name);
        check(tables::insert_record(t.table, t.record), name);
        if (i % GROUP == GROUP - 1 || i + 1 == count) check(tables::commit_changes(), "commit_changes");
    }
}

template <std::size_t N>
void copy(char (&to)[N], const std::string& from) {
    std::snprintf(to, N, "%s", from.c_str());
}

// In code page 437, as the screens store what a UTF-8 terminal sends.
const char* const LAST_NAMES[] = {"Adams",
                                  "Baker",
                                  "Bront\x89",
                                  "Carter",
                                  "Dickens",
                                  "Eliot",
                                  "Fischer",
                                  "Garc\xA1"
                                  "a M\xA0rquez",
                                  "Hardy",
                                  "Ibsen",
                                  "James",
                                  "Kafka",
                                  "Lewis",
                                  "Mann",
                                  "Nabokov",
                                  "Orwell",
                                  "Proust",
                                  "Quiroga",
                                  "Rilke",
                                  "Shelley",
                                  "Tolstoy",
                                  "Undset",
                                  "Verne",
                                  "Woolf",
                                  "Yeats",
                                  "Zola"};
const char* const FIRST_NAMES[] = {"Anne", "Charles", "Emily",  "George",   "Henry",   "Jane",
                                   "Leo",  "Mary",    "Thomas", "Virginia", "William", ""};

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Distinct (book, last, first) triples: one or two authors a book, more when
// there are more authors than twice the books, in key order.
std::vector<std::pair<int32_t, catalogue::Author>> make_authors(int count, int books, uint64_t seed) {
    std::vector<std::pair<int32_t, catalogue::Author>> authors;
    authors.reserve(count);
    const int per_book = books > 0 ? (count + books - 1) / books : 0;
    for (int book = 1; book <= books && static_cast<int>(authors.size()) < count; ++book) {
        const uint64_t r = mix(seed ^ mix(static_cast<uint64_t>(book) * 7919));
        const int n = std::min(per_book, count - static_cast<int>(authors.size()));
        std::vector<catalogue::Author> of_book;
        for (int i = 0; i < n; ++i) {
            catalogue::Author a;
            const uint64_t q = mix(r + i);
            // The index keeps the names of one book apart.
            copy(a.last, std::string(LAST_NAMES[(q + i) % std::size(LAST_NAMES)]));
            copy(a.first,
                 std::string(FIRST_NAMES[(q >> 8) % std::size(FIRST_NAMES)]) + " " + static_cast<char>('A' + i));
            of_book.push_back(a);
        }
        std::sort(of_book.begin(), of_book.end(), [](const auto& x, const auto& y) {
            const int c = std::strcmp(x.last, y.last);
            return c != 0 ? c < 0 : std::strcmp(x.first, y.first) < 0;
        });
        for (const auto& a : of_book) authors.emplace_back(book, a);
    }
    return authors;
}

// "Publisher 17": capitalised as the screens store descriptions.
std::string lookup_name(const char* kind, int code) { return std::string(kind) + " " + std::to_string(code); }

}  // namespace

std::string stored_title(const std::string& title) {
    catalogue::BookHeader b;
    copy(b.title, title);
    catalogue::prepare_book(&b);
    return b.title;
}

void write_catalogue(const std::string& dir, const CatalogueSize& size, uint64_t seed) {
    check(tables::init_engine_at(dir), dir);
    inst::SettingsTable setup;
    inst::Settings settings{};
    check(inst::prepare_settings_table(&setup, &settings), "SETUP");
    const inst::InstallResult installed = inst::install_data_files([](int) {});
    check(installed.code, installed.label);

    const std::vector<BookRow> books = make_books(size.books, seed);
    load("BOOKHDR", books.size(), [&](tables::RecordHandle r, size_t i) {
        catalogue::BookHeader b;
        copy(b.title, books[i].title);
        copy(b.isbn, books[i].isbn);
        copy(b.comment, books[i].comment);
        b.category = books[i].cat;
        catalogue::prepare_book(&b);
        return catalogue::put_book(r, books[i].code, b);
    });
    const std::vector<EditionRow> editions = make_editions(size.editions, size.books, seed + 1);
    load("BOOKDET", editions.size(), [&](tables::RecordHandle r, size_t i) {
        const EditionRow& row = editions[i];
        catalogue::Edition e;
        e.edition = row.edition;
        copy(e.copyright, row.copyright);
        e.publisher = row.pub;
        e.cover = row.cov;
        copy(e.price, row.price);
        catalogue::prepare_edition(&e);
        e.location = row.loc;
        e.copies = row.copies;
        return catalogue::put_edition(r, row.bookcode, e);
    });
    const auto authors = make_authors(size.authors, size.books, seed + 2);
    load("BOOKAUTH", authors.size(), [&](tables::RecordHandle r, size_t i) {
        return catalogue::put_author(r, authors[i].first, authors[i].second);
    });

    struct Kind {
        const char* table;
        const char* name;
        int count;
    } kinds[] = {{"CATLKP", "Category", CATEGORY_COUNT},
                 {"PUBLKP", "Publisher", PUBLISHER_COUNT},
                 {"COVLKP", "Cover", COVER_COUNT},
                 {"LOCLKP", "Location", LOCATION_COUNT}};
    for (const Kind& k : kinds)
        load(k.table, static_cast<size_t>(k.count), [&](tables::RecordHandle r, size_t i) {
            const std::string text = lookup_name(k.name, static_cast<int>(i) + 1);
            tables::ErrorCode e = tables::put_alpha(r, ct::LOOKUP_DESC_FIELD, text.c_str());
            return e != tables::OK ? e : tables::put_long(r, ct::LOOKUP_CODE_FIELD, static_cast<int32_t>(i) + 1);
        });

    settings.counters[0] = size.books;
    settings.counters[1] = CATEGORY_COUNT;
    settings.counters[2] = PUBLISHER_COUNT;
    settings.counters[3] = COVER_COUNT;
    settings.counters[4] = LOCATION_COUNT;
    check(inst::put_settings(setup.record, setup.fields, settings), "SETUP");
    check(tables::first_record(setup.table), "SETUP");
    check(tables::update_record(setup.table, setup.record), "SETUP");
    check(tables::exit_engine(), "exit_engine");
}

}  // namespace bench_data
