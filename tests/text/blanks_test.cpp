#include "text/blanks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// What the entry screens do to a field when it is read, and the book writer
// and the reports to a text before they store or print it: a field of
// blanks alone, one among them, becomes empty (a comment of one blank
// prints no COMMENT line), and a full field is cut within its size.
TEST(CutTrailingBlanks, LeavesNoBlankAtTheEndAndAFieldOfBlanksEmpty) {
    struct Case {
        const char* text;
        int size;
        const char* cut;
    };
    for (const Case& c : {Case{" ", 2, ""}, Case{"     ", 6, ""}, Case{"ab  ", 5, "ab"}, Case{" a b ", 6, " a b"},
                          Case{"abcd  ", 4, "abc"}, Case{"abcdef", 4, "abc"}, Case{"ab ", 3, "ab"}, Case{"", 1, ""}}) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        char buffer[16];
        std::strcpy(buffer, c.text);
        text::cut_trailing_blanks(buffer, c.size);
        EXPECT_STREQ(buffer, c.cut);
    }
    char unterminated[3] = {'a', ' ', ' '};  // a full field without its terminator
    text::cut_trailing_blanks(unterminated, 3);
    EXPECT_STREQ(unterminated, "a");
    char blanked[4] = {' ', ' ', ' ', 'x'};  // blanked by a screen without a terminator
    text::cut_trailing_blanks(blanked, 4);
    EXPECT_STREQ(blanked, "");
}

}  // namespace
