// Books by Category: each category description as a heading, then the title
// and ISBN of each of its books in title order, from CATTEMP.
#pragma once

#include "catalogue/reports/report.h"

namespace catalogue {

ReportStop print_books_by_category(const ReportContext& context);

inline constexpr ReportDefinition BOOKS_BY_CATEGORY{"Books By Category", "Books by Category", print_books_by_category};

}  // namespace catalogue
