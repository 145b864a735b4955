// The edition screen, run in the pseudo-terminal on TKR.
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

// One book, DUNE (code 7), with the lookups its editions use.
void one_book(Library& lib) {
    lib.add_book(7, "DUNE", 0);
    lib.add_lookup("PUBLKP", "Chilton Books", 1);
    lib.add_lookup("COVLKP", "Hardback", 1);
    lib.add_lookup("LOCLKP", "Study", 1);
    lib.change_settings([](auto& s) {
        s.counters[0] = 7;
        s.counters[2] = s.counters[3] = s.counters[4] = 1;
    });
}

// From the main menu to the edition screen of DUNE.
void open_editions(harness::Terminal& t) {
    open_books(t);
    find_book(t, "dune", "DUNE");
    t.press(Key::F2);
    ASSERT_TRUE(t.wait_for(EDITION_TITLE, 6));
    ASSERT_TRUE(t.wait_for("Press <ESC> when done with this screen", 21));
}

// Back to the main menu and out of TKR.
void leave(harness::Terminal& t) {
    if (shown(t, EDITION).find_first_not_of(' ') != std::string::npos) {
        t.press(Key::Esc);
        ASSERT_TRUE(field_shows(t, EDITION, ""));
    }
    close_screen(t, EDITION_TITLE);
    ASSERT_TRUE(t.wait_for("<F2> Edition Screen <F3> Authors Screen", 21));
    t.press(Key::F9);
    close_screen(t, BOOK_TITLE);
    tk_test::exit_to_dos(t);
}

TEST(EditionScreen, EditionsOneTwoAndFivePageInNumberOrderAndFindByNumber) {
    Library lib;
    one_book(lib);
    for (int edition : {5, 1, 2}) lib.add_edition(7, edition, 1, 1, 1, "    12.50", edition, "1965");
    lib.add_edition(8, 3, 0, 0, 0);  // another book's edition 3
    auto t = lib.start();
    open_editions(*t);
    ASSERT_TRUE(field_shows(*t, EDITION, "1"));
    EXPECT_TRUE(field_shows(*t, PUBLISHER, "Chilton Books"));
    EXPECT_TRUE(field_shows(*t, COVER, "Hardback"));
    EXPECT_TRUE(field_shows(*t, PRICE, "    12.50"));
    EXPECT_TRUE(field_shows(*t, LOCATION, "Study"));
    EXPECT_TRUE(field_shows(*t, COPYRIGHT, "1965"));
    EXPECT_TRUE(t->attributes_are({{"edition field", EDITION.row, EDITION.col, 0x3E}, {"window", 7, 4, 0x1E}}));

    for (const char* edition : {"2", "5"}) {
        t->press(Key::PgDn);
        ASSERT_TRUE(field_shows(*t, EDITION, edition));
    }
    EXPECT_TRUE(field_shows(*t, COPIES, "5"));
    t->press(Key::PgDn);
    answer(*t, "Last Record!!!");
    EXPECT_TRUE(field_shows(*t, EDITION, "5"));
    for (const char* edition : {"2", "1"}) {
        t->press(Key::PgUp);
        ASSERT_TRUE(field_shows(*t, EDITION, edition));
    }
    t->press(Key::PgUp);
    answer(*t, "First Record!!!");
    EXPECT_TRUE(field_shows(*t, EDITION, "1"));
    t->press(Key::PgDn);  // from the edition still loaded
    ASSERT_TRUE(field_shows(*t, EDITION, "2"));

    t->press(Key::F9);
    ASSERT_TRUE(field_shows(*t, EDITION, ""));
    t->type("5");
    t->press(Key::F5);
    ASSERT_TRUE(field_shows(*t, COPIES, "5"));
    t->press(Key::F9);
    t->type("3");
    t->press(Key::F5);
    answer(*t, "Unable to find a matching book!!");
    EXPECT_TRUE(field_shows(*t, EDITION, ""));
    EXPECT_TRUE(field_shows(*t, PUBLISHER, ""));
    t->press(Key::PgUp);  // nothing loaded: the first edition
    ASSERT_TRUE(field_shows(*t, EDITION, "1"));
    leave(*t);
}

// PgUp looks below the number typed in the Edition field (nothing below 1),
// PgDn goes on from the loaded edition whatever the field says, and a book
// without editions answers both keys.
TEST(EditionScreen, PgUpStartsFromTheTypedNumberAndPgDnFromTheLoadedEdition) {
    Library lib;
    one_book(lib);
    lib.add_book(8, "EMMA", 0);
    for (int edition : {1, 2, 5}) lib.add_edition(7, edition, 1, 1, 1, "", edition);
    auto t = lib.start();
    open_editions(*t);
    t->press(Key::PgDn, 2);
    ASSERT_TRUE(field_shows(*t, COPIES, "5"));
    t->type("4");  // over the 5: editions 3, then 2 are tried
    t->press(Key::PgUp);
    ASSERT_TRUE(field_shows(*t, COPIES, "2"));
    EXPECT_TRUE(field_shows(*t, EDITION, "2"));
    t->type("1");
    t->press(Key::PgDn);  // the edition after 2, not after 1
    ASSERT_TRUE(field_shows(*t, COPIES, "5"));
    t->press(Key::Delete);
    t->press(Key::PgUp);
    answer(*t, "First Record!!!");
    EXPECT_TRUE(field_shows(*t, EDITION, ""));
    EXPECT_TRUE(field_shows(*t, COPIES, "5"));
    t->press(Key::PgDn);  // still from edition 5
    answer(*t, "Last Record!!!");
    close_screen(*t, EDITION_TITLE);

    t->press(Key::F9);
    find_book(*t, "emma", "EMMA");
    t->press(Key::F2);
    ASSERT_TRUE(t->wait_for(EDITION_TITLE, 6));
    EXPECT_TRUE(field_shows(*t, EDITION, ""));
    t->press(Key::PgUp);
    answer(*t, "First Record!!!");
    t->press(Key::PgDn);
    answer(*t, "Last Record!!!");
    leave(*t);
}

// The paging keys never leave the book: from DUNE's last edition PgDn
// answers "Last Record!!!", and Delete then takes that edition, not EMMA's
// first, which follows it in the table; from EMMA's lowest edition, 3, PgUp
// answers "First Record!!!" instead of showing DUNE's last.
TEST(EditionScreen, PagingStopsAtTheBooksOwnEditionsAndDeleteTakesTheLoadedOne) {
    Library lib;
    one_book(lib);
    lib.add_book(8, "EMMA", 0);
    for (int edition : {1, 2}) lib.add_edition(7, edition, 1, 1, 1, "", edition);
    for (int edition : {3, 4}) lib.add_edition(8, edition, 1, 1, 1, "", 10 + edition);
    auto t = lib.start();
    open_editions(*t);
    t->press(Key::PgDn);
    ASSERT_TRUE(field_shows(*t, EDITION, "2"));
    t->press(Key::PgDn);
    answer(*t, "Last Record!!!");
    EXPECT_TRUE(field_shows(*t, EDITION, "2"));
    t->press(Key::F6);
    answer(*t, "Delete this Edition,", "y");
    ASSERT_TRUE(field_shows(*t, EDITION, ""));
    close_screen(*t, EDITION_TITLE);

    t->press(Key::F9);
    find_book(*t, "emma", "EMMA");
    t->press(Key::F2);
    ASSERT_TRUE(t->wait_for(EDITION_TITLE, 6));
    ASSERT_TRUE(field_shows(*t, EDITION, "3"));
    t->press(Key::PgUp);
    answer(*t, "First Record!!!");
    EXPECT_TRUE(field_shows(*t, EDITION, "3"));
    EXPECT_TRUE(field_shows(*t, COPIES, "13"));
    t->press(Key::PgDn);  // from edition 3, still loaded
    ASSERT_TRUE(field_shows(*t, EDITION, "4"));
    leave(*t);
    EXPECT_EQ(lib.rows("BOOKDET"), (Rows{{"7", "1", "", "1", "1", "", "1", "1"},
                                         {"8", "3", "", "1", "1", "", "1", "13"},
                                         {"8", "4", "", "1", "1", "", "1", "14"}}));
}

// A new edition: empty lookups store 0 and come back as "Lookup not on file";
// the price is read as money; a 25-character cover type is kept whole in its
// 15 shown positions; a number the book has is refused.
TEST(EditionScreen, SavingANewEditionKeepsWhatWasMeant) {
    Library lib;
    one_book(lib);
    auto t = lib.start();
    open_editions(*t);
    ASSERT_TRUE(field_shows(*t, EDITION, ""));
    t->type("3");
    t->press(Key::Tab);
    t->type("1990");
    t->press(Key::Tab, 3);
    t->type("12.5");
    t->press(Key::Tab);
    ASSERT_TRUE(field_shows(*t, PRICE, "    12.50"));
    t->type("2");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, EDITION, ""));

    t->type("3");
    t->press(Key::F5);
    ASSERT_TRUE(field_shows(*t, COPIES, "2"));
    EXPECT_TRUE(field_shows(*t, PUBLISHER, "Lookup not on file"));
    EXPECT_TRUE(field_shows(*t, COVER, "Lookup not on f"));
    EXPECT_TRUE(field_shows(*t, LOCATION, "Lookup not on file"));

    // A new cover type of 25 characters: typed past the shown width it
    // scrolls; added whole; shown from its start once the cursor has left.
    t->press(Key::F9);
    t->type("4");
    t->press(Key::Tab, 3);
    t->type("quarter leather slip");
    ASSERT_TRUE(field_shows(*t, COVER, "r leather slip "));  // the cursor at its 21st position
    t->type("cased");                                        // the full field moves on: first the question
    answer(*t, "Quarter Leather Slipcased be added to the lookup", "y");
    ASSERT_TRUE(field_shows(*t, COVER, "Quarter Leather"));
    EXPECT_EQ(t->cursor_row(), PRICE.row);
    t->type("1234");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, EDITION, ""));
    t->type("4");
    t->press(Key::F5);
    ASSERT_TRUE(field_shows(*t, COVER, "Quarter Leather"));
    EXPECT_TRUE(field_shows(*t, PRICE, "  1234.00"));

    // Edition 3 again is a key violation; the screen stays as it was.
    t->press(Key::F9);
    t->type("3");
    t->press(Key::F10);
    answer(*t, "Unable to save record, check database");
    EXPECT_TRUE(field_shows(*t, EDITION, "3"));
    t->press(Key::F9);
    t->press(Key::F10);
    answer(*t, "Invalid edition, unable to save!!");
    leave(*t);
    EXPECT_EQ(lib.rows("BOOKDET"), (Rows{{"7", "3", "1990", "0", "0", "    12.50", "0", "2"},
                                         {"7", "4", "", "0", "2", "  1234.00", "0", "0"}}));
    EXPECT_EQ(lib.rows("COVLKP"), (Rows{{"Hardback", "1"}, {"Quarter Leather Slipcased", "2"}}));
    EXPECT_EQ(lib.settings().counters[3], 2);
}

// A publisher that PUBLKP lacks is offered when F10 leaves the field: N keeps
// the cursor there and saves nothing; Esc with a number clears, a second Esc
// returns to the book, and Esc on an empty number returns at once.
TEST(EditionScreen, ANewPublisherIsOfferedAndEscClearsThenReturns) {
    Library lib;
    one_book(lib);
    auto t = lib.start();
    open_editions(*t);
    t->type("1");
    t->press(Key::Tab, 2);
    t->type("ace books");
    t->press(Key::F10);
    answer(*t, "could not be found.", "n");
    EXPECT_EQ(t->cursor_row(), PUBLISHER.row);
    EXPECT_TRUE(field_shows(*t, PUBLISHER, "Ace Books"));
    EXPECT_EQ(lib.rows("BOOKDET"), Rows{});
    t->press(Key::Esc);
    ASSERT_TRUE(field_shows(*t, EDITION, ""));
    EXPECT_TRUE(field_shows(*t, PUBLISHER, ""));
    t->press(Key::Tab);
    t->type("1965");
    close_screen(*t, EDITION_TITLE);
    EXPECT_TRUE(field_shows(*t, TITLE, "DUNE"));
    t->press(Key::F2);
    ASSERT_TRUE(t->wait_for(EDITION_TITLE, 6));
    EXPECT_TRUE(field_shows(*t, COPYRIGHT, ""));
    t->press(Key::F6);
    answer(*t, "Delete this Edition,", "y");
    answer(*t, "Must have an edition on screen to delete!!");
    leave(*t);
    EXPECT_EQ(lib.rows("BOOKDET"), Rows{});
    EXPECT_EQ(lib.rows("PUBLKP"), (Rows{{"Chilton Books", "1"}}));
}

// A loaded edition renumbered on screen is moved to its new number; deleting
// removes the loaded edition.
TEST(EditionScreen, ALoadedEditionIsRenumberedOrDeleted) {
    Library lib;
    one_book(lib);
    lib.add_edition(7, 1, 1, 1, 1, "     5.95", 1);
    lib.add_edition(7, 2, 1, 1, 1, "     6.95", 1);
    auto t = lib.start();
    open_editions(*t);
    ASSERT_TRUE(field_shows(*t, EDITION, "1"));
    t->press(Key::Backspace);
    t->press(Key::Delete);
    t->type("9");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, EDITION, ""));
    t->press(Key::PgDn);
    ASSERT_TRUE(field_shows(*t, EDITION, "2"));
    t->press(Key::F6);
    answer(*t, "Delete this Edition,", "n");
    t->press(Key::F6);
    answer(*t, "Delete this Edition,", "y");
    ASSERT_TRUE(field_shows(*t, EDITION, ""));
    t->press(Key::PgDn);
    ASSERT_TRUE(field_shows(*t, EDITION, "9"));
    leave(*t);
    EXPECT_EQ(lib.rows("BOOKDET"), (Rows{{"7", "9", "", "1", "1", "     5.95", "1", "1"}}));
}

}  // namespace
