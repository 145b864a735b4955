#include "catalogue/reports/report.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "tables/catalogue_tables.h"

namespace catalogue {

ReportStop stop_for(const char* message, std::string label, tables::ErrorCode code) {
    return {message, std::move(label), code, tables::error_detail()};
}

void LookupMemo::describe(const LookupHandles& l, int32_t code, char* text, int text_size) {
    auto [it, added] = known_.try_emplace({l.table, code});
    Found& f = it->second;
    if (added) {
        char found[256] = "";
        int32_t as_found = code;
        f.ok = lookup_description(l.table, l.record, l.desc_field, &as_found, found, sizeof found) == tables::OK;
        f.text = found;
    }
    const std::string& shown =
        f.ok && f.text.size() < static_cast<std::size_t>(text_size) ? f.text : std::string(LOOKUP_NOT_ON_FILE);
    if (text_size <= 0) return;
    const std::size_t length = std::min(shown.size(), static_cast<std::size_t>(text_size - 1));
    std::memcpy(text, shown.data(), length);
    text[length] = '\0';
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
