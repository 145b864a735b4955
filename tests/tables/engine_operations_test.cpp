// The engine's operations through its handle interface: positions, search
// modes, result codes, secondary orders and shared rows.
#include <cstring>
#include <functional>

#include "support/formatted.h"
#include "tables/table_test_util.h"

using namespace tables;
using tk_test::EngineTest;

namespace {

class Operations : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        create_books();
        t = open("BOOKHDR");
        r = buffer(t);
        // codes 10..50 with titles out of code order
        const char* titles[] = {"DELTA", "BRAVO", "ECHO", "ALPHA", "CHARLIE"};
        for (int i = 0; i < 5; ++i) ASSERT_EQ(add_book(t, r, 10 * (i + 1), titles[i], i % 2), OK);
    }
    TableHandle t = 0;
    RecordHandle r = 0;
};

TEST_F(Operations, MovesThroughTheTableInKeyOrder) {
    EXPECT_EQ(codes(t, r), (std::vector<int>{10, 20, 30, 40, 50}));
    long n = 0;
    EXPECT_EQ(record_count(t, &n), OK);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(first_record(t), OK);
    EXPECT_EQ(previous_record(t), ERR_START_OF_TABLE);
    EXPECT_EQ(last_record(t), OK);
    EXPECT_EQ(next_record(t), ERR_END_OF_TABLE);
    EXPECT_EQ(code_of(t, r), 50);
    EXPECT_EQ(goto_record(t, 3), OK);
    EXPECT_EQ(code_of(t, r), 30);
    EXPECT_EQ(current_record_number(t, &n), OK);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(goto_record(t, 0), ERR_RECORD_OUT_OF_RANGE);
    EXPECT_EQ(goto_record(t, 6), ERR_RECORD_OUT_OF_RANGE);
    EXPECT_EQ(code_of(t, r), 30);
}

TEST_F(Operations, EmptyTableOperationsGive105) {
    create_books("EMPTY", false);
    const TableHandle e = open("EMPTY");
    const RecordHandle er = buffer(e);
    EXPECT_EQ(first_record(e), ERR_EMPTY_TABLE);
    EXPECT_EQ(last_record(e), ERR_EMPTY_TABLE);
    EXPECT_EQ(get_record(e, er), ERR_EMPTY_TABLE);
    EXPECT_EQ(delete_record(e), ERR_EMPTY_TABLE);
    EXPECT_EQ(update_record(e, er), ERR_EMPTY_TABLE);
    long n = -1;
    EXPECT_EQ(record_count(e, &n), OK);
    EXPECT_EQ(n, 0);
}

TEST_F(Operations, InsertedRowBecomesCurrentAndDuplicateKeyIsRefused) {
    EXPECT_EQ(add_book(t, r, 25, "FOXTROT"), OK);
    EXPECT_EQ(code_of(t, r), 25);
    long n = 0;
    EXPECT_EQ(current_record_number(t, &n), OK);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(add_book(t, r, 25, "OTHER"), ERR_KEY_VIOLATION);
    EXPECT_EQ(record_count(t, &n), OK);
    EXPECT_EQ(n, 6);
    char title[52];
    EXPECT_EQ(get_record(t, r), OK);
    EXPECT_EQ(get_alpha(r, 2, sizeof title, title), OK);
    EXPECT_STREQ(title, "FOXTROT");
}

struct SearchCase {
    const char* what;
    int key;  // BOOK_CODE searched for
    int mode;
    int start;  // 1-based current row before the search
    ErrorCode rc;
    int current;  // book code current afterwards
};

TEST_F(Operations, SearchKeyModesAndPositions) {
    const SearchCase cases[] = {
        {"exact found", 30, SEARCH_FIRST, 1, OK, 30},
        {"exact missing keeps position", 35, SEARCH_FIRST, 4, ERR_RECORD_NOT_FOUND, 40},
        {"next after current missing", 30, SEARCH_NEXT, 3, ERR_RECORD_NOT_FOUND, 30},
        {"next from before the match", 30, SEARCH_NEXT, 1, OK, 30},
        {"closest exact", 20, SEARCH_CLOSEST, 5, OK, 20},
        {"closest goes to the next greater", 35, SEARCH_CLOSEST, 1, ERR_RECORD_NOT_FOUND, 40},
        {"closest below the first", 1, SEARCH_CLOSEST, 5, ERR_RECORD_NOT_FOUND, 10},
        {"closest past the last", 99, SEARCH_CLOSEST, 1, ERR_END_OF_TABLE, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(goto_record(t, c.start), OK);
        EXPECT_EQ(put_long(r, 1, c.key), OK);
        EXPECT_EQ(search_key(t, r, 1, c.mode), c.rc);
        EXPECT_EQ(code_of(t, r), c.current);
    }
}

TEST_F(Operations, NextMatchWalksAllMatchesOfALeadingField) {
    // BOOKDET's shape: key BOOKCODE + EDITION; the same edition for two books is fine
    const char* names[] = {"BOOKCODE", "EDITION",   "COPYRIGHT", "PUB_CODE",
                           "COV_CODE", "COV_PRICE", "LOC_CODE",  "NUM_COPYS"};
    const char* types[] = {"N", "N", "A9", "N", "N", "A9", "N", "N"};
    ASSERT_EQ(create_table("BOOKDET", 8, names, types), OK);
    const int pk[] = {1, 2};
    ASSERT_EQ(add_key("BOOKDET", 2, pk, KEY_PRIMARY), OK);
    const TableHandle d = open("BOOKDET");
    const RecordHandle dr = buffer(d);
    const int rows[][2] = {{1, 1}, {2, 1}, {1, 3}, {2, 2}, {1, 2}, {3, 1}};
    for (const auto& row : rows) {
        EXPECT_EQ(put_long(dr, 1, row[0]), OK);
        EXPECT_EQ(put_long(dr, 2, row[1]), OK);
        EXPECT_EQ(put_alpha(dr, 6, "123456.78"), OK);
        ASSERT_EQ(insert_record(d, dr), OK);
    }
    EXPECT_EQ(put_long(dr, 1, 1), OK);
    EXPECT_EQ(put_long(dr, 2, 3), OK);
    EXPECT_EQ(insert_record(d, dr), ERR_KEY_VIOLATION);

    EXPECT_EQ(put_long(dr, 1, 1), OK);
    std::vector<int> editions;
    for (int rc = search_key(d, dr, 1, SEARCH_FIRST); rc == OK; rc = search_key(d, dr, 1, SEARCH_NEXT)) {
        RecordHandle out = buffer(d);
        EXPECT_EQ(get_record(d, out), OK);
        int32_t e = 0;
        EXPECT_EQ(get_long(out, 2, &e), OK);
        editions.push_back(e);
        char price[10];
        ASSERT_EQ(get_alpha(out, 6, sizeof price, price), OK);
        EXPECT_STREQ(price, "123456.78");
        EXPECT_EQ(close_record_buffer(out), OK);
    }
    EXPECT_EQ(editions, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(put_long(dr, 2, 2), OK);
    EXPECT_EQ(search_key(d, dr, 2, SEARCH_FIRST), OK);
    EXPECT_EQ(search_key(d, dr, 3, SEARCH_FIRST), ERR_INVALID_ARGUMENT);
}

TEST_F(Operations, DeleteMakesTheNextRowCurrentElseTheNewLast) {
    ASSERT_EQ(goto_record(t, 2), OK);
    ASSERT_EQ(delete_record(t), OK);
    EXPECT_EQ(code_of(t, r), 30);
    ASSERT_EQ(last_record(t), OK);
    ASSERT_EQ(delete_record(t), OK);
    EXPECT_EQ(code_of(t, r), 40);
    EXPECT_EQ(codes(t, r), (std::vector<int>{10, 30, 40}));
}

TEST_F(Operations, SecondaryOrderFollowsInsertsUpdatesAndDeletes) {
    const TableHandle byTitle = open("BOOKHDR", 2);
    const RecordHandle tr = buffer(byTitle);
    EXPECT_EQ(codes(byTitle, tr), (std::vector<int>{40, 20, 50, 10, 30}));  // ALPHA BRAVO CHARLIE DELTA ECHO

    // closest search on the first letters of a title
    EXPECT_EQ(put_alpha(tr, 2, "CH"), OK);
    EXPECT_EQ(search_field(byTitle, tr, 2, SEARCH_CLOSEST), ERR_RECORD_NOT_FOUND);
    EXPECT_EQ(code_of(byTitle, tr), 50);
    EXPECT_EQ(put_alpha(tr, 2, "ZULU"), OK);
    EXPECT_EQ(search_key(byTitle, tr, 1, SEARCH_CLOSEST), ERR_END_OF_TABLE);
    EXPECT_EQ(code_of(byTitle, tr), 30);

    // update through the title order that changes the title moves the row
    EXPECT_EQ(put_alpha(tr, 2, "BRAVO"), OK);
    ASSERT_EQ(search_field(byTitle, tr, 2, SEARCH_FIRST), OK);
    EXPECT_EQ(get_record(byTitle, tr), OK);
    EXPECT_EQ(put_alpha(tr, 2, "ZULU"), OK);
    ASSERT_EQ(update_record(byTitle, tr), OK);
    EXPECT_EQ(code_of(byTitle, tr), 20);
    long n = 0;
    EXPECT_EQ(current_record_number(byTitle, &n), OK);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(codes(byTitle, tr), (std::vector<int>{40, 50, 10, 30, 20}));

    // an update that changes the primary key keeps the secondary order current
    EXPECT_EQ(put_alpha(tr, 2, "ALPHA"), OK);
    ASSERT_EQ(search_field(byTitle, tr, 2, SEARCH_FIRST), OK);
    EXPECT_EQ(get_record(byTitle, tr), OK);
    EXPECT_EQ(put_long(tr, 1, 5), OK);
    ASSERT_EQ(update_record(byTitle, tr), OK);
    EXPECT_EQ(codes(t, r), (std::vector<int>{5, 10, 20, 30, 50}));
    EXPECT_EQ(codes(byTitle, tr), (std::vector<int>{5, 50, 10, 30, 20}));
    EXPECT_EQ(put_long(tr, 1, 10), OK);
    EXPECT_EQ(get_record(byTitle, tr), OK);
    EXPECT_EQ(put_long(tr, 1, 10), OK);
    EXPECT_EQ(update_record(byTitle, tr), ERR_KEY_VIOLATION);

    // delete through the secondary order
    EXPECT_EQ(put_alpha(tr, 2, "DELTA"), OK);
    ASSERT_EQ(search_field(byTitle, tr, 2, SEARCH_FIRST), OK);
    ASSERT_EQ(delete_record(byTitle), OK);
    EXPECT_EQ(code_of(byTitle, tr), 30);
    EXPECT_EQ(codes(byTitle, tr), (std::vector<int>{5, 50, 30, 20}));
    EXPECT_EQ(codes(t, r), (std::vector<int>{5, 20, 30, 50}));

    // the CAT_CODE index: code order within one category
    const TableHandle byCat = open("BOOKHDR", 4);
    const RecordHandle cr = buffer(byCat);
    EXPECT_EQ(put_long(cr, 4, 0), OK);
    std::vector<int> in_zero;
    for (int rc = search_field(byCat, cr, 4, SEARCH_FIRST); rc == OK; rc = search_field(byCat, cr, 4, SEARCH_NEXT))
        in_zero.push_back(code_of(byCat, buffer(byCat)));
    EXPECT_EQ(in_zero, (std::vector<int>{30, 50}));
}

TEST_F(Operations, TwoHandlesShareOneCopyOfTheRows) {
    const TableHandle byTitle = open("BOOKHDR", 2);
    const RecordHandle tr = buffer(byTitle);
    // a buffer of one handle serves the other handle of the same table
    ASSERT_EQ(add_book(byTitle, r, 60, "AARDVARK"), OK);
    EXPECT_EQ(code_of(byTitle, tr), 60);
    long n = 0;
    EXPECT_EQ(record_count(t, &n), OK);
    EXPECT_EQ(n, 6);
    ASSERT_EQ(last_record(t), OK);
    EXPECT_EQ(code_of(t, r), 60);

    ASSERT_EQ(add_book(t, tr, 70, "BANANA"), OK);
    EXPECT_EQ(codes(byTitle, tr), (std::vector<int>{60, 40, 70, 20, 50, 10, 30}));

    // the other handle's current row stays the same row across changes
    ASSERT_EQ(goto_record(t, 3), OK);  // 30
    EXPECT_EQ(put_long(tr, 1, 20), OK);
    ASSERT_EQ(search_key(t, tr, 1, SEARCH_FIRST), OK);
    ASSERT_EQ(goto_record(byTitle, 6), OK);  // DELTA = 10
    ASSERT_EQ(delete_record(t), OK);         // deletes 20 = BRAVO, before DELTA in title order
    EXPECT_EQ(code_of(byTitle, tr), 10);
}

// What a reader that keeps what the rows hold relies on: every change seen
// through any handle gives a new stamp, a refused one keeps it, and a table
// left alone keeps its own.
TEST_F(Operations, AStampChangesWithEveryChangeOfTheRowsAndOnlyThen) {
    create_books("OTHER", false);
    const TableHandle other = open("OTHER");
    const TableHandle byTitle = open("BOOKHDR", 2);
    auto stamp = [](TableHandle h) {
        uint64_t s = 0;
        EXPECT_EQ(table_stamp(h, &s), OK);
        return s;
    };
    uint64_t seen = stamp(t);
    const uint64_t other_seen = stamp(other);
    EXPECT_EQ(stamp(byTitle), seen);
    struct Step {
        const char* what;
        std::function<ErrorCode()> change;
        ErrorCode result;
        bool changes;
    };
    const Step steps[] = {
        {"an insert", [&] { return add_book(t, r, 60, "FOXTROT"); }, OK, true},
        {"an insert of a key on file", [&] { return add_book(t, r, 60, "OTHER"); }, ERR_KEY_VIOLATION, false},
        {"an update through the other handle",
         [&] {
             EXPECT_EQ(first_record(byTitle), OK);
             EXPECT_EQ(get_record(byTitle, r), OK);
             EXPECT_EQ(put_alpha(r, 2, "AAA"), OK);
             return update_record(byTitle, r);
         },
         OK, true},
        {"a read", [&] { return get_record(t, r); }, OK, false},
        {"a delete", [&] { return delete_record(t); }, OK, true},
        {"an abandoned group, after a reader saw its row",
         [&] {
             EXPECT_EQ(begin_changes(), OK);
             EXPECT_EQ(add_book(t, r, 70, "GOLF"), OK);
             seen = stamp(t);
             return abandon_changes();
         },
         OK, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.change(), step.result);
        const uint64_t now = stamp(t);
        EXPECT_EQ(now != seen, step.changes);
        EXPECT_EQ(stamp(byTitle), now);
        seen = now;
    }
    EXPECT_EQ(stamp(other), other_seen);
    uint64_t ignored = 0;
    EXPECT_EQ(table_stamp(99, &ignored), ERR_INVALID_TABLE_HANDLE);
}

TEST_F(Operations, FieldValuesAndBuffers) {
    const std::string fifty(50, 'T');
    EXPECT_EQ(put_alpha(r, 2, (fifty + "XYZ").c_str()), tables::OK);  // cut to the width of 51
    char title[52];
    ASSERT_EQ(get_alpha(r, 2, sizeof title, title), OK);
    EXPECT_EQ(std::string(title), fifty + "X");
    EXPECT_EQ(put_alpha(r, 2, (fifty + "   ").c_str()), tables::OK);  // trailing blanks dropped
    EXPECT_EQ(put_long(r, 1, 80), OK);
    ASSERT_EQ(insert_record(t, r), OK);
    RecordHandle other = buffer(t);
    ASSERT_EQ(get_record(t, other), OK);
    ASSERT_EQ(get_alpha(other, 2, sizeof title, title), OK);
    EXPECT_EQ(std::string(title), fifty);

    // a buffer of exactly the text's length is too small and stays untouched
    char small[50];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(get_alpha(other, 2, 50, small), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(small[0], '#');
    EXPECT_EQ(get_alpha(other, 2, 51, title), OK);

    // blank versus zero in a number field
    bool blank = false;
    EXPECT_EQ(put_blank(other, 4), OK);
    EXPECT_EQ(is_blank(other, 4, &blank), OK);
    EXPECT_TRUE(blank);
    EXPECT_EQ(put_long(other, 4, 0), OK);
    EXPECT_EQ(is_blank(other, 4, &blank), OK);
    EXPECT_FALSE(blank);
    EXPECT_EQ(put_alpha(other, 3, ""), OK);
    EXPECT_EQ(is_blank(other, 3, &blank), OK);
    EXPECT_TRUE(blank);

    EXPECT_EQ(put_alpha(other, 1, "x"), ERR_TYPE_MISMATCH);
    EXPECT_EQ(get_alpha(other, 1, 10, title), ERR_TYPE_MISMATCH);
    EXPECT_EQ(put_long(other, 9, 1), ERR_INVALID_FIELD_HANDLE);
    FieldHandle f = 0;
    EXPECT_EQ(field_handle(t, "CAT_CODE", &f), OK);
    EXPECT_EQ(f, 4);
    EXPECT_EQ(field_handle(t, "NOPE", &f), ERR_FIELD_NOT_FOUND);
    std::string type;
    EXPECT_EQ(field_type(t, 2, &type), OK);
    EXPECT_EQ(type, "A51");
}

TEST_F(Operations, SearchFieldOnANonLeadingFieldScansInTheHandlesOrder) {
    EXPECT_EQ(put_alpha(r, 2, "ECHO"), OK);
    EXPECT_EQ(search_field(t, r, 2, SEARCH_FIRST), OK);
    EXPECT_EQ(code_of(t, r), 30);
    EXPECT_EQ(put_long(r, 4, 1), OK);
    ASSERT_EQ(first_record(t), OK);
    std::vector<int> found;
    for (int rc = search_field(t, r, 4, SEARCH_FIRST); rc == OK; rc = search_field(t, r, 4, SEARCH_NEXT))
        found.push_back(code_of(t, buffer(t)));
    EXPECT_EQ(found, (std::vector<int>{20, 40}));
    EXPECT_EQ(put_alpha(r, 2, "NONE"), OK);
    ASSERT_EQ(goto_record(t, 2), OK);
    EXPECT_EQ(search_field(t, r, 2, SEARCH_FIRST), ERR_RECORD_NOT_FOUND);
    EXPECT_EQ(code_of(t, r), 20);
}

TEST_F(Operations, KeysOnTablesWithRows) {
    const char* names[] = {"DESC", "LKP_CODE"};
    const char* types[] = {"A26", "N"};
    ASSERT_EQ(create_table("CATLKP", 2, names, types), OK);
    TableHandle c = open("CATLKP");
    RecordHandle cr = buffer(c);
    for (const char* d : {"NOVEL", "ATLAS", "NOVEL"}) {
        EXPECT_EQ(put_alpha(cr, 1, d), OK);
        ASSERT_EQ(append_record(c, cr), OK);
    }
    const int pk[] = {1};
    EXPECT_EQ(add_key("CATLKP", 1, pk, KEY_PRIMARY), ERR_TABLE_OPEN);
    EXPECT_EQ(close_table(c), OK);
    EXPECT_EQ(add_key("CATLKP", 1, pk, KEY_PRIMARY), ERR_KEY_VIOLATION);
    c = open("CATLKP");
    long n = 0;
    EXPECT_EQ(record_count(c, &n), OK);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(last_record(c), OK);
    ASSERT_EQ(delete_record(c), OK);
    EXPECT_EQ(close_table(c), OK);
    ASSERT_EQ(add_key("CATLKP", 1, pk, KEY_PRIMARY), OK);
    const int code[] = {2};
    ASSERT_EQ(add_key("CATLKP", 1, code, KEY_SECONDARY_MAINTAINED), OK);
    c = open("CATLKP");
    cr = buffer(c);
    char d[27];
    EXPECT_EQ(first_record(c), OK);
    EXPECT_EQ(get_record(c, cr), OK);
    EXPECT_EQ(get_alpha(cr, 1, sizeof d, d), OK);
    EXPECT_STREQ(d, "ATLAS");
    EXPECT_EQ(close_table(c), OK);
    EXPECT_EQ(open_table("CATLKP", &c, 1, 0), ERR_INDEX_NOT_FOUND);
    ASSERT_EQ(drop_key("CATLKP", 0), OK);
    EXPECT_EQ(open_table("CATLKP", &c, 2, 0), ERR_INDEX_NOT_FOUND);
    EXPECT_FALSE(tk_test::copy_file(dir.file("CATLKP.PX"), dir.file("copy")));
    EXPECT_FALSE(tk_test::copy_file(dir.file("CATLKP.X02"), dir.file("copy")));
    c = open("CATLKP");
    EXPECT_EQ(record_count(c, &n), OK);
    EXPECT_EQ(n, 2);
}

TEST_F(Operations, TablesByName) {
    bool exists = false;
    EXPECT_EQ(table_exists("BOOKHDR", &exists), OK);
    EXPECT_TRUE(exists);
    EXPECT_EQ(create_table("BOOKHDR", 5, tk_test::kBookNames, tk_test::kBookTypes), ERR_TABLE_EXISTS);
    TableHandle h = 0;
    EXPECT_EQ(open_table("MISSING", &h, 0, 0), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(delete_table("BOOKHDR"), ERR_TABLE_OPEN);
    EXPECT_EQ(close_table(t), OK);
    ASSERT_EQ(delete_table("BOOKHDR"), OK);
    EXPECT_EQ(table_exists("BOOKHDR", &exists), OK);
    EXPECT_FALSE(exists);
    EXPECT_FALSE(tk_test::copy_file(dir.file("BOOKHDR.X02"), dir.file("copy")));
    const char* bad[] = {"I"};
    const char* one[] = {"X"};
    EXPECT_EQ(create_table("BAD", 1, one, bad), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(get_record(t, r), ERR_INVALID_TABLE_HANDLE);
}

TEST(ErrorTexts, EveryCodeHasAText) {
    EXPECT_EQ(error_text(5), "Could not find file");
    EXPECT_EQ(error_text(89), "Record was not found");
    EXPECT_EQ(error_text(97), "Key violation");
    EXPECT_EQ(error_text(101), "End of table");
    EXPECT_EQ(error_text(102), "Start of table");
    EXPECT_EQ(error_text(105), "Operation on empty table");
    EXPECT_EQ(error_text(117), "Buffer is too small for result");
    EXPECT_EQ(error_text(136), "Undefined errorcode");
    EXPECT_EQ(error_text(-1), "Undefined errorcode");
    EXPECT_EQ(error_text(200), "Internal error no :200");
    EXPECT_EQ(error_text(250), "Internal error no :250");
    EXPECT_EQ(error_text(251), "Undefined errorcode");
    for (int c = 0; c <= 136; ++c) EXPECT_FALSE(error_text(c).empty());
}

TEST(EngineLife, CallsNeedAStartedEngine) {
    TableHandle t = 0;
    EXPECT_EQ(open_table("X", &t, 0, 0), ERR_ENGINE_NOT_STARTED);
    EXPECT_EQ(init_engine_at("/nonexistent/dir"), ERR_DIRECTORY_NOT_FOUND);
    tk_test::TempDir d;
    ASSERT_EQ(init_engine_at(d.path()), OK);
    EXPECT_EQ(init_engine_at(d.path()), ERR_ENGINE_STARTED);
    EXPECT_EQ(exit_engine(), OK);
}

}  // namespace

namespace {

TEST_F(EngineTest, AGroupOfChangesSeesItselfAndLandsInOneCommit) {
    ASSERT_EQ(begin_changes(), OK);
    create_books("GROUPED");
    TableHandle t = open("GROUPED");
    RecordHandle r = buffer(t);
    for (int i = 1; i <= 50; ++i) ASSERT_EQ(add_book(t, r, i, tk_test::formatted("G%d", i)), OK);
    EXPECT_EQ(close_table(t), OK);
    ASSERT_EQ(delete_table("GROUPED"), OK);
    bool exists = true;
    ASSERT_EQ(table_exists("GROUPED", &exists), OK);
    EXPECT_FALSE(exists);
    EXPECT_EQ(open_table("GROUPED", &t, 0, 0), ERR_FILE_NOT_FOUND);
    create_books("GROUPED");
    t = open("GROUPED");
    r = buffer(t);
    ASSERT_EQ(add_book(t, r, 7, "SEVEN"), OK);
    EXPECT_FALSE(tk_test::copy_file(dir.file("GROUPED.DB"), dir.file("copy")));
    ASSERT_EQ(commit_changes(), OK);
    EXPECT_EQ(codes(t, r), (std::vector<int>{7}));
    ASSERT_EQ(exit_engine(), OK);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    t = open("GROUPED", 2);
    EXPECT_EQ(codes(t, buffer(t)), (std::vector<int>{7}));
}

}  // namespace

namespace {

// An abandoned group writes nothing and leaves every table and handle as the
// last commit left them.
TEST_F(EngineTest, AnAbandonedGroupLeavesTheTablesAsTheLastCommitDid) {
    create_books();
    TableHandle by_code = open("BOOKHDR");
    TableHandle by_title = open("BOOKHDR", 2);
    RecordHandle r = buffer(by_code);
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(add_book(by_code, r, i, tk_test::formatted("T%d", i)), OK);
    ASSERT_EQ(goto_record(by_title, 2), OK);
    const std::string before = tk_test::read_file(dir.file("BOOKHDR.DB"));

    ASSERT_EQ(begin_changes(), OK);
    ASSERT_EQ(begin_changes(), OK);
    ASSERT_EQ(add_book(by_code, r, 9, "T0"), OK);
    ASSERT_EQ(search_key(by_code, r, 1, SEARCH_FIRST), OK);
    EXPECT_EQ(put_long(r, 1, 2), OK);
    ASSERT_EQ(search_key(by_code, r, 1, SEARCH_FIRST), OK);
    ASSERT_EQ(delete_record(by_code), OK);
    EXPECT_EQ(codes(by_title, r), (std::vector<int>{9, 1, 3}));
    ASSERT_EQ(abandon_changes(), OK);

    EXPECT_EQ(codes(by_code, r), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(codes(by_title, r), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(tk_test::read_file(dir.file("BOOKHDR.DB")), before);
    // The group is over: a change now is written at once.
    ASSERT_EQ(add_book(by_code, r, 4, "T4"), OK);
    EXPECT_EQ(commit_changes(), OK);
    ASSERT_EQ(exit_engine(), OK);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    TableHandle t = open("BOOKHDR");
    EXPECT_EQ(codes(t, buffer(t)), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
