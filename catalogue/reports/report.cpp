#include "catalogue/reports/report.h"

#include <cstring>
#include <ctime>

namespace catalogue {

ReportTime local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min};
}

BookRow read_book(const BookTables& b, TableHandle table) {
    BookRow row;
    tables::get_record(table, b.bookhdr_record);
    tables::get_alpha(b.bookhdr_record, b.bookhdr.TITLE, sizeof row.title, row.title);
    tables::get_alpha(b.bookhdr_record, b.bookhdr.ISBN, sizeof row.isbn, row.isbn);
    tables::get_alpha(b.bookhdr_record, b.bookhdr.COMMENT, sizeof row.comment, row.comment);
    tables::get_long(b.bookhdr_record, b.bookhdr.BOOK_CODE, &row.code);
    tables::get_long(b.bookhdr_record, b.bookhdr.CAT_CODE, &row.category);
    return row;
}

void for_each_match(TableHandle table, RecordHandle record, FieldHandle field, int32_t code,
                    const std::function<void()>& visit) {
    tables::put_long(record, field, code);
    for (tables::ErrorCode found = tables::search_key(table, record, 1, tables::SEARCH_FIRST);
         found == tables::OK; found = tables::next_record(table)) {
        int32_t row_code = 0;
        if (tables::get_record(table, record) != tables::OK ||
            tables::get_long(record, field, &row_code) != tables::OK || row_code != code)
            return;
        visit();
    }
}

void start_progress(ReportProgress& progress, TableHandle table) {
    long rows = 0;
    if (tables::record_count(table, &rows) != tables::OK) rows = 0;
    progress.start(rows);
}

void trim_trailing_blanks(char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
}

}  // namespace catalogue
