// The temporary tables: made anew over a leftover, filled as one group, and
// the label of each step that an engine error stops.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/reports/temp_table.h"
#include "catalogue/rules/one_change.h"
#include "report_fixture.h"
#include "support/pxlib_reader.h"

namespace report_test {
namespace {

namespace ct = tables::catalogue_tables;
using catalogue::TempTable;
using TempTables = ReportTest;

// clang-format off
constexpr ct::TableDef WORK{"WORKTEMP", 2, {"NAME", "CODE"}, {"A10", "N"}, 2, 0, {}, 0, 0};
// clang-format on

catalogue::ReportStop put_row(const ct::TableDef& def, const TempTable& t, const char* name, int32_t code) {
    return catalogue::append_temp_row(def, t,
                                      catalogue::first_failure({tables::put_alpha(t.record, t.fields[0], name),
                                                                tables::put_long(t.record, t.fields[1], code)}));
}

TEST_F(TempTables, ALeftoverTableIsReplacedAndTheRowsComeInKeyOrder) {
    TempTable t;
    ASSERT_FALSE(catalogue::make_temp_table(WORK, &t, [](const TempTable& w) { return put_row(WORK, w, "old", 1); }));
    catalogue::close_temp_table(t);

    ASSERT_FALSE(catalogue::make_temp_table(WORK, &t, [](const TempTable& w) {
        for (const char* name : {"b", "a", "c"})
            if (auto stop = put_row(WORK, w, name, 2)) return stop;
        return catalogue::ReportStop{};
    }));
    std::string order;
    for (auto e = tables::first_record(t.table); e == tables::OK; e = tables::next_record(t.table)) {
        char name[11] = "";
        EXPECT_EQ(tables::get_record(t.table, t.record), tables::OK);
        EXPECT_EQ(tables::get_alpha(t.record, t.fields[0], sizeof name, name), tables::OK);
        order += name;
    }
    EXPECT_EQ(order, "abc");
    catalogue::remove_temp_table(WORK, t);
    bool exists = true;
    ASSERT_EQ(tables::table_exists(WORK.name, &exists), tables::OK);
    EXPECT_FALSE(exists);
}

// What the files hold once the table is made, read by an independent reader.
TEST_F(TempTables, TheFilledTableIsOnDiskWhenItIsMade) {
    TempTable t;
    ASSERT_FALSE(catalogue::make_temp_table(WORK, &t, [](const TempTable& w) {
        if (auto stop = put_row(WORK, w, "second", 2)) return stop;
        return put_row(WORK, w, "first", 1);
    }));
    const auto read = tk_test::read_with_pxlib(directory() + "/WORKTEMP.DB");
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0][0], "first");
    EXPECT_EQ(read.rows[1][0], "second");
    catalogue::remove_temp_table(WORK, t);
}

TEST_F(TempTables, EachFailedStepStopsWithItsLabel) {
    // clang-format off
    constexpr ct::TableDef BAD_NAME{"WORK TEMP", 2, {"NAME", "CODE"}, {"A10", "N"}, 2, 0, {}, 0, 0};
    constexpr ct::TableDef BAD_TYPE{"WORKTEMP", 2, {"NAME", "CODE"}, {"A10", "Q"}, 2, 0, {}, 0, 0};
    constexpr ct::TableDef BAD_KEY{"WORKTEMP", 2, {"NAME", "CODE"}, {"A10", "N"}, 3, 0, {}, 0, 0};
    // clang-format on
    struct Case {
        const ct::TableDef& def;
        const char* label;
    } cases[] = {
        {BAD_NAME, "TBLCRT1"},
        {BAD_TYPE, "WORKTEMP"},
        {BAD_KEY, "WORKTEMP-1"},
        {WORK, "WORKTEMP-1"},  // the same key twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempTable t;
        const catalogue::ReportStop stop = catalogue::make_temp_table(c.def, &t, [&](const TempTable& w) {
            if (auto first = put_row(c.def, w, "same", 1)) return first;
            return put_row(c.def, w, "same", 1);
        });
        EXPECT_TRUE(stop);
        EXPECT_EQ(stop.label, c.label);
        EXPECT_EQ(stop.message, nullptr);
        EXPECT_EQ(t.table, -1);  // closed
    }
    // The table that two equal keys could not key stays on disk.
    bool exists = false;
    ASSERT_EQ(tables::table_exists(WORK.name, &exists), tables::OK);
    EXPECT_TRUE(exists);
}

// A row whose fields could not all be put in the buffer is refused as a
// failed append is, and nothing of it is stored.
TEST_F(TempTables, ARowNotFilledWholeIsRefusedAsAFailedAppendIs) {
    TempTable t;
    const catalogue::ReportStop stop = catalogue::make_temp_table(WORK, &t, [](const TempTable& w) {
        return catalogue::append_temp_row(WORK, w, tables::put_long(w.record, w.fields[0], 7));  // a text field
    });
    EXPECT_EQ(stop.label, "WORKTEMP");
    EXPECT_EQ(stop.code, tables::ERR_TYPE_MISMATCH);
    EXPECT_STREQ(stop.message, "Unable to save record, check database");
    const auto read = tk_test::read_with_pxlib(directory() + "/WORKTEMP.DB");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.rows.empty());
}

// A fill that stops passes its stop on, message and all.
TEST_F(TempTables, AStoppedFillPassesItsStopOnAndLeavesTheTableClosed) {
    TempTable t;
    const catalogue::ReportStop stop = catalogue::make_temp_table(WORK, &t, [](const TempTable&) {
        return catalogue::ReportStop{"Unable to save record, check database", "WORKTEMP", tables::ERR_IO, ""};
    });
    EXPECT_EQ(stop.label, "WORKTEMP");
    EXPECT_EQ(stop.code, tables::ERR_IO);
    EXPECT_STREQ(stop.message, "Unable to save record, check database");
    EXPECT_EQ(t.table, -1);
}

}  // namespace
}  // namespace report_test
