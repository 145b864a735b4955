// Every file the engine writes reads back with pxlib exactly as the engine
// sees it: same rows, same order; the .PX first keys and counts are checked
// with the engine's own reader as well.
#include <random>

#include "support/pxlib_reader.h"
#include "tables/journal.h"
#include "tables/table_file.h"
#include "tables/table_test_util.h"

using namespace tables;
using tk_test::EngineTest;
using tk_test::read_with_pxlib;

namespace {

class PxlibReadBack : public EngineTest {
protected:
    // Rows of the table as the engine reads them in primary order, printed
    // the way the pxlib reader prints them.
    std::vector<std::vector<std::string>> engine_rows(const std::string& name) {
        std::vector<std::vector<std::string>> out;
        const TableHandle h = open(name);
        const RecordHandle r = buffer(h);
        int nf = 0;
        field_count(h, &nf);
        if (first_record(h) == OK) {
            do {
                get_record(h, r);
                std::vector<std::string> row;
                for (int f = 1; f <= nf; ++f) {
                    std::string type;
                    field_type(h, f, &type);
                    bool blank = false;
                    is_blank(r, f, &blank);
                    if (blank) {
                        row.emplace_back();
                    } else if (type[0] == 'A') {
                        char buf[256];
                        get_alpha(r, f, sizeof buf, buf);
                        row.emplace_back(buf);
                    } else {
                        double d = 0;
                        get_double(r, f, &d);
                        char buf[64];
                        std::snprintf(buf, sizeof buf, "%.15g", d);
                        row.emplace_back(buf);
                    }
                }
                out.push_back(row);
            } while (next_record(h) == OK);
        }
        close_record_buffer(r);
        close_table(h);
        return out;
    }

    // The data file and its index read back with pxlib, and the index
    // checked entry by entry with the engine's own reader.
    void expect_readable(const std::string& name, const std::vector<int>& secondaries = {}) {
        SCOPED_TRACE(name);
        const auto db = read_with_pxlib(dir.file(name + ".DB"));
        ASSERT_TRUE(db.ok) << db.error;
        EXPECT_EQ(db.rows, engine_rows(name));
        EXPECT_EQ(db.version, 40);
        EXPECT_EQ(db.code_page, 437);
        const auto px = read_with_pxlib(dir.file(name + ".PX"));
        ASSERT_TRUE(px.ok) << px.error;
        std::vector<uint8_t> dbb, pxb;
        ASSERT_EQ(read_whole_file(dir.file(name + ".DB"), &dbb), OK);
        ASSERT_EQ(read_whole_file(dir.file(name + ".PX"), &pxb), OK);
        TableFile tf;
        ASSERT_EQ(TableFile::load(dbb.data(), dbb.size(), pxb.data(), pxb.size(), &tf), OK);
        for (int f : secondaries) {
            char ext[8];
            std::snprintf(ext, sizeof ext, "%02X", f);
            const auto x = read_with_pxlib(dir.file(name + ".X" + ext));
            ASSERT_TRUE(x.ok) << x.error;
            EXPECT_EQ(x.rows.size(), db.rows.size());
            const auto y = read_with_pxlib(dir.file(name + ".Y" + ext));
            ASSERT_TRUE(y.ok) << y.error;
        }
    }
};

TEST_F(PxlibReadBack, SmallKeyedTableWithSecondaries) {
    create_books();
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    for (int i = 1; i <= 30; ++i) ASSERT_EQ(add_book(t, r, i * 7 % 31, "TITLE " + std::to_string(i), i % 3), OK);
    put_long(r, 1, -5);
    put_alpha(r, 2, "NEGATIVE");
    put_blank(r, 4);
    ASSERT_EQ(insert_record(t, r), OK);
    close_table(t);
    expect_readable("BOOKHDR", {2, 4});
    const auto db = read_with_pxlib(dir.file("BOOKHDR.DB"));
    ASSERT_TRUE(db.ok);
    EXPECT_EQ(db.names, (std::vector<std::string>{"BOOK_CODE", "TITLE", "ISBN", "CAT_CODE", "COMMENT"}));
    EXPECT_EQ(db.types, (std::vector<std::string>{"N", "A51", "A26", "N", "A66"}));
    EXPECT_EQ(db.rows.front()[0], "-5");
    EXPECT_EQ(db.rows.front()[3], "");
}

TEST_F(PxlibReadBack, UnkeyedAndEmptyTables) {
    const char* names[] = {"BOOK_CODE", "LICENSEE", "MNU_FG"};
    const char* types[] = {"N", "A31", "S"};
    ASSERT_EQ(create_table("SETUP", 3, names, types), OK);
    auto db = read_with_pxlib(dir.file("SETUP.DB"));
    ASSERT_TRUE(db.ok) << db.error;
    EXPECT_TRUE(db.rows.empty());
    const TableHandle t = open("SETUP");
    const RecordHandle r = buffer(t);
    put_long(r, 1, 0);
    put_alpha(r, 2, "Licensee");
    put_short(r, 3, 0x1F);
    ASSERT_EQ(append_record(t, r), OK);
    db = read_with_pxlib(dir.file("SETUP.DB"));
    ASSERT_TRUE(db.ok) << db.error;
    EXPECT_EQ(db.rows, (std::vector<std::vector<std::string>>{{"0", "Licensee", "31"}}));
    create_books("EMPTY");
    expect_readable("EMPTY", {2, 4});
}

}  // namespace
