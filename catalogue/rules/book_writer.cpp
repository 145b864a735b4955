#include "catalogue/rules/book_writer.h"

#include "catalogue/rules/one_change.h"
#include "catalogue/rules/price.h"
#include "catalogue/rules/text_rules.h"
#include "text/blanks.h"

namespace catalogue {

namespace {

namespace ct = tables::catalogue_tables;
using tables::ErrorCode;
using tables::OK;

// Deletes, one after another, the rows of the table whose field `field` (the
// first of its primary key) equals code. A refused delete stops the loop.
ErrorCode delete_rows(tables::TableHandle table, tables::RecordHandle record, tables::FieldHandle field, int32_t code) {
    ErrorCode error = tables::put_long(record, field, code);
    while (error == OK) {
        if (tables::search_field(table, record, field, tables::SEARCH_FIRST) != OK) return OK;
        error = tables::delete_record(table);
    }
    return error;
}

}  // namespace

ErrorCode put_book(tables::RecordHandle r, int32_t code, const BookHeader& b) {
    return in_turn([&] { return tables::put_long(r, ct::BOOKHDR_BOOK_CODE, code); },
                   [&] { return tables::put_alpha(r, ct::BOOKHDR_TITLE, b.title); },
                   [&] { return tables::put_alpha(r, ct::BOOKHDR_ISBN, b.isbn); },
                   [&] { return tables::put_long(r, ct::BOOKHDR_CAT_CODE, b.category); },
                   [&] { return tables::put_alpha(r, ct::BOOKHDR_COMMENT, b.comment); });
}

ErrorCode get_book(tables::RecordHandle r, int32_t* code, BookHeader* b) {
    return in_turn([&] { return tables::get_alpha(r, ct::BOOKHDR_TITLE, sizeof b->title, b->title); },
                   [&] { return tables::get_alpha(r, ct::BOOKHDR_ISBN, sizeof b->isbn, b->isbn); },
                   [&] { return tables::get_long(r, ct::BOOKHDR_CAT_CODE, &b->category); },
                   [&] { return tables::get_alpha(r, ct::BOOKHDR_COMMENT, sizeof b->comment, b->comment); },
                   [&] { return tables::get_long(r, ct::BOOKHDR_BOOK_CODE, code); });
}

ErrorCode put_edition(tables::RecordHandle r, int32_t book, const Edition& e) {
    return in_turn([&] { return tables::put_long(r, ct::BOOKDET_BOOKCODE, book); },
                   [&] { return tables::put_long(r, ct::BOOKDET_EDITION, e.edition); },
                   [&] { return tables::put_alpha(r, ct::BOOKDET_COPYRIGHT, e.copyright); },
                   [&] { return tables::put_long(r, ct::BOOKDET_PUB_CODE, e.publisher); },
                   [&] { return tables::put_long(r, ct::BOOKDET_COV_CODE, e.cover); },
                   [&] { return tables::put_long(r, ct::BOOKDET_LOC_CODE, e.location); },
                   [&] { return tables::put_alpha(r, ct::BOOKDET_COV_PRICE, e.price); },
                   [&] { return tables::put_long(r, ct::BOOKDET_NUM_COPYS, e.copies); });
}

ErrorCode get_edition(tables::RecordHandle r, int32_t* book, Edition* e) {
    return in_turn([&] { return tables::get_long(r, ct::BOOKDET_EDITION, &e->edition); },
                   [&] { return tables::get_alpha(r, ct::BOOKDET_COPYRIGHT, sizeof e->copyright, e->copyright); },
                   [&] { return tables::get_long(r, ct::BOOKDET_PUB_CODE, &e->publisher); },
                   [&] { return tables::get_long(r, ct::BOOKDET_COV_CODE, &e->cover); },
                   [&] { return tables::get_long(r, ct::BOOKDET_LOC_CODE, &e->location); },
                   [&] { return tables::get_alpha(r, ct::BOOKDET_COV_PRICE, sizeof e->price, e->price); },
                   [&] { return tables::get_long(r, ct::BOOKDET_NUM_COPYS, &e->copies); },
                   [&] { return tables::get_long(r, ct::BOOKDET_BOOKCODE, book); });
}

ErrorCode put_author(tables::RecordHandle r, int32_t book, const Author& a) {
    return in_turn([&] { return tables::put_long(r, ct::BOOKAUTH_BOOK_CODE, book); },
                   [&] { return tables::put_alpha(r, ct::BOOKAUTH_AUTH_LAST, a.last); },
                   [&] { return tables::put_alpha(r, ct::BOOKAUTH_AUTH_FRST, a.first); });
}

ErrorCode get_author(tables::RecordHandle r, int32_t* book, Author* a) {
    return in_turn([&] { return tables::get_alpha(r, ct::BOOKAUTH_AUTH_LAST, sizeof a->last, a->last); },
                   [&] { return tables::get_alpha(r, ct::BOOKAUTH_AUTH_FRST, sizeof a->first, a->first); },
                   [&] { return tables::get_long(r, ct::BOOKAUTH_BOOK_CODE, book); });
}

ErrorCode for_each_match(tables::TableHandle table, tables::RecordHandle record, tables::FieldHandle field,
                         int32_t code, const std::function<void()>& visit) {
    if (ErrorCode e = tables::put_long(record, field, code)) return e;
    ErrorCode found = tables::search_key(table, record, 1, tables::SEARCH_FIRST);
    for (; found == OK; found = tables::next_record(table)) {
        int32_t row_code = 0;
        if (ErrorCode e = tables::get_record(table, record)) return e;
        if (ErrorCode e = tables::get_long(record, field, &row_code)) return e;
        if (row_code != code) return OK;
        visit();
    }
    return found == tables::ERR_RECORD_NOT_FOUND || found == tables::ERR_END_OF_TABLE ? OK : found;
}

void prepare_book(BookHeader* b) {
    text::cut_trailing_blanks(b->title, sizeof b->title);
    apply_title_rule(b->title, sizeof b->title);
    text::cut_trailing_blanks(b->isbn, sizeof b->isbn);
    text::cut_trailing_blanks(b->comment, sizeof b->comment);
}

void prepare_author(Author* a) {
    text::cut_trailing_blanks(a->last, sizeof a->last);
    text::cut_trailing_blanks(a->first, sizeof a->first);
    apply_name_rule(a->last);
    apply_name_rule(a->first);
}

void prepare_edition(Edition* e) {
    text::cut_trailing_blanks(e->copyright, sizeof e->copyright);
    normalise_price(e->price);
}

ErrorCode add_book(const BookTables& t, const BookHeader& book, int32_t* code) {
    return store_with_new_code(
        t.book_counter,
        [&](int32_t next) {
            const ErrorCode error = put_book(t.bookhdr_record, next, book);
            return error != OK ? error : tables::insert_record(t.bookhdr, t.bookhdr_record);
        },
        code);
}

ErrorCode rewrite_book(const BookTables& t, int32_t code, const BookHeader& book) {
    return in_turn([&] { return tables::put_long(t.bookhdr_record, ct::BOOKHDR_BOOK_CODE, code); },
                   [&] { return tables::search_key(t.bookhdr_by_code, t.bookhdr_record, 1, tables::SEARCH_FIRST); },
                   [&] { return put_book(t.bookhdr_record, code, book); },
                   [&] { return tables::update_record(t.bookhdr_by_code, t.bookhdr_record); });
}

ErrorCode delete_book(const BookTables& t, int32_t code) {
    return all_or_nothing([&] {
        return in_turn([&] { return delete_rows(t.bookdet, t.bookdet_record, ct::BOOKDET_BOOKCODE, code); },
                       [&] { return delete_rows(t.bookauth, t.bookauth_record, ct::BOOKAUTH_BOOK_CODE, code); },
                       [&] { return tables::put_long(t.bookhdr_record, ct::BOOKHDR_BOOK_CODE, code); },
                       [&] { return tables::search_key(t.bookhdr_by_code, t.bookhdr_record, 1, tables::SEARCH_FIRST); },
                       [&] { return tables::delete_record(t.bookhdr_by_code); });
    });
}

ErrorCode add_edition(const BookTables& t, int32_t book, const Edition& edition) {
    ErrorCode error = put_edition(t.bookdet_record, book, edition);
    return error == OK ? tables::insert_record(t.bookdet, t.bookdet_record) : error;
}

ErrorCode add_author(const BookTables& t, int32_t book, const Author& author) {
    ErrorCode error = put_author(t.bookauth_record, book, author);
    return error == OK ? tables::insert_record(t.bookauth, t.bookauth_record) : error;
}

}  // namespace catalogue
