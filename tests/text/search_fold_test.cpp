/*
 * Checks the folding that lets a search match different spellings: accents drop, capitals become
 * small, and a text gives one result whether it came as code page 437 or as UTF-8. The first test
 * feeds each pair to both functions and expects a single string; the second covers text outside
 * that code page, and malformed bytes.
 */
#include "text/search_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using text::fold_cp437;
using text::fold_utf8;

TEST(SearchFold, AccentsAndCaseFoldAlikeInCodePage437AndUtf8) {
    struct Case {
        const char* cp437;
        const char* utf8;
        const char* folded;
    };
    // A literal is split where the letter after a hex escape is itself a hex digit, since "\xE1e"
    // would be read as one escape. In the last row each of the six symbols becomes one blank.
    const Case cases[] = {
        {"Bront\x89", "Bront\u00eb", "bronte"},
        {"\x82\x8A\x88\x89\x90", "\u00e9\u00e8\u00ea\u00eb\u00c9", "eeeee"},
        {"Stra\xE1"
         "e",
         "Stra\u00dfe", "strasse"},
        {"\x91gir \x92", "\u00e6gir \u00c6", "aegir ae"},
        {"Espa\xA4"
         "a \xA5",
         "Espa\u00f1a \u00d1", "espana n"},
        {"Garc\xA1"
         "a M\xA0rquez",
         "Garc\u00eda M\u00e1rquez", "garcia marquez"},
        {"\x80\x87\x9A\x81\x8E\x84\x8F\x86\x98", "\u00c7\u00e7\u00dc\u00fc\u00c4\u00e4\u00c5\u00e5\u00ff", "ccuuaaaay"},
        {"TOLKIEN 1937", "TOLKIEN 1937", "tolkien 1937"},
        {"0-261-10221-4", "0-261-10221-4", "0-261-10221-4"},
        {"D'URBERVILLES", "D\u2019Urbervilles", "d'urbervilles"},
        {"\xE2\xE4\xEA", "\u0393\u03a3\u03a9", "\u03b3\u03c3\u03c9"},  // Greek capitals
        {"\xE6", "\u00b5", "\u03bc"},                                  // micro sign
        {"\xC9\xCD\xBB\xB0\x9C\xAB", "\u2554\u2550\u2557\u2591\u00a3\u00bd", "      "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fold_cp437(c.cp437), c.folded) << c.utf8;
        EXPECT_EQ(fold_utf8(c.utf8), c.folded) << c.utf8;
    }
}

TEST(SearchFold, Utf8BeyondCodePage437) {
    EXPECT_EQ(fold_utf8("Bronte\u0308"), "bronte");  // a decomposed diaeresis
    EXPECT_EQ(fold_utf8("\u0141\u00f3d\u017a \u0152uvre \u00d8"), "lodz oeuvre o");
    EXPECT_EQ(fold_utf8("\u041c\u0438\u0440"), "\u041c\u0438\u0440");  // another script stays
    // One blank for each bad byte, the lead byte cut off at the end included.
    EXPECT_EQ(fold_utf8("a\xFF"
                        "b\xC3"),
              "a b ");  // bytes that are no UTF-8
    EXPECT_EQ(fold_utf8("tab\there"), "tab here");
}

}  // namespace
