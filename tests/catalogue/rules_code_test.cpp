// The code hand-out and the screen-free lookup entry routines, on tables made
// by the installation.
#include <cstring>
#include <string>

#include "catalogue/rules/code_counter.h"
#include "catalogue/rules/lookup_entry.h"
#include "catalogue/rules/settings_row.h"
#include "lookup_fixture.h"
#include "tables/file_system.h"

namespace {

using catalogue::CodeCounter;
using catalogue::LookupHandles;

class CodeRules : public lookup_test::LookupData {
protected:
    CodeCounter cat_counter() { return {program.SETUP.table, program.SETUP.record, category().counter}; }
    LookupHandles cat() { return {category().table, category().record, category().desc}; }
};

TEST_F(CodeRules, HandsOutFromOneUpwardAndRaisesOnlyItsOwnCounter) {
    const catalogue::LookupTable& publisher = program.lookups[catalogue::KIND_PUBLISHER];
    int32_t code = 0;
    ASSERT_EQ(catalogue::raise_code_counter(cat_counter(), &code), tables::OK);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(catalogue::raise_code_counter(cat_counter(), &code), tables::OK);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(counter(category()), 2);
    EXPECT_EQ(counter(publisher), 0);
}

TEST_F(CodeRules, ReadingTheNextCodeLeavesTheCounterUntilItIsStored) {
    set_counter(category(), 41);
    int32_t code = 0;
    ASSERT_EQ(catalogue::read_next_code(cat_counter(), &code), tables::OK);
    EXPECT_EQ(code, 42);
    EXPECT_EQ(counter(category()), 41);
    ASSERT_EQ(catalogue::store_code_counter(cat_counter(), code), tables::OK);
    EXPECT_EQ(counter(category()), 42);
}

TEST_F(CodeRules, ACounterThatCannotBeReachedGivesNoCode) {
    int32_t code = 7;
    const CodeCounter broken{program.SETUP.table + 100, program.SETUP.record, category().counter};
    EXPECT_NE(catalogue::raise_code_counter(broken, &code), tables::OK);
    EXPECT_NE(catalogue::read_next_code(broken, &code), tables::OK);
    EXPECT_EQ(code, 7);
}

// The row is read afresh before the one field is changed: what a writer's
// buffer held from an earlier read never reaches the other fields, and a
// change that fails stores nothing.
TEST_F(CodeRules, ChangingOneSettingKeepsEveryOtherFieldAsStored) {
    const tables::RecordHandle r = program.SETUP.record;
    const tables::FieldHandle licensee = program.SETUP.field(tables::catalogue_tables::SETUP_LICENSEE);
    const tables::FieldHandle port = program.SETUP.field(tables::catalogue_tables::SETUP_PRNPORT);
    ASSERT_EQ(tables::put_alpha(r, licensee, "Stale Name"), tables::OK);
    ASSERT_EQ(catalogue::update_settings_field(program.SETUP.table, r, port,
                                               [](tables::RecordHandle record, tables::FieldHandle field) {
                                                   return tables::put_short(record, field, 3);
                                               }),
              tables::OK);
    ASSERT_EQ(catalogue::update_settings_field(program.SETUP.table, r, licensee,
                                               [](tables::RecordHandle record, tables::FieldHandle field) {
                                                   EXPECT_EQ(tables::put_alpha(record, field, "Half Done"), tables::OK);
                                                   return tables::ERR_INVALID_ARGUMENT;
                                               }),
              tables::ERR_INVALID_ARGUMENT);

    ASSERT_EQ(tables::goto_record(program.SETUP.table, 1), tables::OK);
    ASSERT_EQ(tables::get_record(program.SETUP.table, r), tables::OK);
    char name[tables::catalogue_tables::LICENSEE_SIZE] = {};
    int16_t stored_port = 0;
    ASSERT_EQ(tables::get_alpha(r, licensee, sizeof name, name), tables::OK);
    ASSERT_EQ(tables::get_short(r, port, &stored_port), tables::OK);
    EXPECT_STREQ(name, "Unregistered Collector");
    EXPECT_EQ(stored_port, 3);
}

TEST_F(CodeRules, FindsAnEntryByItsExactDescription) {
    add_entries(category(), {{"Science", 3}, {"Science Fiction", 4}});
    int32_t code = 0;
    EXPECT_EQ(catalogue::find_lookup_entry(cat(), "Science Fiction", &code), tables::OK);
    EXPECT_EQ(code, 4);
    code = 0;
    EXPECT_EQ(catalogue::find_lookup_entry(cat(), "Scien", &code), tables::ERR_RECORD_NOT_FOUND);
    EXPECT_EQ(catalogue::find_lookup_entry(cat(), "science fiction", &code), tables::ERR_RECORD_NOT_FOUND);
    EXPECT_EQ(code, 0);
}

TEST_F(CodeRules, AddingAnEntryRaisesTheCounterFirst) {
    set_counter(category(), 9);
    int32_t code = 0;
    ASSERT_EQ(catalogue::add_lookup_entry(cat(), cat_counter(), "History", &code), tables::OK);
    EXPECT_EQ(code, 10);
    EXPECT_EQ(counter(category()), 10);
    int32_t found = 0;
    ASSERT_EQ(catalogue::find_lookup_entry(cat(), "History", &found), tables::OK);
    EXPECT_EQ(found, 10);

    // A refused insertion leaves the counter raised and the code untouched.
    code = 0;
    EXPECT_EQ(catalogue::add_lookup_entry(cat(), cat_counter(), "History", &code), tables::ERR_KEY_VIOLATION);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(counter(category()), 11);
    EXPECT_EQ(entry_count(category()), 1);
}

// A user's new entry and its counter are one change: one sync of the log
// (after the first change of the session, which makes the log).
TEST_F(CodeRules, AnEntryAndItsCounterAreOneChangeOfOneSync) {
    int32_t code = 0;
    ASSERT_EQ(catalogue::add_lookup_entry(cat(), cat_counter(), "History", &code), tables::OK);
    const uint64_t before = tables::sync_count();
    ASSERT_EQ(catalogue::add_lookup_entry(cat(), cat_counter(), "Science", &code), tables::OK);
    EXPECT_EQ(tables::sync_count() - before, 1u);
    EXPECT_EQ(counter(category()), 2);
}

TEST_F(CodeRules, NothingIsAddedWhenTheCounterCannotBeRaised) {
    const CodeCounter broken{program.SETUP.table, program.SETUP.record, 99};
    int32_t code = 5;
    EXPECT_NE(catalogue::add_lookup_entry(cat(), broken, "History", &code), tables::OK);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(entry_count(category()), 0);
}

// A counter at the largest 32-bit code (or below 0) has no next code: it is
// never wrapped round to a negative one.
TEST_F(CodeRules, ACounterAtItsLimitHandsOutNothing) {
    for (int32_t at : {INT32_MAX, -1}) {
        SCOPED_TRACE(at);
        set_counter(category(), at);
        int32_t code = 5;
        EXPECT_EQ(catalogue::read_next_code(cat_counter(), &code), catalogue::ERR_COUNTER_EXHAUSTED);
        EXPECT_EQ(catalogue::add_lookup_entry(cat(), cat_counter(), "History", &code),
                  catalogue::ERR_COUNTER_EXHAUSTED);
        EXPECT_EQ(code, 5);
        EXPECT_EQ(counter(category()), at);
        EXPECT_EQ(entry_count(category()), 0);
    }
}

TEST_F(CodeRules, FindOrAddCapitalisesAndAddsOnlyOnce) {
    char first[26] = "science fiction";
    int32_t code = 0;
    ASSERT_EQ(catalogue::find_or_add_lookup_entry(cat(), cat_counter(), first, &code), tables::OK);
    EXPECT_STREQ(first, "Science Fiction");
    EXPECT_EQ(code, 1);
    char again[26] = "SCIENCE FICTION";
    code = 0;
    ASSERT_EQ(catalogue::find_or_add_lookup_entry(cat(), cat_counter(), again, &code), tables::OK);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(counter(category()), 1);
    char empty[26] = "";
    EXPECT_EQ(catalogue::find_or_add_lookup_entry(cat(), cat_counter(), empty, &code), tables::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(entry_count(category()), 1);
}

TEST_F(CodeRules, DescriptionOfACode) {
    add_entries(category(), {{"Art", 2}, {"History", 5}});
    struct Case {
        int32_t code;
        int size;
        const char* text;
        tables::ErrorCode result;
    };
    const Case cases[] = {
        {5, 26, "History", tables::OK},
        {2, 26, "Art", tables::OK},
        {0, 26, "Lookup not on file", tables::ERR_RECORD_NOT_FOUND},  // a record without a category
        {7, 26, "Lookup not on file", tables::ERR_RECORD_NOT_FOUND},  // a code whose entry is gone
        {0, 7, "Lookup", tables::ERR_RECORD_NOT_FOUND},               // cut to the buffer
    };
    for (const Case& c : cases) {
        char text[32];
        std::memset(text, 'x', sizeof text);
        int32_t code = c.code;
        EXPECT_EQ(
            catalogue::lookup_description(category().table, category().record, category().desc, &code, text, c.size),
            c.result);
        EXPECT_STREQ(text, c.text) << "code " << c.code;
        EXPECT_EQ(code, c.code);
    }
}

}  // namespace
