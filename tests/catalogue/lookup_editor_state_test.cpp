// The start-up's program-wide state and the lookup editor run in this process
// on the virtual screen, for what the terminal cannot show: the handles each
// lookup kind gets, and a counter that cannot be written back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>

#include "catalogue/lookup_editor.h"
#include "catalogue/program.h"
#include "screen/kit.h"
#include "startup_library.h"
#include "tables/engine.h"

namespace {

namespace ct = tables::catalogue_tables;

// Feeds keys to the kit and remembers every text the screen showed.
class KeyDisplay : public screen::Display {
public:
    std::deque<int> keys;
    std::string seen;  // each screen's rows, as shown when a key was asked for

    void show(const screen::Cell cells[screen::ROWS][screen::COLS], int, int) override {
        last_.clear();
        for (int r = 0; r < screen::ROWS; ++r) {
            for (int c = 0; c < screen::COLS; ++c) last_ += static_cast<char>(cells[r][c].ch);
            last_ += '\n';
        }
    }
    int next_key() override {
        seen += last_;
        if (keys.empty()) {
            ADD_FAILURE() << "ran out of keys";
            return screen::K_ESC;
        }
        int key = keys.front();
        keys.pop_front();
        return key;
    }
    void tone(int, int) override {}
    void close() override {}
    void type(const char* text) {
        for (; *text; ++text) keys.push_back(static_cast<unsigned char>(*text));
    }

private:
    std::string last_;
};

// TKR's start-up on a library, in this process; the engine is shut down and
// the directory left again at the end.
class InProcess : public ::testing::Test {
protected:
    void start() {
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
        ASSERT_EQ(chdir(lib.directory().c_str()), 0);
        setenv("TOMEKEEPER_LPT1", lib.path("printer").c_str(), 1);
        screen::use_display(&display);
        display.type(" ");  // the About box
        catalogue::start_up(program);
        display.seen.clear();
    }
    void TearDown() override {
        tables::exit_engine();
        if (cwd_[0]) {
            EXPECT_EQ(chdir(cwd_), 0);
        }
    }

    tk_test::Library lib;
    KeyDisplay display;
    catalogue::Program program;

private:
    char cwd_[4096] = {};
};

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
