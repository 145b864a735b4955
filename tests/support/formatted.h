// printf into a std::string, for the tests' numbered names and tags
// ("G12", "r3 n1"). Writing them as "G" + std::to_string(12) draws a false
// -Wrestrict warning from the compiler's optimiser in Release builds.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace tk_test {

[[gnu::format(printf, 1, 2)]] inline std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char small[64];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < static_cast<int>(sizeof small)) return n < 0 ? std::string() : std::string(small, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<size_t>(n));
    return text;
}

}  // namespace tk_test
