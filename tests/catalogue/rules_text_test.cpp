#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/rules/text_rules.h"

namespace {

struct CapitaliseCase {
    const char* in;
    bool every_character;
    const char* out;
};

// The text in quotes, its bytes outside printable ASCII (code page 437
// letters) as \xNN, so that test names stay readable text.
void PrintTo(const CapitaliseCase& c, std::ostream* os) {
    static const char HEX[] = "0123456789ABCDEF";
    *os << '"';
    for (const char* p = c.in; *p; ++p) {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b >= 0x20 && b < 0x7F) *os << *p;
        else *os << "\\x" << HEX[b >> 4] << HEX[b & 15];
    }
    *os << '"' << (c.every_character ? " (every character)" : "");
}

class CapitaliseWords : public testing::TestWithParam<CapitaliseCase> {};

TEST_P(CapitaliseWords, GivesTheExpectedText) {
    const CapitaliseCase& c = GetParam();
    // Capitals follow the terminator: a scan that runs past the end of the
    // text would lower-case them.
    char buffer[64];
    std::memset(buffer, 'X', sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    std::strcpy(buffer, c.in);
    catalogue::capitalise_words(buffer, c.every_character);
    EXPECT_EQ(std::string(buffer), c.out);
    EXPECT_EQ(std::string(buffer + std::strlen(c.in) + 1), std::string(62 - std::strlen(c.in), 'X'))
        << "changed bytes past the terminator";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CapitaliseWords,
    testing::Values(CapitaliseCase{"the lord of the rings", false, "The Lord Of The Rings"},
                    CapitaliseCase{"MARY-ANNE o'neil", false, "Mary-Anne O'neil"},
                    CapitaliseCase{"JEAN-PAUL", false, "Jean-Paul"}, CapitaliseCase{"ab-", false, "Ab-"},
                    CapitaliseCase{"ab ", false, "Ab "}, CapitaliseCase{"-", false, "-"}, CapitaliseCase{"", false, ""},
                    CapitaliseCase{"a  b", false, "A  B"}, CapitaliseCase{"ab - cd", false, "Ab - Cd"},
                    CapitaliseCase{"science fiction", false, "Science Fiction"},
                    CapitaliseCase{"1st ed. 2ND", false, "1st Ed. 2nd"},
                    // bytes of code page 437 beyond ASCII keep their case
                    CapitaliseCase{"\x81"
                                   "ber \x9A",
                                   false,
                                   "\x81"
                                   "ber \x9A"},
                    CapitaliseCase{"the hobbit-ii", true, "THE HOBBIT-II"}, CapitaliseCase{"x", true, "X"}));

struct TitleCase {
    std::string in;
    std::string out;
};

TEST(TitleRule, UpperCasesAndMovesALeadingThe) {
    const TitleCase cases[] = {
        {"the hobbit", "HOBBIT, THE"},
        {"Dune", "DUNE"},
        {"theory of everything", "THEORY OF EVERYTHING"},
        {"THE", "THE"},
        {"", ""},
        // in a title buffer of 51 bytes, 49 characters grow to 50 and still fit;
        // 50 would need 51 and stay as typed
        {"the " + std::string(45, 'a'), std::string(45, 'A') + ", THE"},
        {"the " + std::string(46, 'a'), "THE " + std::string(46, 'A')},
    };
    for (const TitleCase& c : cases) {
        char title[64] = {};
        std::strcpy(title, c.in.c_str());
        catalogue::apply_title_rule(title, 51);
        EXPECT_EQ(std::string(title), c.out) << "from " << c.in;
    }
}

}  // namespace
