// The demo library: real books out of copyright, with their authors and the
// editions a collector might own, a few names accented.
#pragma once

#include <cstddef>

namespace tool {

struct DemoEdition {
    int edition;  // 0 ends the list
    const char* copyright;
    const char* publisher;
    const char* cover;
    const char* price;
    int copies;
    const char* location;
};

struct DemoBook {
    const char* title;
    const char* isbn;
    const char* category;
    const char* comment;
    const char* authors[3][2];  // last, first; an empty last name ends the list
    DemoEdition editions[3];
};

extern const DemoBook DEMO_BOOKS[];
extern const std::size_t DEMO_BOOK_COUNT;

}  // namespace tool
