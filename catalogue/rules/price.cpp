#include "catalogue/rules/price.h"

#include <cstring>
#include <string>

namespace catalogue {

namespace {

constexpr int WHOLE_DIGITS = 6;
constexpr int DECIMALS = 2;

}  // namespace

bool normalise_price(char* text) {
    std::string whole, cents;
    bool point = false;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ') continue;
        if (*p == '.') {
            if (point) return false;
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9') return false;
        (point ? cents : whole) += *p;
    }
    if (whole.size() > WHOLE_DIGITS || cents.size() > DECIMALS) return false;
    if (whole.empty() && cents.empty()) {
        text[0] = '\0';
        return true;
    }
    if (whole.empty()) whole.push_back('0');
    cents.resize(DECIMALS, '0');
    char formed[PRICE_LENGTH + 1];
    std::memset(formed, ' ', WHOLE_DIGITS);
    std::memcpy(formed + WHOLE_DIGITS - whole.size(), whole.data(), whole.size());
    formed[WHOLE_DIGITS] = '.';
    std::memcpy(formed + WHOLE_DIGITS + 1, cents.data(), DECIMALS);
    formed[PRICE_LENGTH] = '\0';
    std::memcpy(text, formed, sizeof formed);
    return true;
}

}  // namespace catalogue
