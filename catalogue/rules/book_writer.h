// The writer of a book with its authors and editions, without any screen: the
// book, edition and author screens store through it, and so do the tools
// (the demo library, imports). Rows go to BOOKHDR, BOOKDET and BOOKAUTH by the
// named field positions of tables/catalogue_tables.h; a new book's code comes
// from SETUP's BOOK_CODE counter through the one code hand-out.
//
// Texts are code page 437 bytes without trailing blanks; codes are 0 for
// none. The rules that shape what a user typed (title rule, name rule, price
// form) are applied by the caller before storing: the screens apply them as
// the cursor leaves a field, the tools through prepare_* below.
#pragma once

#include <cstdint>
#include <functional>

#include "catalogue/rules/code_counter.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"

namespace catalogue {

struct BookHeader {
    char title[tables::catalogue_tables::TITLE_SIZE] = {};
    char isbn[tables::catalogue_tables::ISBN_SIZE] = {};
    int32_t category = 0;  // CAT_CODE
    char comment[tables::catalogue_tables::COMMENT_SIZE] = {};
};

struct Edition {
    int32_t edition = 0;
    char copyright[tables::catalogue_tables::COPYRIGHT_SIZE] = {};
    int32_t publisher = 0;                                  // PUB_CODE
    int32_t cover = 0;                                      // COV_CODE
    char price[tables::catalogue_tables::PRICE_SIZE] = {};  // as normalise_price leaves it
    int32_t location = 0;                                   // LOC_CODE
    int32_t copies = 0;
};

struct Author {
    char last[tables::catalogue_tables::NAME_SIZE] = {};
    char first[tables::catalogue_tables::NAME_SIZE] = {};
};

// The handles the writer works through. `bookhdr` is the handle books are
// inserted through (the book screen's title view, or any handle of BOOKHDR);
// `bookhdr_by_code` is one open on BOOKHDR's primary key, through which a
// book is found by its code. BOOKDET and BOOKAUTH are open on their primary
// keys; every handle of a table shares that table's record buffer.
struct BookTables {
    tables::TableHandle bookhdr = -1;
    tables::TableHandle bookhdr_by_code = -1;
    tables::RecordHandle bookhdr_record = -1;
    tables::TableHandle bookdet = -1;
    tables::RecordHandle bookdet_record = -1;
    tables::TableHandle bookauth = -1;
    tables::RecordHandle bookauth_record = -1;
    CodeCounter book_counter;  // SETUP's BOOK_CODE
};

// --- record buffers ------------------------------------------------------------
// put_* write every field of the row into the buffer; get_* read them from it
// (after get_record). Both give the first failing engine code, or 0; a get
// that fails leaves the fields it did not reach as they were.
tables::ErrorCode put_book(tables::RecordHandle record, int32_t code, const BookHeader& book);
tables::ErrorCode get_book(tables::RecordHandle record, int32_t* code, BookHeader* book);
tables::ErrorCode put_edition(tables::RecordHandle record, int32_t book, const Edition& edition);
tables::ErrorCode get_edition(tables::RecordHandle record, int32_t* book, Edition* edition);
tables::ErrorCode put_author(tables::RecordHandle record, int32_t book, const Author& author);
tables::ErrorCode get_author(tables::RecordHandle record, int32_t* book, Author* author);

// The rows of a book's authors or editions: finds the first row whose first
// key field (`field`, a number) holds the book's code with search_key, then
// visits it and each row after it in key order while that field still holds
// the code, with the row read into the buffer. A failing search or move ends
// the walk, as the end of the rows does. The result tells the two apart for
// a caller that must: OK when the walk ended at the end of the book's rows
// (none found, the end of the table, a row of another book), else the error
// that ended it (a row that could not be read, a move that failed).
tables::ErrorCode for_each_match(tables::TableHandle table, tables::RecordHandle record, tables::FieldHandle field,
                                 int32_t code, const std::function<void()>& visit);

// --- the rules, for texts that did not come through the screens ------------------
// The title rule on the title; the name rule on both names; normalise_price on
// the price. Each text is first cut of its trailing blanks.
void prepare_book(BookHeader* book);
void prepare_author(Author* author);
void prepare_edition(Edition* edition);

// --- changes -----------------------------------------------------------------------
// A new book, as one change: the counter raised (read afresh, plus one,
// written back), then the row inserted through `bookhdr`, which is left on
// it. On success *code is the new book's code. When the insertion is refused
// the raised counter stays raised (codes are never reused) and the engine's
// code is returned; when the counter cannot be raised nothing is stored.
tables::ErrorCode add_book(const BookTables& t, const BookHeader& book, int32_t* code);

// Rewrites the book with that code (found through `bookhdr_by_code`, wherever
// the other handles stand); its code is kept. ERR_RECORD_NOT_FOUND when no
// book has the code.
tables::ErrorCode rewrite_book(const BookTables& t, int32_t code, const BookHeader& book);

// Deletes the book with its editions and authors, in that order: editions,
// authors, then the header, as one change. A delete the engine refuses stops
// at once and leaves the whole book as it was (nothing is written); its code
// is returned.
tables::ErrorCode delete_book(const BookTables& t, int32_t code);

// Inserts an edition or an author of the book; the handle is left on the new
// row. ERR_KEY_VIOLATION when the book has that edition number or author.
tables::ErrorCode add_edition(const BookTables& t, int32_t book, const Edition& edition);
tables::ErrorCode add_author(const BookTables& t, int32_t book, const Author& author);

}  // namespace catalogue
