// Books by Author: each author's name as a heading (last name, a comma, first
// name), then the title and ISBN of each of the author's books in title
// order, from AUTHTEMP. A book with several authors is listed under each.
#pragma once

#include "catalogue/reports/report.h"

namespace catalogue {

ReportStop print_books_by_author(const ReportContext& context);

inline constexpr ReportDefinition BOOKS_BY_AUTHOR{"Books By Author", "Books by Author", print_books_by_author};

}  // namespace catalogue
