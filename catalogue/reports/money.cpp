#include "catalogue/reports/money.h"

#include <algorithm>

namespace catalogue {

namespace {

// Digits read at the most, so that the number fits: COV_PRICE holds 9
// characters, far fewer.
constexpr int MAX_PRICE_DIGITS = 18;

Cents power_of_ten(int exponent) {
    Cents p = 1;
    for (int i = 0; i < exponent; ++i) p *= 10;
    return p;
}

}  // namespace

Price read_price(const char* text) {
    Price price;
    const char* p = text;
    while (*p == ' ') ++p;
    bool point = false;
    int digits = 0;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (digits == MAX_PRICE_DIGITS) break;
            price.digits = price.digits * 10 + (*p - '0');
            ++digits;
            if (point) ++price.decimals;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    return price;
}

Cents edition_investment(const Price& price, int32_t copies) {
    const Cents product = static_cast<Cents>(price.digits) * copies;
    if (price.decimals <= 2) return product * power_of_ten(2 - price.decimals);
    const Cents divisor = power_of_ten(price.decimals - 2);
    const Cents magnitude = product < 0 ? -product : product;
    Cents cents = magnitude / divisor;
    if (2 * (magnitude % divisor) >= divisor) ++cents;
    return product < 0 ? -cents : cents;
}

std::string format_amount(Cents amount) {
    const bool negative = amount < 0;
    Cents magnitude = negative ? -amount : amount;
    std::string digits;
    // Two decimals, then the whole part (at least one digit).
    for (int i = 0; i < 3 || magnitude > 0; ++i) {
        if (i == 2) digits += '.';
        digits += static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    }
    if (negative) digits += '-';
    std::reverse(digits.begin(), digits.end());
    if (digits.size() < 7) digits.insert(0, 7 - digits.size(), ' ');
    return digits;
}

}  // namespace catalogue
