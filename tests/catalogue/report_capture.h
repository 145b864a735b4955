// Reports of TKR captured in the end-to-end tests: the Reports Menu, each
// report as the printer file takes it, with its date made fixed, and a small
// catalogue to print.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>

#include "harness/terminal.h"
#include "startup_library.h"
#include "support/report_pages.h"

namespace report_capture {

inline constexpr int MESSAGE_ROW_0 = 21;
inline constexpr const char* REPORTS_MENU = "\u2524 Reports Menu \u251c";

inline void open_reports_menu(harness::Terminal& t) {
    t.type("2");
    ASSERT_TRUE(t.wait_for(REPORTS_MENU));
}

// Back to the main menu, then "Exit to DOS".
inline void leave(harness::Terminal& t) {
    t.press(harness::Key::Esc);
    ASSERT_TRUE(t.wait_gone(REPORTS_MENU));
    tk_test::exit_to_dos(t);
}

// The report printed since `before` bytes, once its closing line is there
// and the Reports Menu has its help lines back.
inline std::string next_report(harness::Terminal& t, tk_test::Library& lib, std::size_t before) {
    EXPECT_TRUE(t.wait_until(
        [&] {
            const std::string printed = lib.printed();
            return printed.size() > before && printed.ends_with(tk_test::CLOSING);
        },
        "the report's closing line"));
    EXPECT_TRUE(t.wait_for("Use the arrow keys to highlite the desired option", MESSAGE_ROW_0));
    EXPECT_TRUE(t.contains(REPORTS_MENU));
    return lib.printed().substr(before);
}

// Every page header of one report carries the same date and time, a real one;
// it is replaced by the tests' fixed date for the comparison.
inline std::string with_fixed_date(const std::string& report) {
    static const std::regex date_line(
        "\f\n\r (0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01])/(20[0-9]{2}) ([01][0-9]|2[0-3]):([0-5][0-9]) \t");
    std::string fixed;
    std::string first;
    std::size_t from = 0;
    for (auto it = std::sregex_iterator(report.begin(), report.end(), date_line); it != std::sregex_iterator(); ++it) {
        if (first.empty()) first = it->str();
        EXPECT_EQ(it->str(), first);
        fixed += report.substr(from, it->position() - from) + "\f\n\r" + tk_test::FIXED_DATE + "\t";
        from = it->position() + it->length();
    }
    return fixed + report.substr(from);
}

// The same for a report in its text form, whose pages begin with a line feed.
inline std::string with_fixed_text_date(const std::string& report) {
    static const std::regex date_line(
        "\n (0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01])/(20[0-9]{2}) ([01][0-9]|2[0-3]):([0-5][0-9]) \t");
    return std::regex_replace(report, date_line, std::string("\n") + tk_test::FIXED_DATE + "\t");
}

// A small catalogue: a book with two authors and an edition, and a book with
// an accented title (code page 437 0x82, e acute) and nothing else.
inline void small_catalogue(tk_test::Library& lib) {
    lib.add_lookup("CATLKP", "Fantasy", 1);
    lib.add_lookup("PUBLKP", "Gollancz", 1);
    lib.add_lookup("COVLKP", "Hardback", 1);
    lib.add_lookup("LOCLKP", "Study", 1);
    lib.add_book(1, "GOOD OMENS", 1, "0-575");
    lib.add_author(1, "Pratchett", "Terry");
    lib.add_author(1, "Gaiman", "Neil");
    lib.add_edition(1, 1, 1, 1, 1, "14.99", 2);
    lib.add_book(2, "CAF\x82 SOCIETY", 1, "1");
}

}  // namespace report_capture
