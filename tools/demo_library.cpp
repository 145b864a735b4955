// tkr-demo DIRECTORY: makes a ready demo library in DIRECTORY: the eight tables
// created and keyed as the setup program does it, a few dozen books with their
// authors and editions, and the lookup entries they use. Refuses a directory
// that already holds a settings table, so it never touches a real catalogue.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/code_counter.h"
#include "catalogue/rules/lookup_entry.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace {

namespace ct = tables::catalogue_tables;

struct DemoEdition {
    int edition;
    const char* copyright;
    const char* publisher;
    const char* cover;
    const char* price;
    int copies;
    const char* location;
};

struct DemoBook {
    const char* title;
    const char* isbn;
    const char* category;
    const char* comment;
    const char* authors[3][2];  // last, first
    DemoEdition editions[3];
};

// Titles as typed; the title rule of the book screen is applied on the way in.
const DemoBook BOOKS[] = {
    {"the hobbit", "0-261-10221-4", "fantasy", "Map of Wilderland inside the cover",
     {{"Tolkien", "J. R. R."}},
     {{1, "1937", "allen & unwin", "hardback", "12.50", 1, "study bookcase 1"},
      {4, "1978", "allen & unwin", "paperback", "2.95", 2, "landing shelf"}}},
    {"the lord of the rings", "0-261-10320-2", "fantasy", "One-volume edition",
     {{"Tolkien", "J. R. R."}},
     {{2, "1966", "allen & unwin", "hardback", "35.00", 1, "study bookcase 1"}}},
    {"pride and prejudice", "0-14-143951-3", "classic fiction", "",
     {{"Austen", "Jane"}},
     {{1, "1813", "penguin classics", "paperback", "4.99", 1, "living room"}}},
    {"emma", "0-14-143958-0", "classic fiction", "",
     {{"Austen", "Jane"}},
     {{1, "1815", "penguin classics", "paperback", "5.99", 1, "living room"}}},
    {"a brief history of time", "0-553-38016-8", "science", "Signed by a friend of the author",
     {{"Hawking", "Stephen"}},
     {{1, "1988", "bantam", "hardback", "18.95", 1, "study bookcase 2"},
      {10, "1998", "bantam", "paperback", "9.99", 1, "study bookcase 2"}}},
    {"the origin of species", "0-451-52906-5", "science", "",
     {{"Darwin", "Charles"}},
     {{6, "1872", "john murray", "hardback", "120.00", 1, "study bookcase 2"}}},
    {"good omens", "0-575-04800-X", "fantasy", "",
     {{"Pratchett", "Terry"}, {"Gaiman", "Neil"}},
     {{1, "1990", "gollancz", "hardback", "14.99", 1, "study bookcase 1"}}},
    {"the structure and interpretation of computer programs", "0-262-51087-1", "computing", "",
     {{"Abelson", "Harold"}, {"Sussman", "Gerald Jay"}, {"Sussman", "Julie"}},
     {{2, "1996", "mit press", "paperback", "55.00", 1, "office"}}},
    {"the c programming language", "0-13-110362-8", "computing", "Well thumbed",
     {{"Kernighan", "Brian W."}, {"Ritchie", "Dennis M."}},
     {{2, "1988", "prentice hall", "paperback", "42.00", 2, "office"}}},
    {"moby-dick", "0-14-243724-7", "classic fiction", "",
     {{"Melville", "Herman"}},
     {{1, "1851", "penguin classics", "paperback", "7.99", 1, "living room"}}},
    {"the name of the rose", "0-15-144647-4", "historical fiction", "",
     {{"Eco", "Umberto"}},
     {{1, "1983", "harcourt", "hardback", "16.95", 1, "landing shelf"}}},
    {"dune", "0-441-17271-7", "science fiction", "",
     {{"Herbert", "Frank"}},
     {{1, "1965", "chilton books", "hardback", "250.00", 1, "study bookcase 1"},
      {3, "1990", "ace books", "paperback", "5.95", 1, "landing shelf"}}},
    {"foundation", "0-553-29335-4", "science fiction", "",
     {{"Asimov", "Isaac"}},
     {{1, "1951", "gnome press", "hardback", "95.00", 1, "study bookcase 1"}}},
    {"the art of computer programming", "0-201-89683-4", "computing", "Volume 1, Fundamental Algorithms",
     {{"Knuth", "Donald E."}},
     {{3, "1997", "addison-wesley", "hardback", "69.99", 1, "office"}}},
    {"a history of western philosophy", "0-671-20158-1", "philosophy", "",
     {{"Russell", "Bertrand"}},
     {{1, "1945", "simon & schuster", "hardback", "22.00", 1, "study bookcase 2"}}},
    {"the wind in the willows", "0-14-036685-7", "children", "Illustrated",
     {{"Grahame", "Kenneth"}},
     {{1, "1908", "methuen", "hardback", "8.50", 1, "children's room"}}},
};

void die(const char* what, tables::ErrorCode code) {
    std::fprintf(stderr, "tkr-demo: %s: %s\n", what, tables::error_text(code).c_str());
    tables::exit_engine();
    std::exit(1);
}

struct Library {
    tables::installation::SettingsTable setup;
    catalogue::BookTables books;
    catalogue::LookupHandles lookups[4];
};

void open_with_buffer(const char* name, tables::TableHandle* table, tables::RecordHandle* record) {
    tables::ErrorCode error = tables::open_table(name, table, 0, 0);
    if (error == tables::OK) error = tables::open_record_buffer(*table, record);
    if (error != tables::OK) die(name, error);
}

int32_t lookup_code(Library& lib, int kind, const char* description) {
    if (!*description) return 0;
    char text[41];
    std::snprintf(text, sizeof text, "%s", description);
    const catalogue::CodeCounter counter{lib.setup.table, lib.setup.record,
                                         ct::LOOKUP_KINDS[kind].counter_position};
    int32_t code = 0;
    tables::ErrorCode error = catalogue::find_or_add_lookup_entry(lib.lookups[kind], counter, text, &code);
    if (error != tables::OK) die(ct::LOOKUP_KINDS[kind].table->name, error);
    return code;
}

template <std::size_t N>
void copy(char (&to)[N], const char* from) {
    std::snprintf(to, N, "%s", from);
}

void add_book(Library& lib, const DemoBook& demo) {
    catalogue::BookHeader book;
    copy(book.title, demo.title);
    copy(book.isbn, demo.isbn);
    copy(book.comment, demo.comment);
    book.category = lookup_code(lib, 0, demo.category);
    catalogue::prepare_book(&book);
    int32_t code = 0;
    tables::ErrorCode error = catalogue::add_book(lib.books, book, &code);
    if (error != tables::OK) die("BOOKHDR", error);

    for (const auto& name : demo.authors) {
        if (!name[0]) break;
        catalogue::Author author;
        copy(author.last, name[0]);
        copy(author.first, name[1]);
        catalogue::prepare_author(&author);
        if ((error = catalogue::add_author(lib.books, code, author)) != tables::OK) die("BOOKAUTH", error);
    }
    for (const auto& ed : demo.editions) {
        if (ed.edition == 0) break;
        catalogue::Edition edition;
        edition.edition = ed.edition;
        copy(edition.copyright, ed.copyright);
        edition.publisher = lookup_code(lib, 1, ed.publisher);
        edition.cover = lookup_code(lib, 2, ed.cover);
        copy(edition.price, ed.price);
        edition.location = lookup_code(lib, 3, ed.location);
        edition.copies = ed.copies;
        catalogue::prepare_edition(&edition);
        if ((error = catalogue::add_edition(lib.books, code, edition)) != tables::OK) die("BOOKDET", error);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tkr-demo DIRECTORY\n");
        return 2;
    }
    tables::ErrorCode error = tables::init_engine_at(argv[1]);
    if (error != tables::OK) die(argv[1], error);
    bool exists = false;
    if ((error = tables::table_exists("SETUP", &exists)) != tables::OK) die("SETUP", error);
    if (exists) {
        std::fprintf(stderr, "tkr-demo: %s already holds a catalogue; nothing changed\n", argv[1]);
        tables::exit_engine();
        return 1;
    }

    Library lib;
    tables::installation::Settings settings{};
    if ((error = tables::installation::prepare_settings_table(&lib.setup, &settings)) != tables::OK)
        die("SETUP", error);
    const auto installed = tables::installation::install_data_files([](int) {});
    if (installed.code != tables::OK) die(installed.label.c_str(), installed.code);

    catalogue::BookTables& b = lib.books;
    open_with_buffer("BOOKHDR", &b.bookhdr, &b.bookhdr_record);
    b.bookhdr_by_code = b.bookhdr;
    open_with_buffer("BOOKDET", &b.bookdet, &b.bookdet_record);
    open_with_buffer("BOOKAUTH", &b.bookauth, &b.bookauth_record);
    b.book_counter = {lib.setup.table, lib.setup.record, ct::SETUP_BOOK_CODE};
    for (int kind = 0; kind < 4; ++kind)
        open_with_buffer(ct::LOOKUP_KINDS[kind].table->name, &lib.lookups[kind].table,
                         &lib.lookups[kind].record);

    if ((error = tables::begin_changes()) != tables::OK) die("begin", error);
    for (const DemoBook& book : BOOKS) add_book(lib, book);
    if ((error = tables::commit_changes()) != tables::OK) die("commit", error);

    if ((error = tables::exit_engine()) != tables::OK) die("exit", error);
    std::printf("tkr-demo: %zu books written to %s\n", sizeof BOOKS / sizeof BOOKS[0], argv[1]);
    return 0;
}
