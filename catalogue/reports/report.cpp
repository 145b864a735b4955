#include "catalogue/reports/report.h"

#include <ctime>

#include "tables/catalogue_tables.h"

namespace catalogue {

ReportStop stop_for(const char* message, std::string label, tables::ErrorCode code) {
    return {message, std::move(label), code, tables::error_detail()};
}

ReportTime local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min};
}

tables::ErrorCode open_report_tables(ReportTables* t, std::string* failed) {
    namespace ct = tables::catalogue_tables;
    BookTables& b = t->books;
    struct Open {
        const char* name;
        TableHandle* table;
        int index_field;
        RecordHandle* record;  // nullptr: the record buffer of another handle
    } opens[] = {
        {"BOOKHDR", &b.bookhdr_by_code, 0, &b.bookhdr_record},
        {"BOOKHDR", &b.bookhdr, ct::BOOKHDR_TITLE, nullptr},
        {"BOOKDET", &b.bookdet, 0, &b.bookdet_record},
        {"BOOKAUTH", &b.bookauth, 0, &b.bookauth_record},
        {"CATLKP", &t->CATLKP.table, ct::LOOKUP_CODE_FIELD, &t->CATLKP.record},
        {"PUBLKP", &t->PUBLKP.table, ct::LOOKUP_CODE_FIELD, &t->PUBLKP.record},
        {"COVLKP", &t->COVLKP.table, ct::LOOKUP_CODE_FIELD, &t->COVLKP.record},
        {"LOCLKP", &t->LOCLKP.table, ct::LOOKUP_CODE_FIELD, &t->LOCLKP.record},
    };
    for (const Open& o : opens) {
        tables::ErrorCode e = tables::open_table(o.name, o.table, o.index_field, 0);
        if (e == tables::OK && o.record) e = tables::open_record_buffer(*o.table, o.record);
        if (e != tables::OK) {
            *failed = o.name;
            return e;
        }
    }
    return tables::OK;
}

void read_book(const BookTables& b, TableHandle table, int32_t* code, BookHeader* book) {
    tables::unexamined(tables::get_record(table, b.bookhdr_record));
    tables::unexamined(get_book(b.bookhdr_record, code, book));
}

void start_progress(ReportProgress& progress, TableHandle table) {
    long rows = 0;
    if (tables::record_count(table, &rows) != tables::OK) rows = 0;
    progress.start(rows);
}

}  // namespace catalogue
