// The book screen's search window (F4), run in the pseudo-terminal on TKR.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "book_screens.h"
#include "startup_library.h"

namespace {

using namespace book_test;
using harness::Key;
using tk_test::Library;

// The window: rows 3 to 19, columns 1 to 78, with its frame. The query field
// starts at row 4, column 11; the books are listed from row 6 on, with the
// title at column 3, the author at 40 and the location at 59.
constexpr Place QUERY{4, 11, 50};
constexpr int FIRST_LIST_ROW = 6;
constexpr int LIST_ROWS = 13;
constexpr int TITLE_COL = 3, AUTHOR_COL = 40, LOCATION_COL = 59;

constexpr const char* SEARCH_HELP = "Type any words of the book, then <ENTER>; <ENTER> again loads the book";

// Two books of one author, two of another whose name is accented, and one
// with neither author nor edition.
void five_books(Library& lib) {
    lib.add_lookup("CATLKP", "Fantasy", 1);
    lib.add_lookup("PUBLKP", "Allen & Unwin", 1);
    lib.add_lookup("PUBLKP", "Penguin Classics", 2);
    lib.add_lookup("COVLKP", "Cloth", 1);
    lib.add_lookup("COVLKP", "Paperback", 2);
    lib.add_lookup("LOCLKP", "Shelf A", 1);
    lib.add_lookup("LOCLKP", "Shelf B", 2);
    lib.add_lookup("LOCLKP", "Attic Box 3", 3);
    lib.add_book(1, "HOBBIT, THE", 1, "0-261-10221-4", "Map inside the cover");
    lib.add_author(1, "Tolkien", "J. R. R.");
    lib.add_edition(1, 1, 1, 1, 1, "12.50", 1, "1937");
    lib.add_edition(1, 2, 1, 2, 3, "4.99", 2, "1951");
    lib.add_book(2, "LORD OF THE RINGS, THE", 1, "0-261-10320-2");
    lib.add_author(2, "Tolkien", "J. R. R.");
    lib.add_edition(2, 1, 1, 1, 2, "", 1, "1954");
    lib.add_book(3, "JANE EYRE", 0, "978-0-14-365717-0");
    lib.add_author(3, "Bront\x89", "Charlotte");
    lib.add_edition(3, 1, 2, 2, 2, "6.99", 1, "1999");
    lib.add_book(4, "WUTHERING HEIGHTS", 0);
    lib.add_author(4, "Bront\x89", "Emily");
    lib.add_edition(4, 1, 2, 2, 1, "4.99", 1, "1995");
    lib.add_book(5, "DUNE", 0);
    lib.change_settings([](auto& s) { s.counters[0] = 5; });
}

// F4 from the book screen: the window with its help lines.
void open_search(harness::Terminal& t) {
    t.press(Key::F4);
    ASSERT_TRUE(t.wait_for("Search:", QUERY.row, 3));
    ASSERT_TRUE(t.wait_for(SEARCH_HELP, 21));
}

// Empties the query, types the words and searches.
void search_for(harness::Terminal& t, const std::string& words) {
    t.press(Key::Home);
    t.press(Key::Delete, 60);
    t.type(words);
    ASSERT_TRUE(field_shows(t, QUERY, words));
    t.press(Key::Enter);
}

// Esc in the window, then out of the empty book screen and TKR.
void leave(harness::Terminal& t) {
    t.press(Key::Esc);
    ASSERT_TRUE(t.wait_gone("Search:"));
    close_screen(t, BOOK_TITLE);
    tk_test::exit_to_dos(t);
}

struct Listed {
    std::string title, author, location;
    bool operator==(const Listed&) const = default;
};
void PrintTo(const Listed& l, std::ostream* os) { *os << l.title << " | " << l.author << " | " << l.location; }

// The books the window lists now.
std::vector<Listed> list_now(harness::Terminal& t) {
    auto trim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
    std::vector<Listed> rows;
    for (int r = FIRST_LIST_ROW; r < FIRST_LIST_ROW + LIST_ROWS; ++r) {
        Listed row{trim(t.text_at(r, TITLE_COL, 36)), trim(t.text_at(r, AUTHOR_COL, 18)),
                   trim(t.text_at(r, LOCATION_COL, 19))};
        if (row.title.empty()) break;
        rows.push_back(row);
    }
    return rows;
}

// Waits for the window to list `count` books, the first of them these.
::testing::AssertionResult lists(harness::Terminal& t, size_t count, const std::vector<Listed>& first) {
    const std::string books = std::to_string(count) + (count == 1 ? " book" : " books");
    auto shown = [&] {
        const std::vector<Listed> now = list_now(t);
        return t.row_text(QUERY.row).find(books) != std::string::npos && now.size() >= first.size() &&
               std::equal(first.begin(), first.end(), now.begin());
    };
    if (t.wait_until(shown, books)) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failed = ::testing::AssertionFailure();
    for (const Listed& l : list_now(t)) failed << "\n  " << l.title << " | " << l.author << " | " << l.location;
    return failed << "\n" << t.screen_text();
}

TEST(SearchWindow, FindsBooksByAnyWordOfTheirFields) {
    Library lib;
    five_books(lib);
    auto t = lib.start();
    open_books(*t);
    open_search(*t);
    const Listed hobbit{"HOBBIT, THE", "Tolkien, J. R. R.", "Shelf A"};
    const Listed rings{"LORD OF THE RINGS, THE", "Tolkien, J. R. R.", "Shelf B"};
    const Listed eyre{"JANE EYRE", "Bront\u00eb, Charlotte", "Shelf B"};
    const Listed heights{"WUTHERING HEIGHTS", "Bront\u00eb, Emily", "Shelf A"};
    struct Case {
        const char* query;
        std::vector<Listed> found;
    };
    const Case cases[] = {
        {"tolkien", {hobbit, rings}}, {"bronte", {eyre, heights}},
        {"0261102214", {hobbit}},     {"shelf a", {hobbit, rings, heights}},  // Shelf A; or a shelf and Allen or Attic
        {"hobbit 1937", {hobbit}},                                            // two words from two fields
        {"PENGUIN", {eyre, heights}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        search_for(*t, c.query);
        EXPECT_TRUE(lists(*t, c.found.size(), c.found));
        EXPECT_EQ(list_now(*t), c.found);
    }
    // The highlighted book is a bar over the window's width.
    EXPECT_TRUE(t->attributes_are({{"the first book", FIRST_LIST_ROW, 2, 0x0E},
                                   {"its location", FIRST_LIST_ROW, 77, 0x0E},
                                   {"the second book", FIRST_LIST_ROW + 1, 2, 0x2F},
                                   {"the window", 3, 1, 0x2F},
                                   {"the query field", QUERY.row, QUERY.col, 0x3E}}));
    EXPECT_EQ(t->cell(3, 1).cp437, 0xDA);
    EXPECT_EQ(t->cell(19, 78).cp437, 0xD9);

    // Nothing found: the box, then the query as it was and no list.
    search_for(*t, "xyzzy");
    ASSERT_TRUE(t->wait_for("No book matches"));
    t->type(" ");
    ASSERT_TRUE(t->wait_gone("No book matches"));
    EXPECT_TRUE(field_shows(*t, QUERY, "xyzzy"));
    EXPECT_EQ(t->text_at(FIRST_LIST_ROW, TITLE_COL, 11), std::string(11, ' '));
    leave(*t);
}

// Enter on a listed book loads it as Find does: its fields, F2 and F3 for
// its editions and authors, PgDn on to the next title, F10 saving it.
TEST(SearchWindow, EnterLoadsTheChosenBookAsFindDoes) {
    Library lib;
    five_books(lib);
    auto t = lib.start();
    open_books(*t);
    open_search(*t);
    search_for(*t, "tolkien");
    ASSERT_TRUE(lists(*t, 2, {}));
    t->press(Key::Enter);
    ASSERT_TRUE(t->wait_gone("Search:"));
    ASSERT_TRUE(field_shows(*t, TITLE, "HOBBIT, THE"));
    EXPECT_TRUE(field_shows(*t, ISBN, "0-261-10221-4"));
    EXPECT_TRUE(field_shows(*t, CATEGORY, "Fantasy"));
    EXPECT_TRUE(field_shows(*t, COMMENT, "Map inside the cover"));
    EXPECT_TRUE(t->wait_for("<F2> Edition Screen <F3> Authors Screen <F4> Search", 21));

    t->press(Key::F2);
    ASSERT_TRUE(t->wait_for(EDITION_TITLE, 6));
    EXPECT_TRUE(field_shows(*t, EDITION, "1"));
    EXPECT_TRUE(field_shows(*t, COPYRIGHT, "1937"));
    EXPECT_TRUE(field_shows(*t, LOCATION, "Shelf A"));
    t->press(Key::PgDn);
    EXPECT_TRUE(field_shows(*t, COPYRIGHT, "1951"));
    clear_and_close(*t, EDITION_TITLE, EDITION);
    t->press(Key::F3);
    ASSERT_TRUE(t->wait_for(AUTHOR_TITLE, 6));
    EXPECT_TRUE(field_shows(*t, LAST_NAME, "Tolkien"));
    clear_and_close(*t, AUTHOR_TITLE, LAST_NAME);

    // The second book of the same query: the query stays for the next opening.
    open_search(*t);
    EXPECT_TRUE(field_shows(*t, QUERY, "tolkien"));
    t->press(Key::Enter);
    ASSERT_TRUE(lists(*t, 2, {}));
    t->press(Key::Down);
    t->press(Key::Enter);
    ASSERT_TRUE(field_shows(*t, TITLE, "LORD OF THE RINGS, THE"));
    t->press(Key::PgDn);  // the title order goes on from it
    ASSERT_TRUE(field_shows(*t, TITLE, "WUTHERING HEIGHTS"));
    t->press(Key::PgUp);
    ASSERT_TRUE(field_shows(*t, TITLE, "LORD OF THE RINGS, THE"));
    t->press(Key::End);
    t->type(" AND MORE");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, TITLE, ""));
    close_screen(*t, BOOK_TITLE);
    tk_test::exit_to_dos(*t);
    const auto books = lib.rows("BOOKHDR");
    ASSERT_EQ(books.size(), 5u);
    EXPECT_EQ(books[1][1], "LORD OF THE RINGS, THE AND MORE");
}

// A book renamed, given an edition and deleted on the screens is found as it
// now is by the next search.
TEST(SearchWindow, ABookChangedOnTheScreensIsFoundAsItNowIs) {
    Library lib;
    five_books(lib);
    auto t = lib.start();
    open_books(*t);
    open_search(*t);
    search_for(*t, "tolkien");
    ASSERT_TRUE(lists(*t, 2, {}));
    t->press(Key::Enter);
    ASSERT_TRUE(field_shows(*t, TITLE, "HOBBIT, THE"));
    t->press(Key::End);
    t->type(" or there and back again");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, TITLE, ""));

    open_search(*t);
    search_for(*t, "there back");
    ASSERT_TRUE(lists(*t, 1, {{"HOBBIT, THE OR THERE AND BACK AGAIN", "Tolkien, J. R. R.", "Shelf A"}}));
    t->press(Key::Enter);
    ASSERT_TRUE(field_shows(*t, ISBN, "0-261-10221-4"));
    t->press(Key::F2);
    ASSERT_TRUE(t->wait_for(EDITION_TITLE, 6));
    ASSERT_TRUE(field_shows(*t, EDITION, "1"));
    t->press(Key::F9);  // a new edition
    ASSERT_TRUE(field_shows(*t, EDITION, ""));
    t->type("3");
    t->press(Key::Tab);
    t->type("1966");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, EDITION, ""));
    close_screen(*t, EDITION_TITLE);

    open_search(*t);
    search_for(*t, "hobbit 1966");
    ASSERT_TRUE(lists(*t, 1, {{"HOBBIT, THE OR THERE AND BACK AGAIN", "Tolkien, J. R. R.", "Shelf A"}}));
    t->press(Key::Enter);
    ASSERT_TRUE(field_shows(*t, ISBN, "0-261-10221-4"));
    t->press(Key::F6);
    answer(*t, "Delete this Book,", "y");
    ASSERT_TRUE(field_shows(*t, TITLE, ""));

    open_search(*t);
    search_for(*t, "tolkien");
    ASSERT_TRUE(lists(*t, 1, {{"LORD OF THE RINGS, THE", "Tolkien, J. R. R.", "Shelf B"}}));
    leave(*t);
}

// Esc closes the window and gives back the book screen as it was, cell for
// cell as the user sees it (a blank by its background), with the book still
// loaded.
TEST(SearchWindow, EscLeavesTheBookScreenAsItWas) {
    Library lib;
    five_books(lib);
    auto t = lib.start();
    open_books(*t);
    t->press(Key::PgDn);
    ASSERT_TRUE(field_shows(*t, TITLE, "DUNE"));
    auto cells = [&] {
        std::vector<std::pair<char32_t, int>> all;
        for (int r = 0; r < t->rows(); ++r)
            for (int c = 0; c < t->cols(); ++c) {
                const harness::Cell cell = t->cell(r, c);
                all.emplace_back(cell.ch, cell.ch == U' ' ? cell.bg : cell.attribute());
            }
        return all;
    };
    const auto before = cells();
    const std::string text_before = t->screen_text();
    open_search(*t);
    search_for(*t, "bronte");
    ASSERT_TRUE(lists(*t, 2, {}));
    t->press(Key::Down);
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("Search:"));
    ASSERT_TRUE(t->wait_for("<F2> Edition Screen <F3> Authors Screen <F4> Search", 21));
    EXPECT_EQ(t->screen_text(), text_before);
    const auto after = cells();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "row " << i / 80 << ", column " << i % 80;
    t->press(Key::PgDn);  // still from DUNE
    ASSERT_TRUE(field_shows(*t, TITLE, "HOBBIT, THE"));
    t->press(Key::F9);
    close_screen(*t, BOOK_TITLE);
    tk_test::exit_to_dos(*t);
}

// A list longer than the window: the arrows move the bar and the list
// follows it, PgUp and PgDn move it a windowful.
TEST(SearchWindow, TheArrowsAndPagesScrollALongList) {
    Library lib;
    lib.add_books(10, 20, 0);  // BOOK 10 to BOOK 29
    auto t = lib.start();
    open_books(*t);
    open_search(*t);
    search_for(*t, "book");
    ASSERT_TRUE(lists(*t, 20, {{"BOOK 10", "", ""}}));
    EXPECT_EQ(list_now(*t).size(), static_cast<size_t>(LIST_ROWS));
    auto highlighted = [&](int row, const char* title) {
        return t->wait_until(
            [&] {
                return t->text_at(FIRST_LIST_ROW, TITLE_COL, 7) == title &&
                       t->cell(FIRST_LIST_ROW + row, 2).attribute() == 0x0E;
            },
            std::string(title) + " first, the bar on row " + std::to_string(row));
    };
    struct Step {
        Key key;
        int bar_row;
        const char* first_title;
    };
    const Step steps[] = {
        {Key::Down, 1, "BOOK 10"},  {Key::Down, 2, "BOOK 10"},  {Key::PgDn, 8, "BOOK 17"},  // BOOK 25
        {Key::PgDn, 12, "BOOK 17"}, {Key::Down, 12, "BOOK 17"}, {Key::Up, 11, "BOOK 17"},   // BOOK 28
        {Key::PgUp, 5, "BOOK 10"},  {Key::Up, 4, "BOOK 10"},    {Key::PgUp, 0, "BOOK 10"},
    };
    for (const Step& s : steps) {
        t->press(s.key);
        ASSERT_TRUE(highlighted(s.bar_row, s.first_title));
    }
    for (int i = 0; i < 14; ++i) t->press(Key::Down);
    ASSERT_TRUE(highlighted(12, "BOOK 12"));  // BOOK 24
    t->press(Key::Enter);
    ASSERT_TRUE(field_shows(*t, TITLE, "BOOK 24"));
    t->press(Key::F9);
    close_screen(*t, BOOK_TITLE);
    tk_test::exit_to_dos(*t);
}

}  // namespace
