// The book header screen, run in the pseudo-terminal on TKR.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "book_screens.h"
#include "startup_library.h"
#include "tables/redo_log.h"

namespace {

using namespace book_test;
using harness::Key;
using tk_test::Library;
using Rows = std::vector<std::vector<std::string>>;

// Leaves the book screen (clearing it first when it shows a book) and TKR.
void leave(harness::Terminal& t) {
    if (shown(t, TITLE).find_first_not_of(' ') != std::string::npos) {
        t.press(Key::F9);
        ASSERT_TRUE(field_shows(t, TITLE, ""));
    }
    close_screen(t, BOOK_TITLE);
    tk_test::exit_to_dos(t);
}

// Three books with a category each; Dune has two editions and three authors.
void three_books(Library& lib) {
    lib.add_lookup("CATLKP", "Science Fiction", 1);
    lib.add_lookup("CATLKP", "Fantasy", 2);
    lib.add_book(1, "DUNE", 1, "0-441-17271-7", "First printing");
    lib.add_book(2, "HOBBIT, THE", 2, "0-261-10221-4");
    lib.add_book(3, "ANATHEM", 1);
    lib.add_edition(1, 1, 0, 0, 0);
    lib.add_edition(1, 3, 0, 0, 0);
    lib.add_author(1, "Herbert", "Frank");
    lib.add_author(1, "Herbert", "Brian");
    lib.add_author(1, "Anderson", "Kevin J.");
    lib.add_author(2, "Tolkien", "J. R. R.");
    lib.change_settings([](auto& s) {
        s.counters[0] = 3;
        s.counters[1] = 2;
    });
}

TEST(BookScreen, OpensEmptyWithItsHelpLinesAndClosesOnEscOfAnEmptyScreen) {
    Library lib;
    auto t = lib.start();
    open_books(*t);
    EXPECT_TRUE(t->wait_for("<F2> Edition Screen <F3> Authors Screen <F4> Search", 21, 14));
    EXPECT_TRUE(t->wait_for("<F5> Find Book <F6> Delete <F9> Clear <F10> Save <PGUP,PGDN> Select Book", 22));
    EXPECT_EQ(t->cell(2, 2).cp437, 0xC9);
    EXPECT_EQ(t->cell(14, 76).cp437, 0xBC);
    EXPECT_TRUE(t->attributes_are({{"window", 3, 3, 0x1E},
                                   {"title field", TITLE.row, TITLE.col, 0x3E},
                                   {"comment field", COMMENT.row, COMMENT.col + 64, 0x3E}}));
    EXPECT_EQ(t->text_at(5, 6, 11), "Book Title:");
    EXPECT_EQ(t->text_at(11, 6, 9), "Comments:");

    // Text anywhere: the first Esc clears, the second closes.
    t->press(Key::Tab);
    t->type("12345");
    t->press(Key::Esc);
    ASSERT_TRUE(field_shows(*t, ISBN, ""));
    ASSERT_TRUE(t->contains("Book Title:"));
    const std::pair<Key, const char*> need_a_book[] = {{Key::F2, "Must have a record loaded to edit Editions"},
                                                       {Key::F3, "Must have a record loaded to edit Authors"}};
    for (const auto& [key, message] : need_a_book) {
        t->press(key);
        answer(*t, message);
    }
    t->press(Key::F6);
    answer(*t, "Delete this Book,", "y");
    answer(*t, "Must have book on screen to delete!!");
    t->press(Key::F10);
    answer(*t, "Unable to save without title!!");
    close_screen(*t, BOOK_TITLE);
    EXPECT_TRUE(t->wait_for("Use the arrow keys to highlite the desired option", 21));
    tk_test::exit_to_dos(*t);
}

// A new book: the title rule as the cursor leaves the field, the code from
// SETUP, its author screen and then its edition screen, and an empty book
// screen afterwards.
TEST(BookScreen, ANewBookIsGivenTheNextCodeAndLeadsToItsAuthorsThenItsEditions) {
    Library lib;
    lib.change_settings([](auto& s) { s.counters[0] = 41; });
    auto t = lib.start();
    open_books(*t);
    t->type("the hobbit");
    t->press(Key::Tab);
    ASSERT_TRUE(field_shows(*t, TITLE, "HOBBIT, THE"));
    t->type("0-261-10221-4");
    t->press(Key::Tab, 2);
    t->type("Map inside the cover");
    t->press(Key::F10);

    ASSERT_TRUE(t->wait_for(AUTHOR_TITLE, 6));
    EXPECT_TRUE(t->wait_for("Press <ESC> when done with this screen", 21));
    t->type("j. r. r.");
    t->press(Key::Tab);
    t->type("tolkien");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, LAST_NAME, ""));
    close_screen(*t, AUTHOR_TITLE);

    ASSERT_TRUE(t->wait_for(EDITION_TITLE, 6));
    t->type("1");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, EDITION, ""));
    close_screen(*t, EDITION_TITLE);

    ASSERT_TRUE(t->wait_for("<F2> Edition Screen <F3> Authors Screen", 21));
    EXPECT_TRUE(field_shows(*t, TITLE, ""));
    EXPECT_TRUE(field_shows(*t, COMMENT, ""));
    leave(*t);

    EXPECT_EQ(lib.rows("BOOKHDR"), (Rows{{"42", "HOBBIT, THE", "0-261-10221-4", "0", "Map inside the cover"}}));
    EXPECT_EQ(lib.rows("BOOKAUTH"), (Rows{{"42", "Tolkien", "J. R. R."}}));
    EXPECT_EQ(lib.rows("BOOKDET"), (Rows{{"42", "1", "", "0", "0", "", "0", "0"}}));
    EXPECT_EQ(lib.settings().counters[0], 42);
}

TEST(BookScreen, PagingFollowsTitleOrderAndStopsAtBothEnds) {
    Library lib;
    three_books(lib);
    auto t = lib.start();
    open_books(*t);
    t->press(Key::PgDn);  // nothing loaded: the first title
    ASSERT_TRUE(field_shows(*t, TITLE, "ANATHEM"));
    t->press(Key::PgUp);
    answer(*t, "First Record!!!");
    EXPECT_TRUE(field_shows(*t, TITLE, "ANATHEM"));
    t->press(Key::PgDn);
    ASSERT_TRUE(field_shows(*t, TITLE, "DUNE"));
    EXPECT_TRUE(field_shows(*t, ISBN, "0-441-17271-7"));
    EXPECT_TRUE(field_shows(*t, CATEGORY, "Science Fiction"));
    EXPECT_TRUE(field_shows(*t, COMMENT, "First printing"));
    t->press(Key::PgDn);
    ASSERT_TRUE(field_shows(*t, TITLE, "HOBBIT, THE"));
    t->press(Key::PgDn);
    answer(*t, "Last Record!!!");
    t->press(Key::F9);
    ASSERT_TRUE(field_shows(*t, TITLE, ""));
    t->press(Key::PgUp);  // nothing loaded: the last title
    ASSERT_TRUE(field_shows(*t, TITLE, "HOBBIT, THE"));
    leave(*t);
}

// Find takes the first title that begins with the typed text; a failed Find
// keeps the loaded book for Save and Delete.
TEST(BookScreen, FindByTheFirstLettersAndAFailedFindKeepsTheLoadedBook) {
    Library lib;
    three_books(lib);
    auto t = lib.start();
    open_books(*t);
    find_book(*t, "hob", "HOBBIT, THE");
    EXPECT_TRUE(field_shows(*t, CATEGORY, "Fantasy"));

    t->press(Key::F9);
    find_book(*t, "dune", "DUNE");
    t->press(Key::Home);
    t->type("zz");
    t->press(Key::F5);
    answer(*t, "Unable to find a matching book!!");
    EXPECT_TRUE(field_shows(*t, TITLE, "ZZNE"));
    // The loaded book is still Dune: F10 renames it, keeping its rows.
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, TITLE, ""));
    t->type("zzne");
    t->press(Key::F5);
    ASSERT_TRUE(field_shows(*t, ISBN, "0-441-17271-7"));
    t->press(Key::F3);
    ASSERT_TRUE(t->wait_for(AUTHOR_TITLE, 6));
    EXPECT_TRUE(field_shows(*t, LAST_NAME, "Anderson"));
    clear_and_close(*t, AUTHOR_TITLE, LAST_NAME);

    // A failed Find again, then F6 deletes the loaded book and nothing else.
    t->type("anathemx");
    t->press(Key::F5);
    answer(*t, "Unable to find a matching book!!");
    t->press(Key::F6);
    answer(*t, "Delete this Book,", "n");
    t->press(Key::F6);
    answer(*t, "Delete this Book,", "Y");
    ASSERT_TRUE(field_shows(*t, TITLE, ""));
    leave(*t);
    EXPECT_EQ(lib.rows("BOOKHDR"),
              (Rows{{"2", "HOBBIT, THE", "0-261-10221-4", "2", ""}, {"3", "ANATHEM", "", "1", ""}}));
    EXPECT_EQ(lib.rows("BOOKDET"), Rows{});
    EXPECT_EQ(lib.rows("BOOKAUTH"), (Rows{{"2", "Tolkien", "J. R. R."}}));
}

// A failed Find leaves the title order on the nearest title: PgUp and PgDn go
// on from there, not from the loaded book.
TEST(BookScreen, PagingAfterAFailedFindGoesOnFromTheNearestTitle) {
    Library lib;
    three_books(lib);
    auto t = lib.start();
    open_books(*t);
    t->press(Key::PgDn);
    ASSERT_TRUE(field_shows(*t, TITLE, "ANATHEM"));
    t->type("dx");  // DXATHEM: the nearest title is HOBBIT, THE
    t->press(Key::F5);
    answer(*t, "Unable to find a matching book!!");
    t->press(Key::PgUp);
    ASSERT_TRUE(field_shows(*t, TITLE, "DUNE"));
    t->type("z");  // ZUNE sorts after every title: the nearest is the last
    t->press(Key::F5);
    answer(*t, "Unable to find a matching book!!");
    t->press(Key::PgDn);
    answer(*t, "Last Record!!!");
    EXPECT_TRUE(field_shows(*t, TITLE, "ZUNE"));
    leave(*t);
}

// Deleting a book takes its editions and authors with it; a delete the engine
// refuses leaves the whole book.
TEST(BookScreen, DeleteTakesTheEditionsAndAuthorsOrNothing) {
    Library lib;
    three_books(lib);
    auto t = lib.start();
    open_books(*t);
    find_book(*t, "dune", "DUNE");

    // Every change now fails: the engine cannot write its log.
    const std::filesystem::path log = std::filesystem::path(lib.directory()) / tables::kRedoLogName;
    std::filesystem::remove(log);
    std::filesystem::create_directory(log);
    t->press(Key::F6);
    answer(*t, "Delete this Book,", "y");
    answer(*t, "Unable to save record, check database");
    EXPECT_TRUE(field_shows(*t, TITLE, "DUNE"));
    EXPECT_EQ(lib.rows("BOOKDET").size(), 2u);
    EXPECT_EQ(lib.rows("BOOKAUTH").size(), 4u);
    EXPECT_EQ(lib.rows("BOOKHDR").size(), 3u);

    std::filesystem::remove(log);
    t->press(Key::F6);
    answer(*t, "Delete this Book,", "y");
    ASSERT_TRUE(field_shows(*t, TITLE, ""));
    t->press(Key::PgDn);
    ASSERT_TRUE(field_shows(*t, TITLE, "ANATHEM"));
    t->press(Key::PgDn);
    ASSERT_TRUE(field_shows(*t, TITLE, "HOBBIT, THE"));
    leave(*t);
    EXPECT_EQ(lib.rows("BOOKDET"), Rows{});
    EXPECT_EQ(lib.rows("BOOKAUTH"), (Rows{{"2", "Tolkien", "J. R. R."}}));
    EXPECT_EQ(lib.rows("BOOKHDR").size(), 2u);
}

// The Category field: emptied, it keeps the book's category; a book without
// one shows "Lookup not on file"; a new description is offered for addition
// when F10 leaves the field, and Esc asks nothing.
TEST(BookScreen, TheCategoryFieldKeepsAddsOrOffers) {
    Library lib;
    three_books(lib);
    lib.add_book(4, "EMMA", 0);
    auto t = lib.start();
    open_books(*t);

    t->type("emma");
    t->press(Key::F5);
    ASSERT_TRUE(field_shows(*t, CATEGORY, "Lookup not on file"));
    t->press(Key::F10);  // passed through unchanged: no question
    ASSERT_TRUE(field_shows(*t, TITLE, ""));

    t->type("dune");
    t->press(Key::F5);
    ASSERT_TRUE(field_shows(*t, CATEGORY, "Science Fiction"));
    t->press(Key::Tab, 2);
    t->press(Key::End);
    t->press(Key::Backspace, 15);
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, TITLE, ""));

    find_book(*t, "anathem", "ANATHEM");
    t->press(Key::Tab, 2);
    t->press(Key::End);
    t->press(Key::Backspace, 15);
    t->type("philosophy");
    t->press(Key::Esc);  // clears without a question
    ASSERT_TRUE(field_shows(*t, TITLE, ""));
    EXPECT_FALSE(t->contains("could not be found."));

    find_book(*t, "anathem", "ANATHEM");
    t->press(Key::Tab, 2);
    t->press(Key::End);
    t->press(Key::Backspace, 15);
    t->type("philosophy");
    t->press(Key::F10);
    answer(*t, "could not be found.", "n");
    EXPECT_TRUE(field_shows(*t, CATEGORY, "Philosophy"));
    EXPECT_EQ(t->cursor_row(), CATEGORY.row);
    EXPECT_EQ(lib.rows("CATLKP").size(), 2u);
    t->press(Key::F10);
    answer(*t, "could not be found.", "Y");
    ASSERT_TRUE(field_shows(*t, TITLE, ""));
    leave(*t);

    EXPECT_EQ(lib.rows("BOOKHDR"), (Rows{{"1", "DUNE", "0-441-17271-7", "1", "First printing"},
                                         {"2", "HOBBIT, THE", "0-261-10221-4", "2", ""},
                                         {"3", "ANATHEM", "", "3", ""},
                                         {"4", "EMMA", "", "0", ""}}));
    EXPECT_EQ(lib.settings().counters[1], 3);
}

// Saving a loaded book rewrites it under its code: its editions and authors
// stay with it.
TEST(BookScreen, SavingALoadedBookWithANewTitleKeepsItsEditionsAndAuthors) {
    Library lib;
    three_books(lib);
    auto t = lib.start();
    open_books(*t);
    find_book(*t, "dune", "DUNE");
    t->press(Key::End);
    t->type(" messiah");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, TITLE, ""));
    find_book(*t, "dune m", "DUNE MESSIAH");
    t->press(Key::F2);
    ASSERT_TRUE(t->wait_for(EDITION_TITLE, 6));
    EXPECT_TRUE(field_shows(*t, EDITION, "1"));
    clear_and_close(*t, EDITION_TITLE, EDITION);
    EXPECT_TRUE(t->wait_for("<F2> Edition Screen <F3> Authors Screen", 21));
    EXPECT_TRUE(field_shows(*t, TITLE, "DUNE MESSIAH"));
    leave(*t);
    const Rows books = lib.rows("BOOKHDR");
    ASSERT_EQ(books.size(), 3u);
    EXPECT_EQ(books[0], (std::vector<std::string>{"1", "DUNE MESSIAH", "0-441-17271-7", "1", "First printing"}));
    EXPECT_EQ(lib.rows("BOOKDET").size(), 2u);
    EXPECT_EQ(lib.rows("BOOKAUTH").size(), 4u);
    EXPECT_EQ(lib.settings().counters[0], 3);
}

// Names and titles typed in a UTF-8 terminal are kept as code page 437 bytes,
// shown back and found again.
TEST(BookScreen, AccentedTextIsStoredInCodePage437AndFoundAgain) {
    Library lib;
    auto t = lib.start();
    open_books(*t);
    t->type("cien a\u00f1os de soledad");
    t->press(Key::F10);
    ASSERT_TRUE(t->wait_for(AUTHOR_TITLE, 6));
    t->type("gabriel");
    t->press(Key::Tab);
    t->type("garc\u00eda m\u00e1rquez");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, LAST_NAME, ""));
    t->type("emily");
    t->press(Key::Tab);
    t->type("bront\u00eb");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, LAST_NAME, ""));
    t->type("gabriel");
    t->press(Key::Tab);
    t->type("garc\u00eda m\u00e1rquez");
    t->press(Key::F5);
    ASSERT_TRUE(field_shows(*t, LAST_NAME, "Garc\u00eda M\u00e1rquez"));
    t->press(Key::F9);
    close_screen(*t, AUTHOR_TITLE);
    ASSERT_TRUE(t->wait_for(EDITION_TITLE, 6));
    close_screen(*t, EDITION_TITLE);
    find_book(*t, "cien a\u00f1", "CIEN A\u00f1OS DE SOLEDAD");
    leave(*t);
    EXPECT_EQ(lib.rows("BOOKHDR")[0][1], "CIEN A\xA4OS DE SOLEDAD");
    EXPECT_EQ(lib.rows("BOOKAUTH"), (Rows{{"1", "Bront\x89", "Emily"},
                                          {"1",
                                           "Garc\xA1"
                                           "a M\xA0rquez",
                                           "Gabriel"}}));
}

}  // namespace
