// init and demo: the installation without a screen, and the demo library.
#include <cstdio>
#include <string>

#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/lookup_entry.h"
#include "commands.h"
#include "data_directory.h"
#include "demo_books.h"
#include "diagnostics.h"
#include "open_catalogue.h"
#include "tables/catalogue_tables.h"
#include "tables/installation.h"

namespace tool {

namespace {

namespace ct = tables::catalogue_tables;

// SETUP when missing, then the seven tables created and keyed: what
// "1. Install Data Files" does, without a screen.
int install(const std::string& dir) {
    tables::installation::SettingsTable setup;
    tables::installation::Settings settings{};
    if (tables::ErrorCode e = tables::installation::prepare_settings_table(&setup, &settings))
        return table_error(dir, "SETUP", e);
    if (tables::ErrorCode e = tables::close_table(setup.table)) return table_error(dir, "SETUP", e);
    const tables::installation::InstallResult r = tables::installation::install_data_files([](int) {});
    if (r.code != tables::OK) return fail(in_directory(dir, r.label) + ": " + tables::error_text(r.code));
    return EXIT_OK;
}

template <std::size_t N>
void copy(char (&to)[N], const char* from) {
    std::snprintf(to, N, "%s", from ? from : "");
}

// The code of a description, added when missing; 0 for none.
tables::ErrorCode lookup_code(Catalogue& c, int kind, const char* description, int32_t* code) {
    *code = 0;
    if (!description || !*description) return tables::OK;
    char text[ct::LOOKUP_KINDS[1].width + 1];
    copy(text, description);
    return catalogue::find_or_add_lookup_entry(c.lookups[kind], c.counters[kind], text, code);
}

tables::ErrorCode add_demo_book(Catalogue& c, const DemoBook& demo) {
    catalogue::BookHeader book;
    copy(book.title, demo.title);
    copy(book.isbn, demo.isbn);
    copy(book.comment, demo.comment);
    catalogue::prepare_book(&book);
    tables::ErrorCode e = lookup_code(c, 0, demo.category, &book.category);
    int32_t code = 0;
    if (e == tables::OK) e = catalogue::add_book(c.books, book, &code);
    for (const auto& name : demo.authors) {
        if (e != tables::OK || !name[0]) break;
        catalogue::Author author;
        copy(author.last, name[0]);
        copy(author.first, name[1]);
        catalogue::prepare_author(&author);
        e = catalogue::add_author(c.books, code, author);
    }
    for (const DemoEdition& d : demo.editions) {
        if (e != tables::OK || d.edition == 0) break;
        catalogue::Edition edition;
        edition.edition = d.edition;
        copy(edition.copyright, d.copyright);
        copy(edition.price, d.price);
        edition.copies = d.copies;
        catalogue::prepare_edition(&edition);
        e = lookup_code(c, 1, d.publisher, &edition.publisher);
        if (e == tables::OK) e = lookup_code(c, 2, d.cover, &edition.cover);
        if (e == tables::OK) e = lookup_code(c, 3, d.location, &edition.location);
        if (e == tables::OK) e = catalogue::add_edition(c.books, code, edition);
    }
    return e;
}

}  // namespace

int run_init(const std::string& dir) {
    Engine engine(dir, Engine::Use::Make);
    if (engine.status() != tables::OK) return EXIT_FAILED;
    return engine.finish(install(dir));
}

int run_demo(const std::string& dir) {
    Engine engine(dir, Engine::Use::Make);
    if (engine.status() != tables::OK) return EXIT_FAILED;
    if (int failed = install(dir)) return failed;
    Catalogue c;
    if (open_catalogue(dir, &c) != tables::OK) return EXIT_FAILED;
    long books = 0;
    if (tables::ErrorCode e = tables::record_count(c.books.bookhdr_by_code, &books))
        return table_error(dir, "BOOKHDR", e);
    if (books > 0) return fail(dir + ": already holds books; the demo library goes into an empty catalogue");
    tables::ErrorCode e = tables::begin_changes();
    for (std::size_t i = 0; i < DEMO_BOOK_COUNT && e == tables::OK; ++i) e = add_demo_book(c, DEMO_BOOKS[i]);
    if (e != tables::OK) {
        // The failure to report is the book's: an engine that cannot abandon
        // the group is broken, and writes nothing more.
        tables::unexamined(tables::abandon_changes());
        return fail(dir + ": " + tables::error_text(e));
    }
    if ((e = tables::commit_changes()) != tables::OK) return fail(dir + ": " + tables::error_text(e));
    std::fprintf(stderr, "tkr-tool: %zu books written to %s\n", DEMO_BOOK_COUNT, dir.c_str());
    return engine.finish(EXIT_OK);
}

}  // namespace tool
