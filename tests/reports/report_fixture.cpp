#include "report_fixture.h"

#include "catalogue/reports/report_sink.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace report_test {

namespace ct = tables::catalogue_tables;

namespace {

void check(tables::ErrorCode e, const std::string& what) {
    ASSERT_EQ(e, tables::OK) << what << ": " << tables::error_text(e);
}

void open_with_record(const char* name, tables::TableHandle* table, tables::RecordHandle* record) {
    check(tables::open_table(name, table, 0, 0), name);
    check(tables::open_record_buffer(*table, record), name);
}

tables::FieldHandle field(tables::TableHandle table, const char* name) {
    tables::FieldHandle f = 0;
    check(tables::field_handle(table, name, &f), name);
    return f;
}

}  // namespace

void ReportTest::SetUp() {
    check(tables::init_engine_at(dir_.path()), "init_engine_at");
    tables::installation::SettingsTable settings;
    tables::installation::Settings values;
    check(tables::installation::prepare_settings_table(&settings, &values), "SETUP");
    const auto installed = tables::installation::install_data_files([](int) {});
    check(installed.code, installed.label);

    catalogue::ReportTables& t = tables;
    open_with_record("BOOKHDR", &t.BOOKHDR, &t.bookhdr_record);
    t.bookhdr = {field(t.BOOKHDR, "BOOK_CODE"), field(t.BOOKHDR, "TITLE"), field(t.BOOKHDR, "ISBN"),
                 field(t.BOOKHDR, "CAT_CODE"), field(t.BOOKHDR, "COMMENT")};
    check(tables::open_table("BOOKHDR", &t.BOOKHDR_TITLE, t.bookhdr.TITLE, 0), "BOOKHDR by title");
    open_with_record("BOOKDET", &t.BOOKDET, &t.bookdet_record);
    t.bookdet = {field(t.BOOKDET, "BOOKCODE"),  field(t.BOOKDET, "EDITION"),  field(t.BOOKDET, "COPYRIGHT"),
                 field(t.BOOKDET, "PUB_CODE"),  field(t.BOOKDET, "COV_CODE"), field(t.BOOKDET, "COV_PRICE"),
                 field(t.BOOKDET, "LOC_CODE"),  field(t.BOOKDET, "NUM_COPYS")};
    open_with_record("BOOKAUTH", &t.BOOKAUTH, &t.bookauth_record);
    t.bookauth = {field(t.BOOKAUTH, "BOOK_CODE"), field(t.BOOKAUTH, "AUTH_LAST"),
                  field(t.BOOKAUTH, "AUTH_FRST")};
    for (auto [name, lookup] : {std::pair{"CATLKP", &t.CATLKP}, {"PUBLKP", &t.PUBLKP}, {"COVLKP", &t.COVLKP},
                                {"LOCLKP", &t.LOCLKP}}) {
        check(tables::open_table(name, &lookup->table, ct::LOOKUP_CODE_FIELD, 0), name);
        check(tables::open_record_buffer(lookup->table, &lookup->record), name);
    }
}

void ReportTest::TearDown() { tables::exit_engine(); }

void ReportTest::insert(tables::TableHandle table, tables::RecordHandle record) {
    check(tables::insert_record(table, record), "insert_record");
}

void ReportTest::lookup(const catalogue::LookupHandles& table, const char* description, int32_t code) {
    tables::put_alpha(table.record, table.desc_field, description);
    tables::put_long(table.record, ct::LOOKUP_CODE_FIELD, code);
    insert(table.table, table.record);
}

void ReportTest::book(int32_t code, const char* title, const char* isbn, int32_t category,
                      const char* comment) {
    const catalogue::BookHdrFields& f = tables.bookhdr;
    const tables::RecordHandle r = tables.bookhdr_record;
    tables::put_long(r, f.BOOK_CODE, code);
    tables::put_alpha(r, f.TITLE, title);
    tables::put_alpha(r, f.ISBN, isbn);
    tables::put_long(r, f.CAT_CODE, category);
    tables::put_alpha(r, f.COMMENT, comment);
    insert(tables.BOOKHDR, r);
}

void ReportTest::author(int32_t book, const char* last, const char* first) {
    const catalogue::BookAuthFields& f = tables.bookauth;
    const tables::RecordHandle r = tables.bookauth_record;
    tables::put_long(r, f.BOOK_CODE, book);
    tables::put_alpha(r, f.AUTH_LAST, last);
    tables::put_alpha(r, f.AUTH_FRST, first);
    insert(tables.BOOKAUTH, r);
}

void ReportTest::edition(int32_t book, const Edition& e) {
    const catalogue::BookDetFields& f = tables.bookdet;
    const tables::RecordHandle r = tables.bookdet_record;
    tables::put_long(r, f.BOOKCODE, book);
    tables::put_long(r, f.EDITION, e.edition);
    tables::put_alpha(r, f.COPYRIGHT, e.copyright);
    tables::put_long(r, f.PUB_CODE, e.publisher);
    tables::put_long(r, f.COV_CODE, e.cover);
    tables::put_alpha(r, f.COV_PRICE, e.price);
    tables::put_long(r, f.LOC_CODE, e.location);
    tables::put_long(r, f.NUM_COPYS, e.copies);
    insert(tables.BOOKDET, r);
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
