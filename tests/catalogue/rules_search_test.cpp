// The search by any word, on a small catalogue written through the book
// writer: which books a query finds, in which order, and that a search sees
// every change made since the one before.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "book_tables_fixture.h"
#include "catalogue/rules/book_search.h"
#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/lookup_entry.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"
#include "text/search_fold.h"

namespace {

namespace ct = tables::catalogue_tables;
using catalogue::Author;
using catalogue::BookHeader;
using catalogue::Edition;
using Codes = std::vector<int32_t>;

template <std::size_t N>
void copy(char (&to)[N], const char* from) {
    std::snprintf(to, N, "%s", from);
}

class Search : public tk_test::BookTablesTest {
protected:
    void SetUp() override {
        BookTablesTest::SetUp();
        if (HasFatalFailure()) return;
        for (const ct::LookupKind& k : ct::LOOKUP_KINDS) {
            open(k.table->name, &lookups[k.kind].table, &lookups[k.kind].record);
            counters[k.kind] = {setup_.table, setup_.record, k.counter_position};
        }
    }

    // Texts are code page 437, as the screens store them.
    int32_t book(const char* title, const char* isbn = "", const char* comment = "") {
        BookHeader b;
        copy(b.title, title);
        copy(b.isbn, isbn);
        copy(b.comment, comment);
        catalogue::prepare_book(&b);
        int32_t code = 0;
        EXPECT_EQ(catalogue::add_book(t, b, &code), tables::OK);
        return code;
    }
    void author(int32_t code, const char* last, const char* first) {
        Author a;
        copy(a.last, last);
        copy(a.first, first);
        EXPECT_EQ(catalogue::add_author(t, code, a), tables::OK);
    }
    int32_t lookup(int kind, const char* description) {
        char text[41];
        copy(text, description);
        int32_t code = 0;
        EXPECT_EQ(catalogue::find_or_add_lookup_entry(lookups[kind], counters[kind], text, &code), tables::OK);
        return code;
    }
    void edition(int32_t code, int number, const char* copyright, const char* publisher, const char* cover,
                 const char* location) {
        Edition e;
        e.edition = number;
        copy(e.copyright, copyright);
        e.publisher = lookup(1, publisher);
        e.cover = lookup(2, cover);
        e.location = lookup(3, location);
        EXPECT_EQ(catalogue::add_edition(t, code, e), tables::OK);
    }

    Codes find(const std::string& utf8_query) {
        Codes codes{-1};
        EXPECT_EQ(search.find(t, lookups, catalogue::query_words(text::fold_utf8(utf8_query)), &codes), tables::OK);
        return codes;
    }

    catalogue::LookupHandles lookups[4];
    catalogue::CodeCounter counters[4];
    catalogue::BookSearch search;
};

TEST_F(Search, AQueryFindsTheBooksWhoseWordsEachQueryWordBegins) {
    const int32_t hobbit = book("the hobbit", "0-261-10221-4", "Map inside the cover");
    author(hobbit, "Tolkien", "J. R. R.");
    edition(hobbit, 1, "1937", "Allen & Unwin", "Cloth", "Shelf A");
    const int32_t eyre = book("jane eyre", "978-0-14-365717-0");
    author(eyre, "Bront\x89", "Charlotte");
    edition(eyre, 2, "1999", "Penguin", "Paperback", "Shelf B");
    const int32_t soledad = book("cien a\xA4os de soledad", "84 376 0494 X");
    author(soledad,
           "Garc\xA1"
           "a M\xA0rquez",
           "Gabriel");
    edition(soledad, 1, "1967", "Sudamericana", "Paperback", "Attic");
    const int32_t moby = book("moby-dick");
    const int32_t tess = book("tess of the d'urbervilles", "",
                              "Bought in the Stra\xE1"
                              "e");
    const int32_t aesop = book("\x92sop's fables");
    const int32_t emma = book("emma");
    const int32_t emma_again = book("emma");  // the same title: then in code order
    author(emma_again, "Austen", "Jane");
    author(emma, "Austen", "Jane");

    struct Case {
        const char* query;
        Codes found;
    };
    const Case cases[] = {
        {"tolkien", {hobbit}},
        {"TOLKIEN", {hobbit}},
        {"tolk", {hobbit}},                       // the start of a word
        {"olkien", {}},                           // not the start of one
        {"j", {emma, emma_again, hobbit, eyre}},  // Jane; J. R. R.; Jane
        {"bronte", {eyre}},
        {"Bront\u00eb", {eyre}},
        {"BRONTE\u0308", {eyre}},  // a decomposed diaeresis
        {"garcia marquez", {soledad}},
        {"a\u00f1os", {soledad}},
        {"anos", {soledad}},
        {"0261102214", {hobbit}},  // the ISBN without its hyphens
        {"0-261-10221-4", {hobbit}},
        {"026110", {hobbit}},
        {"10221", {hobbit}},  // a part of it
        {"9780143657170", {eyre}},
        {"84376", {soledad}},   // blanks left out too
        {"shelf a", {hobbit}},  // location, and Allen or A
        {"shelf", {hobbit, eyre}},
        {"hobbit 1937", {hobbit}},  // two words from two fields
        {"1937 hobbit", {hobbit}},
        {"hobbit 1999", {}},
        {"penguin", {eyre}},             // publisher
        {"paperback", {soledad, eyre}},  // cover type, in title order
        {"attic", {soledad}},            // location
        {"map", {hobbit}},               // comment
        {"strasse", {tess}},             // sharp s
        {"stra\u00dfe", {tess}},
        {"moby", {moby}},
        {"dick", {moby}},
        {"mobydick", {moby}},
        {"moby-dick", {moby}},
        {"urbervilles", {tess}},
        {"d'urbervilles", {tess}},
        {"d\u2019urbervilles", {tess}},
        {"aesop", {aesop}},
        {"\u00c6sop's", {aesop}},
        {"emma", {emma, emma_again}},
        {"austen emma", {emma, emma_again}},
        {"xyzzy", {}},
        {"hobbit xyzzy", {}},
        {"", {}},
        {"- ,", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(find(c.query), c.found) << c.query;
}

TEST_F(Search, TheCategoryIsNotSearched) {
    const int32_t code = book("dune");
    BookHeader b;
    copy(b.title, "DUNE");
    b.category = lookup(0, "Science Fiction");
    ASSERT_EQ(catalogue::rewrite_book(t, code, b), tables::OK);
    EXPECT_EQ(find("dune"), Codes{code});
    EXPECT_EQ(find("science"), Codes{});
}

// Each change made between two searches, through the writer or straight
// through a handle, is seen by the second; a search leaves the title view
// where it stood.
TEST_F(Search, ASearchSeesEveryChangeSinceTheLastAndLeavesTheTitleViewAlone) {
    const int32_t dune = book("dune");
    const int32_t emma = book("emma");
    edition(emma, 1, "1815", "John Murray", "Boards", "Study");
    ASSERT_EQ(find("herbert"), Codes{});
    ASSERT_EQ(tables::first_record(t.bookhdr), tables::OK);  // the title view on DUNE

    author(dune, "Herbert", "Frank");
    EXPECT_EQ(find("herbert"), Codes{dune});
    BookHeader renamed;
    copy(renamed.title, "DUNE MESSIAH");
    ASSERT_EQ(catalogue::rewrite_book(t, dune, renamed), tables::OK);
    EXPECT_EQ(find("messiah"), Codes{dune});
    edition(dune, 1, "1969", "Putnam", "Cloth", "Study");
    EXPECT_EQ(find("study"), (Codes{dune, emma}));

    // A location renamed in the lookup editor.
    int32_t study = 0;
    ASSERT_EQ(catalogue::find_lookup_entry(lookups[3], "Study", &study), tables::OK);
    ASSERT_EQ(tables::put_alpha(lookups[3].record, ct::LOOKUP_DESC_FIELD, "Attic"), tables::OK);
    ASSERT_EQ(tables::update_record(lookups[3].table, lookups[3].record), tables::OK);
    EXPECT_EQ(find("study"), Codes{});
    EXPECT_EQ(find("attic"), (Codes{dune, emma}));

    ASSERT_EQ(catalogue::delete_book(t, emma), tables::OK);
    EXPECT_EQ(find("attic"), Codes{dune});

    int32_t current = 0;
    ASSERT_EQ(tables::get_record(t.bookhdr, t.bookhdr_record), tables::OK);
    ASSERT_EQ(tables::get_long(t.bookhdr_record, ct::BOOKHDR_BOOK_CODE, &current), tables::OK);
    EXPECT_EQ(current, dune);
}

// A program that tells the search of each book it changes has it read that
// book alone: after every kind of change it finds what a search that reads
// the tables afresh finds.
TEST_F(Search, ABookChangedAndToldFindsWhatAFreshSearchFinds) {
    const char* const queries[] = {"dune", "emma",    "book",   "herbert", "austen", "study", "attic",
                                   "1969", "messiah", "putnam", "cloth",   "a",      "zz"};
    auto same_as_fresh = [&](const char* step) {
        SCOPED_TRACE(step);
        catalogue::BookSearch fresh;
        for (const char* q : queries) {
            Codes expected;
            ASSERT_EQ(fresh.find(t, lookups, catalogue::query_words(q), &expected), tables::OK);
            EXPECT_EQ(find(q), expected) << q;
        }
    };
    // Each change as the screens make it: told before and after.
    auto told = [&](const std::function<int32_t()>& change) {
        const bool up_to_date = search.up_to_date(t);
        EXPECT_TRUE(up_to_date);
        const int32_t code = change();
        EXPECT_EQ(search.book_changed(t, code, up_to_date), tables::OK);
    };
    const int32_t dune = book("dune");
    const int32_t emma = book("emma", "0-14-143958-7");
    const int32_t third = book("a third book");
    author(emma, "Austen", "Jane");
    same_as_fresh("the start");

    told([&] { return book("zz top book", "", "Cloth bound"); });
    same_as_fresh("a book added");
    told([&] {
        author(dune, "Herbert", "Frank");
        return dune;
    });
    same_as_fresh("an author added");
    told([&] {
        edition(dune, 1, "1969", "Putnam", "Cloth", "Study");
        return dune;
    });
    same_as_fresh("an edition added");
    told([&] {
        BookHeader renamed;
        copy(renamed.title, "ZZ DUNE MESSIAH");  // from first to last in title order
        EXPECT_EQ(catalogue::rewrite_book(t, dune, renamed), tables::OK);
        return dune;
    });
    same_as_fresh("a book renamed");
    told([&] {
        EXPECT_EQ(catalogue::delete_book(t, third), tables::OK);
        return third;
    });
    same_as_fresh("a book deleted");
    told([&] {  // a code between two others: the counter set back
        int32_t next = 0;
        EXPECT_EQ(catalogue::read_next_code(t.book_counter, &next), tables::OK);
        EXPECT_EQ(catalogue::store_code_counter(t.book_counter, third - 1), tables::OK);
        const int32_t code = book("attic book");
        EXPECT_EQ(code, third);
        return code;
    });
    same_as_fresh("a book added among the others");
    told([&] {  // a code on file: the insertion is refused
        int32_t next = 0;
        EXPECT_EQ(catalogue::read_next_code(t.book_counter, &next), tables::OK);
        EXPECT_EQ(catalogue::store_code_counter(t.book_counter, emma - 1), tables::OK);
        BookHeader clash;
        copy(clash.title, "CLASH");
        int32_t code = 0;
        EXPECT_EQ(catalogue::add_book(t, clash, &code), tables::ERR_KEY_VIOLATION);
        return code;
    });
    same_as_fresh("a change that failed");
}

TEST_F(Search, AnEmptyCatalogueMatchesNothing) {
    EXPECT_EQ(find("anything"), Codes{});
    EXPECT_EQ(search.books(), 0u);
}

}  // namespace
