// Names for the cases of parameterised tests, made from the words that
// describe them: "a .PX that disagrees with its table" becomes
// APXThatDisagreesWithItsTable.
#pragma once

#include <cctype>
#include <string>

namespace tk_test {

inline std::string case_name(const char* words) {
    std::string name;
    bool up = true;
    for (const char* c = words; *c; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
            up = true;
            continue;
        }
        name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        up = false;
    }
    return name;
}

}  // namespace tk_test
