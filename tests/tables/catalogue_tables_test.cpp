// The catalogue's tables as the installation makes them: which rows their
// primary keys refuse and which they accept, and texts at full width.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace ct = tables::catalogue_tables;
using namespace tables;

namespace {

class CatalogueTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(init_engine_at(dir_.path()), OK);
        const auto done = tables::installation::install_data_files([](int) {});
        ASSERT_EQ(done.code, OK) << done.label;
    }
    void TearDown() override { unexamined(exit_engine()); }  // the test may have stopped it

    tk_test::TempDir dir_;
};

// Fields in table order; number fields are given as decimal text.
using Row = std::vector<std::string>;

ErrorCode insert(TableHandle t, RecordHandle r, const ct::TableDef& def, const Row& row) {
    for (int f = 1; f <= def.field_count; ++f) {
        EXPECT_EQ(def.types[f - 1][0] == 'A' ? put_alpha(r, f, row[f - 1].c_str())
                                             : put_long(r, f, std::atoi(row[f - 1].c_str())),
                  OK);
    }
    return insert_record(t, r);
}

struct KeyCase {
    const char* what;
    const ct::TableDef* table;
    Row first, second;
    ErrorCode second_result;
};

const KeyCase kKeyCases[] = {
    {"book code twice", &ct::BOOKHDR, {"1", "EMMA", "", "0", ""}, {"1", "PERSUASION", "", "0", ""}, ERR_KEY_VIOLATION},
    {"same edition of one book",
     &ct::BOOKDET,
     {"1", "8", "1990", "1", "1", "9.95", "1", "1"},
     {"1", "8", "1991", "2", "2", "5.00", "2", "3"},
     ERR_KEY_VIOLATION},
    {"same edition number, other book",
     &ct::BOOKDET,
     {"1", "8", "1990", "1", "1", "9.95", "1", "1"},
     {"2", "8", "1990", "1", "1", "9.95", "1", "1"},
     OK},
    {"next edition of one book",
     &ct::BOOKDET,
     {"1", "8", "", "0", "0", "", "0", "0"},
     {"1", "9", "", "0", "0", "", "0", "0"},
     OK},
    {"same author of one book", &ct::BOOKAUTH, {"1", "Austen", "Jane"}, {"1", "Austen", "Jane"}, ERR_KEY_VIOLATION},
    {"author of the same last name", &ct::BOOKAUTH, {"1", "Austen", "Jane"}, {"1", "Austen", "Cassandra"}, OK},
    {"same description", &ct::CATLKP, {"Fiction", "1"}, {"Fiction", "2"}, ERR_KEY_VIOLATION},
    {"same code, other description", &ct::PUBLKP, {"Penguin", "1"}, {"Virago", "1"}, OK},
};

TEST_F(CatalogueTablesTest, PrimaryKeysRefuseOnlyTheirDuplicates) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(delete_table(c.table->name), OK);
        ASSERT_EQ(tables::installation::install_data_files([](int) {}).code, OK);
        TableHandle t;
        RecordHandle r;
        ASSERT_EQ(open_table(c.table->name, &t, 0, 0), OK);
        ASSERT_EQ(open_record_buffer(t, &r), OK);
        EXPECT_EQ(insert(t, r, *c.table, c.first), OK);
        EXPECT_EQ(insert(t, r, *c.table, c.second), c.second_result);
        long n = 0;
        EXPECT_EQ(record_count(t, &n), OK);
        EXPECT_EQ(n, c.second_result == OK ? 2 : 1);
        EXPECT_EQ(close_table(t), OK);
    }
}

TEST_F(CatalogueTablesTest, FullWidthTextsComeBackWhole) {
    const std::string title(50, 'T');
    const std::string price = "123456.78";
    TableHandle hdr, det;
    RecordHandle rh, rd;
    ASSERT_EQ(open_table("BOOKHDR", &hdr, 0, 0), OK);
    ASSERT_EQ(open_record_buffer(hdr, &rh), OK);
    ASSERT_EQ(insert(hdr, rh, ct::BOOKHDR, {"1", title, std::string(25, '9'), "0", std::string(65, 'c')}), OK);
    ASSERT_EQ(open_table("BOOKDET", &det, 0, 0), OK);
    ASSERT_EQ(open_record_buffer(det, &rd), OK);
    ASSERT_EQ(insert(det, rd, ct::BOOKDET, {"1", "1", "31-DEC-99", "0", "0", price, "0", "1"}), OK);
    EXPECT_EQ(exit_engine(), OK);

    ASSERT_EQ(init_engine_at(dir_.path()), OK);
    ASSERT_EQ(open_table("BOOKHDR", &hdr, 2, 0), OK);
    ASSERT_EQ(open_record_buffer(hdr, &rh), OK);
    ASSERT_EQ(get_record(hdr, rh), OK);
    char text[67];
    ASSERT_EQ(get_alpha(rh, 2, 51, text), OK);
    EXPECT_EQ(text, title);
    ASSERT_EQ(open_table("BOOKDET", &det, 0, 0), OK);
    ASSERT_EQ(open_record_buffer(det, &rd), OK);
    ASSERT_EQ(get_record(det, rd), OK);
    ASSERT_EQ(get_alpha(rd, 6, 10, text), OK);
    EXPECT_EQ(text, price);
    ASSERT_EQ(get_alpha(rd, 3, 10, text), OK);
    EXPECT_STREQ(text, "31-DEC-99");
}

}  // namespace
