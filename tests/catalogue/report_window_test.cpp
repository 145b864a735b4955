// The report window in this process, screen by screen as it is drawn while
// the report prints without reading a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "catalogue/report_window.h"
#include "catalogue/reports/books_by_title.h"
#include "in_process.h"
#include "support/distinct_colours.h"

namespace {

using catalogue_test::Picture;
using in_process::InProcess;

// Inside the frame of rows 2 to 14 and columns 11 to 67, row r and column c
// stand at screen row 3 + r and column 12 + c.
constexpr int BAR_ROW = 10, FIRST_CELL = 14, BOX_LEFT = 13, BOX_RIGHT = 65;

int bar_cells(const Picture& s) {
    int cells = 0;
    while (cells < 51 && s.cells[BAR_ROW][FIRST_CELL + cells].ch == 0xB2) ++cells;
    return cells;
}

// Ten books: the bar shows 5 cells when the walk starts, grows by 5 a book,
// is full after the ninth and never passes its 50 cells; the window goes
// when the report has ended and the menu help lines come back.
TEST_F(InProcess, TheReportWindowShowsTheBarFillingAndGoesWhenTheReportEnds) {
    lib.change_settings([](auto& s) {
        std::copy(std::begin(tk_test::DISTINCT_COLOURS), std::end(tk_test::DISTINCT_COLOURS), s.colours);
    });
    lib.add_books(1, 10, 0);
    start();
    display.recording = true;
    EXPECT_EQ(catalogue::print_report(program, catalogue::BOOKS_BY_TITLE), 0);
    display.recording = false;

    std::vector<int> cells;
    const Picture* last_with_bar = nullptr;
    for (const Picture& s : display.changes) {
        if (s.text(9, BOX_LEFT, 1) != "\xDA") continue;
        last_with_bar = &s;
        if (cells.empty() || cells.back() != bar_cells(s)) cells.push_back(bar_cells(s));
    }
    ASSERT_NE(last_with_bar, nullptr);
    EXPECT_EQ(cells, (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50}));

    const Picture& s = *last_with_bar;
    EXPECT_EQ(s.text(2, 30, 18), "\xB5 Books By Title \xC6");
    EXPECT_EQ(s.text(2, 11, 2), "\xC9\xCD");
    EXPECT_EQ(s.text(14, 66, 2), "\xCD\xBC");
    EXPECT_EQ(s.text(5, 13, 34), "Printing list of books by title...");
    EXPECT_EQ(s.text(8, 14, 51), "0                      50%                     100%");
    EXPECT_EQ(s.text(9, BOX_LEFT, 53), "\xDA" + std::string(51, '\xC4') + "\xBF");
    EXPECT_EQ(s.text(10, BOX_LEFT, 53), "\xB3" + std::string(50, '\xB2') + " \xB3");
    EXPECT_EQ(s.text(11, BOX_LEFT, 53), "\xC0" + std::string(51, '\xC4') + "\xD9");
    EXPECT_EQ(BOX_LEFT + 52, BOX_RIGHT);
    for (const auto& [row, col] : {std::pair{2, 11}, {2, 30}, {5, 13}, {8, 14}, {10, FIRST_CELL}, {13, 40}})
        EXPECT_EQ(s.cells[row][col].attribute, tk_test::EDT_FG) << row << ", " << col;

    const Picture& after = display.changes.back();
    EXPECT_FALSE(after.shows("Books By Title"));
    EXPECT_TRUE(after.shows("Use the arrow keys to highlite the desired option"));
}

// A hundred books, two a cell: the bar only grows, and it is full before
// the window goes, however fast the report ran.
TEST_F(InProcess, TheBarOfAReportOfManyRowsIsFullBeforeTheWindowGoes) {
    lib.add_books(1, 100, 0);
    start();
    display.recording = true;
    EXPECT_EQ(catalogue::print_report(program, catalogue::BOOKS_BY_TITLE), 0);
    display.recording = false;
    std::vector<int> cells;
    for (const Picture& s : display.changes)
        if (s.text(9, BOX_LEFT, 1) == "\xDA") cells.push_back(bar_cells(s));
    ASSERT_FALSE(cells.empty());
    EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));
    EXPECT_EQ(cells.back(), 50);
}

// An ending signal while a report runs ends the program at the report's next
// row, not after the report: nothing of the report reaches the printer.
TEST_F(InProcess, AnEndingSignalEndsAReportAtItsNextRow) {
    lib.add_books(1, 10, 0);
    start();
    display.ending = true;
    EXPECT_EXIT(catalogue::print_report(program, catalogue::BOOKS_BY_TITLE), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(lib.printed(), "");
}

}  // namespace
