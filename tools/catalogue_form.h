// The catalogue as one CSV row per edition, the form a spreadsheet user wants
// and the form `export --catalogue` writes and `import` reads: the book's
// fields, its authors in one column, the edition's fields, and the lookup
// codes resolved to their descriptions. A book without editions is one row
// with the edition columns empty.
#pragma once

#include <string>
#include <vector>

namespace tool {

enum CatalogueColumn : int {
    COL_TITLE,
    COL_ISBN,
    COL_CATEGORY,
    COL_COMMENT,
    COL_AUTHORS,
    COL_EDITION,
    COL_COPYRIGHT,
    COL_PUBLISHER,
    COL_COVER,
    COL_PRICE,
    COL_COPIES,
    COL_LOCATION,
    COLUMN_COUNT
};

// The header line's names, in column order.
extern const char* const CATALOGUE_COLUMNS[COLUMN_COUNT];

struct AuthorName {
    std::string last, first;
};

// The Authors column: "Last, First; Last, First" (a name without a first
// name is just "Last"); a backslash keeps a ';', ',' or '\' inside a name.
std::string join_authors(const std::vector<AuthorName>& authors);
// The reverse; false when a backslash ends the text.
bool split_authors(const std::string& column, std::vector<AuthorName>* authors);

}  // namespace tool
