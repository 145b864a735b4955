// TKR's four reports, run from the Reports Menu in the pseudo-terminal and
// captured byte for byte through the printer mapping (TOMEKEEPER_LPT1 names a
// regular file, which the raw setting gives the writers' bytes exactly).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "catalogue/reports/text_form.h"
#include "report_capture.h"
#include "startup_library.h"
#include "support/report_pages.h"

namespace {

using harness::Key;
using tk_test::CLOSING;
using tk_test::Library;
using tk_test::page_header;
using tk_test::RULE;
using namespace report_capture;

// The four reports of small_catalogue()'s catalogue, with the fixed date.
struct ExpectedReport {
    const char* key;   // in the Reports Menu
    const char* name;  // for tkr-tool report
    std::string expected;
};
std::vector<ExpectedReport> expected_reports() {
    return {
        {"1", "title",
         page_header(1, tk_test::TITLE_PAGE) + "TITLE: CAF\x82 SOCIETY\n\r\n\r            ISBN: 1\n\r\n\r" + RULE +
             "TITLE: GOOD OMENS\n\r\n\r            ISBN: 0-575\n\r\n\r"
             "       AUTHOR(S): Neil Gaiman\n\r"
             "                  Terry Pratchett\n\r\n\r"
             "         EDITION: 1st Edition, Copyright , Hardback\n\r"
             "                  Published By Gollancz\n\r\n\r" +
             RULE + CLOSING},
        {"2", "investment",
         page_header(1, tk_test::CATEGORY_PAGE) + tk_test::CATEGORY_HEADINGS +
             tk_test::category_line("Fantasy", "2", "29.98") + tk_test::totals("2", "29.98") +
             page_header(1, tk_test::LOCATION_PAGE) + tk_test::LOCATION_HEADINGS +
             tk_test::location_line("Study", "2", "29.98") + tk_test::totals("2", "29.98") + CLOSING},
        {"3", "category",
         page_header(1, tk_test::BY_CATEGORY_PAGE) +
             "\n\rFantasy\n\r\n\r"
             "     CAF\x82 SOCIETY\n\r            ISBN: 1\n\r"
             "     GOOD OMENS\n\r            ISBN: 0-575\n\r" +
             CLOSING},
        {"4", "author",
         page_header(1, tk_test::BY_AUTHOR_PAGE) +
             "\n\rGaiman, Neil\n\r\n\r     GOOD OMENS\n\r       ISBN: 0-575\n\r"
             "\n\rPratchett, Terry\n\r\n\r     GOOD OMENS\n\r       ISBN: 0-575\n\r" +
             CLOSING},
    };
}

TEST(Reports, EachReportItemPrintsItsReportThroughThePrinter) {
    Library lib;
    small_catalogue(lib);
    auto t = lib.start();
    open_reports_menu(*t);
    for (const ExpectedReport& c : expected_reports()) {
        SCOPED_TRACE(c.key);
        const std::size_t before = lib.printed().size();
        t->type(c.key);
        EXPECT_EQ(with_fixed_date(next_report(*t, lib, before)), c.expected);
    }
    leave(*t);
    // The temporary tables are gone.
    for (const char* table : {"CATTEMP.DB", "LOCTEMP.DB", "AUTHTEMP.DB"})
        EXPECT_FALSE(std::filesystem::exists(lib.path(table))) << table;
}

// tkr-tool prints the same reports, byte for byte, without a screen: raw
// when asked, and by default in the text form that TKR sends a regular file.
TEST(Reports, TheToolPrintsWhatTheMenuPrints) {
    Library lib;
    small_catalogue(lib);
    for (const ExpectedReport& c : expected_reports()) {
        SCOPED_TRACE(c.name);
        const std::string out = lib.path(std::string(c.name) + ".txt");
        const std::string report = TK_BIN "/tkr-tool -C " + lib.directory() + " report " + c.name + " -o " + out;
        ASSERT_EQ(std::system(("TOMEKEEPER_PRINTER_OUTPUT=raw " + report).c_str()), 0);
        EXPECT_EQ(with_fixed_date(tk_test::read_file(out)), c.expected);
        ASSERT_EQ(std::system(("env -u TOMEKEEPER_PRINTER_OUTPUT " + report).c_str()), 0);
        EXPECT_EQ(with_fixed_text_date(tk_test::read_file(out)), catalogue::text_form(c.expected));
    }
}

// The window shows what the report does while it runs.
TEST(Reports, TheReportWindowShowsItsProgressMessages) {
    Library lib;
    small_catalogue(lib);
    auto t = lib.start();
    open_reports_menu(*t);
    t->watch_row(5);
    const std::size_t before = lib.printed().size();
    t->type("2");
    next_report(*t, lib, before);
    const char* expected[] = {"Compiling data for report (Category)...", "Compiling data for report (Location)...",
                              "Printing library investment report (Category)...",
                              "Printing library investment report (Location)..."};
    std::size_t seen = 0;
    for (const std::string& row : t->row_history())
        if (seen < std::size(expected) && row.find(expected[seen]) != std::string::npos) ++seen;
    EXPECT_EQ(seen, std::size(expected));
    leave(*t);
}

// A destination that cannot take the report says so in a message box once the
// report has ended; the Reports Menu then goes on.
TEST(Reports, AReportThatCannotReachItsDestinationSaysSoAfterIt) {
    Library lib;
    auto t = lib.start({{"TOMEKEEPER_LPT1", "|cat > /dev/null; exit 3"}});
    open_reports_menu(*t);
    t->type("1");
    ASSERT_TRUE(t->wait_for("command failed, exit status 3"));
    EXPECT_FALSE(t->contains("Books By Title"));
    t->type(" ");
    ASSERT_TRUE(t->wait_gone("command failed, exit status 3"));
    ASSERT_TRUE(t->wait_for("Use the arrow keys to highlite the desired option", MESSAGE_ROW_0));
    leave(*t);
}

// A temporary table whose files cannot be written (the process may write no
// file beyond 16 blocks) stops the report while it fills CATTEMP: the
// message box first, then the fatal error printed after the terminal is
// given back, after the line naming the file the engine could not write.
// Nothing has been printed.
TEST(Reports, AnEngineFailureWhileFillingATemporaryTableEndsTheProgram) {
    Library lib;
    lib.add_books(1, 600, 0);
    auto t = lib.start({}, true, "trap '' XFSZ; ulimit -f 16;");
    open_reports_menu(*t);
    t->type("3");
    ASSERT_TRUE(t->wait_for("Unable to save record, check database"));
    EXPECT_TRUE(t->contains("Books By Category"));
    t->type(" ");
    ASSERT_TRUE(t->wait_exit());
    EXPECT_EQ(t->exit_code(), 1);
    const std::string printed = t->printed_after_restore();
    const size_t fatal = printed.find("\n\nCATTEMP: ");
    EXPECT_NE(fatal, std::string::npos) << printed;
    EXPECT_LT(printed.find("CATTEMP.DB: "), fatal) << printed;
    EXPECT_EQ(lib.printed(), "");
}

}  // namespace
