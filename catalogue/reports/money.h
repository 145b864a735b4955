// The money of the investment report, in whole cents, exact at any size: a
// cover price is text (COV_PRICE), read as a decimal number; price times
// copies is rounded to the cent once, and the sums are sums of cents.
#pragma once

#include <cstdint>
#include <string>

namespace catalogue {

using Cents = __int128;

// A cover price as written: `digits` / 10^`decimals`.
struct Price {
    int64_t digits = 0;
    int decimals = 0;
};

// Leading blanks are skipped; then digits with at most one point make the
// number, and anything else (a sign, an exponent, a second point, a letter)
// ends it. A text that does not start with a digit or a point is 0; so is a
// lone point. "12.50" is 12.50, ".5" 0.50, "$12.50" and "-3" are 0.
Price read_price(const char* text);

// The price times the copies, rounded to the cent, half away from zero.
Cents edition_investment(const Price& price, int32_t copies);

// As printf's "%7.2f" prints the amount: right-aligned in at least 7
// characters, two decimals, a minus sign when below zero.
std::string format_amount(Cents amount);

}  // namespace catalogue
