#include "catalogue/reports/text_form.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string report;  // as the writers format it
    std::string text;    // its text form
};

const Case CASES[] = {
    {"one page", "\f\n\rHEAD\n\r\n\rbody\n\r\f \n\r", "\nHEAD\n\nbody\n"},
    {"two pages", "\f\n\rPAGE 1\n\rA\n\r\f\n\rPAGE 2\n\rB\n\r\f \n\r", "\nPAGE 1\nA\n\f\nPAGE 2\nB\n"},
    {"the header's line feed without a carriage return", "\f\n\rPAGE:    1\n\r\n\f \n\r", "\nPAGE:    1\n\n"},
    {"nothing but the closing line", "\f \n\r", ""},
    {"code page 437 as UTF-8, tabs kept", "\f\n\r\tCAF\x82 \xB3\xB0\n\r\f \n\r", "\n\tCAF\u00E9 \u2502\u2591\n"},
    {"a carriage return not after a line feed stays", "a\rb\n\r", "a\rb\n"},
    {"a closing line with text keeps it", "A\n\r\fEND\n\r", "A\n\fEND\n"},
    {"two form feed lines in a row: an empty page", "\f\n\rA\n\r\f\n\r\f\n\rB\n\r\f \n\r", "\nA\n\f\n\f\nB\n"},
};

TEST(TextForm, EachReportHasItsTextForm) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(catalogue::text_form(c.report), c.text);
    }
}

// The printer hands the form its bytes as the report writes them, a line or
// a piece at a time: any split gives the same text.
TEST(TextForm, AReportGivenInPiecesHasTheSameTextForm) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        for (std::size_t cut = 0; cut <= c.report.size(); ++cut) {
            SCOPED_TRACE(cut);
            catalogue::TextForm form;
            std::string out;
            form.add(std::string_view(c.report).substr(0, cut), out);
            form.add(std::string_view(c.report).substr(cut), out);
            form.finish(out);
            EXPECT_EQ(out, c.text);
        }
    }
}

}  // namespace
