// A catalogue on read-only media (a tmpfs mounted read-only): TKR says so
// at its start, shows its screens, prints every report as it prints it from
// a copy it can write, and refuses every save with its message; install
// says so too and refuses the licensee name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_screens.h"
#include "report_capture.h"
#include "startup_library.h"
#include "support/read_only_mount.h"

namespace {

using harness::Key;
using tk_test::Library;

constexpr const char* READ_ONLY = "The catalogue is read-only";
constexpr const char* UNABLE_TO_SAVE = "Unable to save record, check database";

// The four reports from the Reports Menu, their dates made fixed.
std::vector<std::string> print_reports(harness::Terminal& t, Library& lib) {
    std::vector<std::string> out;
    report_capture::open_reports_menu(t);
    for (const char* key : {"1", "2", "3", "4"}) {
        const std::size_t before = lib.printed().size();
        t.type(key);
        out.push_back(report_capture::with_fixed_date(report_capture::next_report(t, lib, before)));
    }
    t.press(Key::Esc);
    EXPECT_TRUE(t.wait_gone(report_capture::REPORTS_MENU));
    return out;
}

TEST(ReadOnlyCatalogue, TkrSaysSoShowsItsScreensPrintsEveryReportAndRefusesEverySave) {
    Library lib;
    report_capture::small_catalogue(lib);
    std::vector<std::string> writable;
    {
        auto t = lib.start();
        writable = print_reports(*t, lib);
        tk_test::exit_to_dos(*t);
    }
    tk_test::ReadOnlyMount media(lib.directory());
    if (!media.ok()) GTEST_SKIP() << media.reason();

    harness::Options options;
    options.directory = media.path();
    options.env = lib.printer_environment();
    harness::Terminal t(TK_BIN "/TKR", options);
    ASSERT_TRUE(t.wait_for("Press Any Key To Continue"));
    t.type(" ");
    ASSERT_TRUE(t.wait_for(READ_ONLY));
    t.type(" ");
    ASSERT_TRUE(t.wait_for("Main Menu"));

    // A book is found and shown; saving it is refused.
    book_test::open_books(t);
    book_test::find_book(t, "caf", "CAF\u00E9 SOCIETY");
    t.press(Key::PgDn);
    ASSERT_TRUE(book_test::field_shows(t, book_test::TITLE, "GOOD OMENS"));
    EXPECT_TRUE(book_test::field_shows(t, book_test::ISBN, "0-575"));
    t.press(Key::F10);
    book_test::answer(t, UNABLE_TO_SAVE);
    book_test::clear_and_close(t, book_test::BOOK_TITLE, book_test::TITLE);

    // A new category is refused, and none is stored.
    t.type("3");
    ASSERT_TRUE(t.wait_for("\u2524 Lookup Files \u251c"));
    t.type("1");
    ASSERT_TRUE(t.wait_for("Category:"));
    t.type("poetry");
    t.press(Key::F10);
    book_test::answer(t, UNABLE_TO_SAVE);
    t.press(Key::Esc);
    t.press(Key::Esc);
    ASSERT_TRUE(t.wait_gone("Category:"));
    t.press(Key::Esc);
    ASSERT_TRUE(t.wait_gone("\u2524 Lookup Files \u251c"));

    EXPECT_EQ(print_reports(t, lib), writable);
    tk_test::exit_to_dos(t);
    EXPECT_EQ(lib.lookups("CATLKP"), (std::vector<std::pair<std::string, int32_t>>{{"Fantasy", 1}}));
}

TEST(ReadOnlyCatalogue, InstallSaysSoAndRefusesTheLicenseeName) {
    Library lib;
    tk_test::ReadOnlyMount media(lib.directory());
    if (!media.ok()) GTEST_SKIP() << media.reason();
    harness::Options options;
    options.directory = media.path();
    options.args = {"-"};
    harness::Terminal t(TK_BIN "/install", options);
    ASSERT_TRUE(t.wait_for(READ_ONLY));
    t.type(" ");
    ASSERT_TRUE(t.wait_for("1. Install Data Files"));
    t.type("2");
    ASSERT_TRUE(t.wait_for("Licensee Name:"));
    t.press(Key::F9);
    t.type("New Name");
    t.press(Key::Enter);
    ASSERT_TRUE(t.wait_for("Unable to save licensee name, check database"));
    t.type(" ");
    ASSERT_TRUE(t.wait_gone("Licensee Name:"));
    t.type("4");
    ASSERT_TRUE(t.wait_for("Exit TKR"));
    t.type("1");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);
}

}  // namespace
