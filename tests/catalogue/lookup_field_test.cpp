// The lookup field's valid routine and its question box, driven through a
// small entry window on the virtual screen.
#include <cstring>
#include <string>

#include "lookup_fixture.h"

namespace {

using lookup_test::Picture;
using screen::K_ENTER;
using screen::K_ESC;

class LookupField : public lookup_test::LookupScreen {};

TEST_F(LookupField, ATypedDescriptionIsCapitalisedAndFoundExactly) {
    add_entries(category(), {{"Science", 3}, {"Science Fiction", 4}});
    display.type("science fiction");
    display.keys.insert(display.keys.end(), {K_ENTER, K_ENTER});
    EXPECT_EQ(read_window(), K_ENTER);
    EXPECT_STREQ(text, "Science Fiction");
    EXPECT_EQ(code, 4);
    EXPECT_EQ(display.tones, 0);
}

TEST_F(LookupField, AMissingDescriptionAnsweredNoKeepsTheCursorInTheField) {
    display.type("poetry");
    // Enter asks; 'x' is ignored, 'n' answers; Esc then ends the read.
    display.keys.insert(display.keys.end(), {K_ENTER, 'x', 'n', K_ESC});
    EXPECT_EQ(read_window(), K_ESC);

    const Picture& box = display.pictures[7];  // the first key asked for by the box
    EXPECT_EQ(box.cells[9][10].ch, 0xDA);
    EXPECT_EQ(box.attribute(9, 10), 0x79);
    EXPECT_EQ(box.cells[16][70].ch, 0xD9);
    // Inside the frame, row 0 is screen row 10 and column 0 screen column 11.
    EXPECT_EQ(box.text(11, 13, 13), "The requested");
    EXPECT_EQ(box.text(11, 27, 8), "Category");
    EXPECT_EQ(box.attribute(11, 27), 0x78);
    EXPECT_EQ(box.attribute(11, 26), 0x79);
    EXPECT_EQ(box.text(11, 36, 19), "could not be found.");
    EXPECT_EQ(box.text(12, 13, 6), "Should");
    EXPECT_EQ(box.text(12, 20, 6), "Poetry");
    EXPECT_EQ(box.attribute(12, 20), 0x78);
    EXPECT_EQ(box.text(12, 27, 22), "be added to the lookup");
    EXPECT_EQ(box.attribute(12, 27), 0x79);
    EXPECT_EQ(box.text(13, 13, 25), "database? (Answer Y or N)");
    EXPECT_EQ(box.cursor_row, 13);
    EXPECT_EQ(box.cursor_col, 40);
    EXPECT_GE(display.tones, 1);

    const Picture& after = display.pictures[9];
    EXPECT_FALSE(after.shows("The requested"));
    EXPECT_EQ(after.cursor_row, FIELD_ROW);
    EXPECT_EQ(field_text(after), "Poetry");
    EXPECT_EQ(entry_count(category()), 0);
    EXPECT_EQ(counter(category()), 0);
    EXPECT_EQ(code, 0);
}

TEST_F(LookupField, AMissingDescriptionAnsweredYesIsStoredWithTheNextCode) {
    add_entries(category(), {{"Art", 7}});
    set_counter(category(), 7);
    display.type("poetry");
    display.keys.insert(display.keys.end(), {K_ENTER, 'Y', K_ENTER});
    EXPECT_EQ(read_window(), K_ENTER);
    EXPECT_EQ(code, 8);
    EXPECT_EQ(counter(category()), 8);
    int32_t stored = 0;
    EXPECT_EQ(catalogue::find_lookup_entry({category().table, category().record, category().desc}, "Poetry", &stored),
              tables::OK);
    EXPECT_EQ(stored, 8);
}

// When the engine refuses the counter or the entry, the message is shown, the
// field keeps its code and the cursor stays in it; a raised counter stays raised.
TEST_F(LookupField, ARefusedAdditionKeepsTheFieldAsItWas) {
    struct Case {
        const char* what;
        bool break_entry;  // the lookup table refuses the new entry
        int32_t counter_after;
    };
    const Case cases[] = {{"entry refused", true, 1}, {"counter refused", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tables::RecordHandle record = category().record;
        const tables::TableHandle setup = program.SETUP.table;
        if (c.break_entry) category().record = 999;
        else program.SETUP.table = 999;
        code = 3;
        text[0] = '\0';
        display.pictures.clear();
        display.type("poetry");
        display.keys.insert(display.keys.end(), {K_ENTER, 'y', 'z', K_ESC});
        EXPECT_EQ(read_window(), K_ESC);
        EXPECT_TRUE(display.pictures[8].shows("Unable to save record, check database"));
        EXPECT_EQ(display.pictures[9].cursor_row, FIELD_ROW);
        EXPECT_EQ(code, 3);
        category().record = record;
        program.SETUP.table = setup;
        EXPECT_EQ(entry_count(category()), 0);
        EXPECT_EQ(counter(category()), c.counter_after);
        set_counter(category(), 0);
    }
}

TEST_F(LookupField, AnEmptiedFieldIsAcceptedAndKeepsItsCode) {
    add_entries(category(), {{"Art", 2}});
    std::strcpy(text, "Art");
    code = 2;
    display.keys.insert(display.keys.end(), {screen::K_DELETE, screen::K_DELETE, screen::K_DELETE, K_ENTER, K_ENTER});
    EXPECT_EQ(read_window(), K_ENTER);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(code, 2);
    EXPECT_EQ(display.tones, 0);
}

TEST_F(LookupField, ATextLoadedAsNotOnFilePassesWithoutAQuestion) {
    int32_t loaded = 0;  // a book saved without a category
    EXPECT_EQ(
        catalogue::lookup_description(category().table, category().record, category().desc, &loaded, text, sizeof text),
        tables::ERR_RECORD_NOT_FOUND);
    ASSERT_STREQ(text, "Lookup not on file");
    display.keys.insert(display.keys.end(), {K_ENTER, K_ENTER});
    EXPECT_EQ(read_window(), K_ENTER);
    EXPECT_EQ(display.tones, 0);
    EXPECT_STREQ(text, "Lookup not on file");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(entry_count(category()), 0);
}

}  // namespace
