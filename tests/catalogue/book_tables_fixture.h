// A fresh installation with the book tables open as the book writer takes
// them (catalogue::BookTables), for the tests of the screen-free rules that
// read and write books.
#pragma once

#include <gtest/gtest.h>

#include "catalogue/rules/book_writer.h"
#include "support/temp_dir.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace tk_test {

class BookTablesTest : public testing::Test {
protected:
    void SetUp() override {
        namespace ct = tables::catalogue_tables;
        ASSERT_EQ(tables::init_engine_at(dir_.path()), tables::OK);
        ASSERT_EQ(tables::installation::prepare_settings_table(&setup_, &settings_), tables::OK);
        ASSERT_EQ(tables::installation::install_data_files([](int) {}).code, tables::OK);
        open("BOOKHDR", &t.bookhdr_by_code, &t.bookhdr_record);
        ASSERT_EQ(tables::open_table("BOOKHDR", &t.bookhdr, ct::BOOKHDR_TITLE, 0), tables::OK);
        open("BOOKDET", &t.bookdet, &t.bookdet_record);
        open("BOOKAUTH", &t.bookauth, &t.bookauth_record);
        t.book_counter = {setup_.table, setup_.record, ct::SETUP_BOOK_CODE};
    }
    void TearDown() override { tables::unexamined(tables::exit_engine()); }  // the test may have stopped it

    void open(const char* name, tables::TableHandle* table, tables::RecordHandle* record) {
        ASSERT_EQ(tables::open_table(name, table, 0, 0), tables::OK);
        ASSERT_EQ(tables::open_record_buffer(*table, record), tables::OK);
    }

    catalogue::BookTables t;
    tables::installation::SettingsTable setup_;

private:
    TempDir dir_;
    tables::installation::Settings settings_{};
};

}  // namespace tk_test
