#include "report_fixture.h"

#include <cstdio>

#include "catalogue/reports/report_sink.h"
#include "catalogue/rules/book_writer.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace report_test {

namespace ct = tables::catalogue_tables;

namespace {

void check(tables::ErrorCode e, const std::string& what) {
    ASSERT_EQ(e, tables::OK) << what << ": " << tables::error_text(e);
}

}  // namespace

void ReportTest::SetUp() {
    check(tables::init_engine_at(dir_.path()), "init_engine_at");
    tables::installation::SettingsTable settings;
    tables::installation::Settings values;
    check(tables::installation::prepare_settings_table(&settings, &values), "SETUP");
    const auto installed = tables::installation::install_data_files([](int) {});
    check(installed.code, installed.label);

    std::string failed;
    check(catalogue::open_report_tables(&tables, &failed), failed);
}

void ReportTest::TearDown() { tables::unexamined(tables::exit_engine()); }  // the test may have stopped it

void ReportTest::insert(tables::TableHandle table, tables::RecordHandle record) {
    check(tables::insert_record(table, record), "insert_record");
}

void ReportTest::lookup(const catalogue::LookupHandles& table, const char* description, int32_t code) {
    EXPECT_EQ(tables::put_alpha(table.record, table.desc_field, description), tables::OK);
    EXPECT_EQ(tables::put_long(table.record, ct::LOOKUP_CODE_FIELD, code), tables::OK);
    insert(table.table, table.record);
}

namespace {

template <std::size_t N>
void copy(char (&to)[N], const char* from) {
    std::snprintf(to, N, "%s", from);
}

}  // namespace

void ReportTest::book(int32_t code, const char* title, const char* isbn, int32_t category, const char* comment) {
    catalogue::BookHeader b;
    copy(b.title, title);
    copy(b.isbn, isbn);
    b.category = category;
    copy(b.comment, comment);
    check(catalogue::put_book(tables.books.bookhdr_record, code, b), "put_book");
    insert(tables.books.bookhdr_by_code, tables.books.bookhdr_record);
}

void ReportTest::author(int32_t book, const char* last, const char* first) {
    catalogue::Author a;
    copy(a.last, last);
    copy(a.first, first);
    check(catalogue::put_author(tables.books.bookauth_record, book, a), "put_author");
    insert(tables.books.bookauth, tables.books.bookauth_record);
}

void ReportTest::edition(int32_t book, const Edition& e) {
    catalogue::Edition row;
    row.edition = e.edition;
    copy(row.copyright, e.copyright);
    row.publisher = e.publisher;
    row.cover = e.cover;
    copy(row.price, e.price);
    row.location = e.location;
    row.copies = e.copies;
    check(catalogue::put_edition(tables.books.bookdet_record, book, row), "put_edition");
    insert(tables.books.bookdet, tables.books.bookdet_record);
}

std::string ReportTest::run(const catalogue::ReportDefinition& report, catalogue::ReportStop* stop) {
    catalogue::StringSink sink;
    const catalogue::ReportStop result =
        report.print({tables, "Unregistered Collector", sink, progress, [] { return FIXED_TIME; }});
    if (stop) *stop = result;
    else EXPECT_FALSE(result) << result.label << ": " << tables::error_text(result.code);
    return sink.text;
}

}  // namespace report_test
