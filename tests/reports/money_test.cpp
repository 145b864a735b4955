// The investment report's money: prices read from text, rounded products,
// amounts printed as "%7.2f" would print them.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/reports/money.h"

namespace {

using catalogue::Cents;
using catalogue::edition_investment;
using catalogue::format_amount;
using catalogue::read_price;

long long cents(const char* price, int32_t copies) {
    return static_cast<long long>(edition_investment(read_price(price), copies));
}

TEST(Money, APriceIsDigitsWithAtMostOnePointAfterLeadingBlanks) {
    struct Case {
        const char* text;
        long long cents_of_one;
    } cases[] = {
        {"12.50", 1250},
        {"  12.50", 1250},
        {"12.5", 1250},
        {"12", 1200},
        {".5", 50},
        {"5.", 500},
        {"12.50abc", 1250},
        {"1,234.50", 100},
        {"1.2.3", 120},
        {"1e3", 100},
        {"$12.50", 0},
        {"-3.00", 0},
        {"+3.00", 0},
        {"", 0},
        {".", 0},
        {"abc", 0},
        {"\t12", 0},
        {"0.125", 13},
        {"999999999", 99999999900},
    };
    for (const Case& c : cases) EXPECT_EQ(cents(c.text, 1), c.cents_of_one) << '"' << c.text << '"';
}

// Price times copies is rounded once, to the cent, half away from zero.
TEST(Money, ThePriceTimesTheCopiesIsRoundedHalfAwayFromZero) {
    EXPECT_EQ(cents("12.50", 3), 3750);
    EXPECT_EQ(cents("0.125", 2), 25);
    EXPECT_EQ(cents("0.125", 1), 13);
    EXPECT_EQ(cents("0.125", -1), -13);
    EXPECT_EQ(cents("0.124", 1), 12);
    EXPECT_EQ(cents("0.005", 1), 1);
    EXPECT_EQ(cents("12.50", 0), 0);
    EXPECT_EQ(cents("99999.99", 2147483647), 21474834322516353LL);
}

TEST(Money, AmountsPrintAsSevenTwoF) {
    struct Case {
        Cents amount;
        const char* text;
    } cases[] = {
        {0, "   0.00"},          {5, "   0.05"},
        {3750, "  37.50"},       {-1250, " -12.50"},
        {-5, "  -0.05"},         {9999999, "99999.99"},
        {12345670, "123456.70"}, {static_cast<Cents>(21474834322516353LL) * 1000, "214748343225163530.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_amount(c.amount), c.text);
}

}  // namespace
