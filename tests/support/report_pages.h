// The fixed parts of a printed report page, for tests that compare reports
// byte for byte: the page header of a fixed date, the rule, the closing line.
#pragma once

#include <cstdio>
#include <string>

namespace tk_test {

// The date and time that report tests print (or put in place of the real
// date line): 4 July 2026, 09:05.
inline constexpr char FIXED_DATE[] = " 07/04/2026 09:05 ";

// The built-in licensee, "Unregistered Collector" (22 characters), centred.
inline const std::string LICENSEE_LINE = std::string(29, ' ') + "Unregistered Collector\n\r";
inline const std::string RULE = std::string(80, '-') + "\n\r";
inline constexpr char CLOSING[] = "\f \n\r";

// The page header of FIXED_DATE with the licensee line above and the heading
// line as given (its blanks included).
inline std::string page_header(int page, const std::string& heading_line) {
    char date[64];
    std::snprintf(date, sizeof date, "%s\t\t\t\t\t\t    PAGE: %4d\n\r\n", FIXED_DATE, page);
    return "\f\n\r" + std::string(date) + LICENSEE_LINE + heading_line + "\n\r" + RULE;
}

// The heading lines of the reports' page headers, centred.
inline const std::string TITLE_PAGE = std::string(33, ' ') + "Books by Title";
inline const std::string BY_CATEGORY_PAGE = std::string(28, ' ') + "List of books by Category";
inline const std::string BY_AUTHOR_PAGE = std::string(29, ' ') + "List of books by Author";
inline const std::string CATEGORY_PAGE = std::string(25, ' ') + "Library Investment by Category";
inline const std::string LOCATION_PAGE = std::string(25, ' ') + "Library Investment by Location";
inline const std::string DASHES = "\t------------------------------     ----------     ----------\n\r";
inline const std::string CATEGORY_HEADINGS =
    "\n\r\t           CATEGORY                BOOK COUNT     INVESTMENT\n\r" + DASHES + "\n\r";
inline const std::string LOCATION_HEADINGS =
    "\n\r\t            LOCATION               BOOK COUNT     INVESTMENT\n\r" + DASHES + "\n\r";

// The lines of the Library Investment report. The description fills columns
// 1 to 25 (category) or 1 to 30 (location) after the tab; the copies end in
// column 42, the amount in column 60.
inline std::string padded(const std::string& text, std::size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}
inline std::string right(const std::string& text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}
inline std::string category_line(const std::string& description, const char* copies, const char* amount) {
    const std::string category = padded(description, 25);
    return "\t" + category + std::string(13, ' ') + right(copies, 4) + std::string(11, ' ') + right(amount, 7) + "\n\r";
}
inline std::string location_line(const std::string& description, const char* copies, const char* amount) {
    const std::string location = padded(description, 30);
    return "\t" + location + std::string(8, ' ') + right(copies, 4) + std::string(11, ' ') + right(amount, 7) + "\n\r";
}
// A section's closing lines after its last group line: the rule, the totals
// and a blank line.
inline std::string totals(const char* copies, const char* amount) {
    return "\t==============================     ==========     ==========\n\r\t" + std::string(38, ' ') +
           right(copies, 4) + std::string(11, ' ') + right(amount, 7) + "\n\r\n\r";
}

}  // namespace tk_test
