// The start-up's program-wide state and the lookup editor run in this process
// on the virtual screen, for what the terminal cannot show: the handles each
// lookup kind gets, and a counter that cannot be written back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/lookup_editor.h"
#include "catalogue/program.h"
#include "in_process.h"
#include "screen/kit.h"
#include "tables/engine.h"

namespace {

namespace ct = tables::catalogue_tables;

using in_process::InProcess;

TEST_F(InProcess, StartUpReadsTheSettingsAndMapsEachLookupKind) {
    lib.change_settings([](auto& s) {
        for (int i = 0; i < 5; ++i) s.counters[i] = 10 * (i + 1);
        s.colours[3] = 0x4E;  // EDT_FG
        s.prnport = 7;
    });
    start();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(program.settings.counters[i], 10 * (i + 1)) << i;
    EXPECT_EQ(program.desk.colours.EDT_FG, 0x4E);
    EXPECT_EQ(program.desk.colours.MNU_FG, 0x1F);
    EXPECT_EQ(program.settings.prnport, 7);
    EXPECT_EQ(program.printer.destination().port, 1);

    struct Expected {
        int kind;
        const char* name;
        const char* label;
        int width;
        tables::FieldHandle counter;
    } expected[] = {
        {catalogue::KIND_CATEGORY, "CATLKP", "Category", 25, program.SETUP.field(ct::SETUP_CAT_CODE)},
        {catalogue::KIND_PUBLISHER, "PUBLKP", "Publisher", 40, program.SETUP.field(ct::SETUP_PUB_CODE)},
        {catalogue::KIND_COVER_TYPE, "COVLKP", "Cover Type", 25, program.SETUP.field(ct::SETUP_COV_CODE)},
        {catalogue::KIND_LOCATION, "LOCLKP", "Location", 30, program.SETUP.field(ct::SETUP_LOC_CODE)},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const catalogue::LookupTable& l = program.lookups[e.kind];
        EXPECT_STREQ(l.name, e.name);
        EXPECT_STREQ(l.label, e.label);
        EXPECT_EQ(l.width, e.width);
        EXPECT_EQ(l.desc, 1);
        EXPECT_EQ(l.LKP_CODE, 2);
        EXPECT_EQ(l.counter, e.counter);
        EXPECT_NE(l.counter, 0);
        // The handles reach the named table: its record count answers.
        long rows = -1;
        EXPECT_EQ(tables::record_count(l.table, &rows), tables::OK);
        EXPECT_EQ(rows, 0);
    }
    EXPECT_EQ(program.bookdet.NUM_COPYS, 8);
    EXPECT_EQ(program.bookhdr.CAT_CODE, 4);
    EXPECT_NE(program.BOOKHDR_TITLE, program.BOOKHDR);
}

// A counter that cannot be written back must not leave an entry behind with
// the code it would hand out again. The category counter is pointed at a
// short field holding its largest value, so that reading it succeeds and
// storing the next value fails.
TEST_F(InProcess, CounterThatCannotBeWrittenBackStoresNothing) {
    lib.change_settings([](auto& s) { s.prnport = 32767; });
    start();
    program.CATLKP().counter = program.SETUP.field(ct::SETUP_PRNPORT);
    display.type("abc");
    display.keys.push_back(screen::K_F10);
    display.type(" ");  // the message
    display.keys.push_back(screen::K_ESC);
    display.keys.push_back(screen::K_ESC);
    catalogue::edit_lookup(program, catalogue::KIND_CATEGORY);
    EXPECT_NE(display.seen.find("Unable to save record, check database"), std::string::npos);
    EXPECT_EQ(tables::first_record(program.CATLKP().table), tables::ERR_EMPTY_TABLE);
    EXPECT_TRUE(display.keys.empty());
}

}  // namespace
