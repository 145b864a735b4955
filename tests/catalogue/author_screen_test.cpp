// The author screen, run in the pseudo-terminal on TKR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_screens.h"
#include "startup_library.h"

namespace {

using namespace book_test;
using harness::Key;
using tk_test::Library;
using Rows = std::vector<std::vector<std::string>>;

// DUNE (code 3) with three authors, and another book's author.
void authors_of_dune(Library& lib) {
    lib.add_book(3, "DUNE", 0);
    lib.add_author(3, "Smith", "John");
    lib.add_author(3, "Adams", "Jane");
    lib.add_author(3, "Smith", "Anna");
    lib.add_author(4, "Zeta", "Zed");
}

void open_authors(harness::Terminal& t) {
    open_books(t);
    find_book(t, "dune", "DUNE");
    t.press(Key::F3);
    ASSERT_TRUE(t.wait_for(AUTHOR_TITLE, 6));
    ASSERT_TRUE(t.wait_for("<F6> Delete <F9> Clear <F10> Save <PGUP,PGDN> Select Entry", 22));
}

void leave(harness::Terminal& t) {
    if (shown(t, LAST_NAME).find_first_not_of(' ') != std::string::npos) {
        t.press(Key::Esc);
        ASSERT_TRUE(field_shows(t, LAST_NAME, ""));
    }
    close_screen(t, AUTHOR_TITLE);
    ASSERT_TRUE(t.wait_for("<F2> Edition Screen <F3> Authors Screen", 21));
    t.press(Key::F9);
    close_screen(t, BOOK_TITLE);
    tk_test::exit_to_dos(t);
}

void expect_author(harness::Terminal& t, const char* first, const char* last) {
    ASSERT_TRUE(field_shows(t, LAST_NAME, last));
    EXPECT_TRUE(field_shows(t, FIRST_NAME, first));
}

TEST(AuthorScreen, OpensOnTheFirstNameAndPagesInNameOrder) {
    Library lib;
    authors_of_dune(lib);
    auto t = lib.start();
    open_authors(*t);
    expect_author(*t, "Jane", "Adams");
    EXPECT_TRUE(t->attributes_are({{"first name field", FIRST_NAME.row, FIRST_NAME.col, 0x3E}}));
    t->press(Key::PgDn);
    expect_author(*t, "Anna", "Smith");
    t->press(Key::PgUp);  // always the first author
    expect_author(*t, "Jane", "Adams");
    t->press(Key::PgDn);
    t->press(Key::PgDn);
    expect_author(*t, "John", "Smith");
    t->press(Key::PgDn);
    answer(*t, "Last Record!!!");
    expect_author(*t, "John", "Smith");
    t->press(Key::PgUp);
    expect_author(*t, "Jane", "Adams");
    leave(*t);
}

// Names take the name rule as the cursor leaves them; Find needs both names
// exactly; after F9 nothing is loaded, so F6 refuses and F10 adds.
TEST(AuthorScreen, NamesAreCapitalisedFoundExactlyAndAddedAfterAClear) {
    Library lib;
    authors_of_dune(lib);
    auto t = lib.start();
    open_authors(*t);
    t->press(Key::F9);
    ASSERT_TRUE(field_shows(*t, LAST_NAME, ""));
    t->type("JEAN-PAUL");
    t->press(Key::Tab);
    EXPECT_TRUE(field_shows(*t, FIRST_NAME, "Jean-Paul"));
    t->type("tolkien");
    t->press(Key::Up);
    ASSERT_TRUE(field_shows(*t, LAST_NAME, "Tolkien"));
    t->press(Key::F5);
    answer(*t, "Unable to find a matching Author!!");
    expect_author(*t, "", "");

    t->press(Key::PgDn);
    expect_author(*t, "Jane", "Adams");
    t->press(Key::F9);
    t->press(Key::F6);
    answer(*t, "Delete this Author,", "y");
    answer(*t, "Must have an author on screen to delete!!");
    t->type("anna");
    t->press(Key::Tab);
    t->type("smith");
    t->press(Key::F5);
    expect_author(*t, "Anna", "Smith");
    t->press(Key::F9);
    t->press(Key::Tab);
    t->type("mcdonald");  // only a last name
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, LAST_NAME, ""));
    t->type("jane");
    t->press(Key::Tab);
    t->type("adams");  // the same author twice
    t->press(Key::F10);
    answer(*t, "Unable to save record, check database");
    expect_author(*t, "Jane", "Adams");
    t->press(Key::F9);
    t->type("no last name");
    t->press(Key::F10);
    answer(*t, "Must have an authors name to save!!");
    leave(*t);
    EXPECT_EQ(lib.rows("BOOKAUTH"), (Rows{{"3", "Adams", "Jane"},
                                          {"3", "Mcdonald", ""},
                                          {"3", "Smith", "Anna"},
                                          {"3", "Smith", "John"},
                                          {"4", "Zeta", "Zed"}}));
}

// A loaded author renamed is moved to the new names; one deleted is gone; Esc
// with only a first name closes at once.
TEST(AuthorScreen, ALoadedAuthorIsRenamedOrDeletedAndEscWithoutALastNameCloses) {
    Library lib;
    authors_of_dune(lib);
    auto t = lib.start();
    open_authors(*t);
    expect_author(*t, "Jane", "Adams");
    t->press(Key::Tab);
    t->press(Key::End);
    t->type("-Smythe");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, LAST_NAME, ""));
    t->press(Key::PgDn);
    expect_author(*t, "Jane", "Adams-Smythe");
    t->press(Key::PgDn);
    expect_author(*t, "Anna", "Smith");
    t->press(Key::F6);
    answer(*t, "Delete this Author,", "y");
    ASSERT_TRUE(field_shows(*t, LAST_NAME, ""));
    t->type("left behind");
    close_screen(*t, AUTHOR_TITLE);
    ASSERT_TRUE(t->wait_for("<F2> Edition Screen <F3> Authors Screen", 21));
    t->press(Key::F9);
    close_screen(*t, BOOK_TITLE);
    tk_test::exit_to_dos(*t);
    EXPECT_EQ(lib.rows("BOOKAUTH"),
              (Rows{{"3", "Adams-Smythe", "Jane"}, {"3", "Smith", "John"}, {"4", "Zeta", "Zed"}}));
}

TEST(AuthorScreen, ABookWithoutAuthorsAnswersBothPagingKeys) {
    Library lib;
    lib.add_book(3, "DUNE", 0);
    auto t = lib.start();
    open_authors(*t);
    t->press(Key::PgDn);
    answer(*t, "Last Record!!!");
    t->press(Key::PgUp);
    answer(*t, "First Record!!!");
    leave(*t);
}

}  // namespace
