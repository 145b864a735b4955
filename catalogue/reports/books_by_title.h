// Books by Title (Long): every book in title order with its ISBN, its
// authors, its editions and its comment. It walks BOOKHDR in title order and
// finds each book's authors and editions by its code; no temporary table.
#pragma once

#include <cstdint>

#include "catalogue/reports/report.h"

namespace catalogue {

ReportStop print_books_by_title(const ReportContext& context);

inline constexpr ReportDefinition BOOKS_BY_TITLE{"Books By Title", "Books by Title", print_books_by_title};

// The two letters after an edition number: "st", "nd", "rd" for a last digit
// 1, 2, 3, else "th"; numbers of 20 or less (zero and below included) are
// taken whole, so 11, 12, 13 are "th", while 111 is "st" and 112 "nd".
const char* ordinal_suffix(int32_t number);

}  // namespace catalogue
