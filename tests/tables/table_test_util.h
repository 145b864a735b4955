// Helpers shared by the engine tests: a started engine on a fresh directory
// and the BOOKHDR-shaped table most tests use.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "tables/engine.h"
#include "tables/redo_log.h"

namespace tk_test {

// BOOKHDR opened on a handle of its own and one book inserted through it,
// its code and title given, its other fields empty; the insert's result.
inline tables::ErrorCode insert_book(int code, const char* title) {
    tables::TableHandle t = 0;
    tables::RecordHandle r = 0;
    EXPECT_EQ(tables::open_table("BOOKHDR", &t, 0, 0), tables::OK);
    EXPECT_EQ(tables::open_record_buffer(t, &r), tables::OK);
    EXPECT_EQ(tables::put_long(r, 1, code), tables::OK);
    EXPECT_EQ(tables::put_alpha(r, 2, title), tables::OK);
    return tables::insert_record(t, r);
}

// A change for the crash runs: 200 books (codes 1001 on) inserted into
// BOOKHDR in one group.
inline void insert_many_books() {
    tables::TableHandle t = 0;
    tables::RecordHandle r = 0;
    EXPECT_EQ(tables::open_table("BOOKHDR", &t, 0, 0), tables::OK);
    EXPECT_EQ(tables::open_record_buffer(t, &r), tables::OK);
    EXPECT_EQ(tables::begin_changes(), tables::OK);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(tables::put_long(r, 1, 1001 + i), tables::OK);
        EXPECT_EQ(tables::put_alpha(r, 2, "CRASH"), tables::OK);
        EXPECT_EQ(tables::insert_record(t, r), tables::OK);
    }
    EXPECT_EQ(tables::commit_changes(), tables::OK);
}

// Runs `change` on the directory in a child process that dies at `stage` of
// its commit (of its nth commit); returns the child's exit status (42 when
// it died there).
inline int crash_during(const std::string& directory, tables::CommitStage stage, void (*change)(), int nth = 1) {
    static tables::CommitStage when;
    static int left;
    when = stage;
    left = nth;
    const pid_t pid = fork_limited();
    if (pid == 0) {
        tables::set_commit_hook([](tables::CommitStage s) {
            if (s == when && --left == 0) _exit(42);
            return true;
        });
        if (tables::init_engine_at(directory) != tables::OK) _exit(1);
        change();
        _exit(2);
    }
    const int status = ChildGuard(pid).wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Rows of the table as the engine reads them in primary order, printed the
// way the pxlib reader prints them (tests/support/pxlib_reader.h).
inline std::vector<std::vector<std::string>> engine_rows(const std::string& name) {
    std::vector<std::vector<std::string>> out;
    tables::TableHandle h = 0;
    EXPECT_EQ(tables::open_table(name, &h, 0, 0), tables::OK);
    tables::RecordHandle r = 0;
    EXPECT_EQ(tables::open_record_buffer(h, &r), tables::OK);
    int nf = 0;
    EXPECT_EQ(tables::field_count(h, &nf), tables::OK);
    if (tables::first_record(h) == tables::OK) {
        do {
            EXPECT_EQ(tables::get_record(h, r), tables::OK);
            std::vector<std::string> row;
            for (int f = 1; f <= nf; ++f) {
                std::string type;
                EXPECT_EQ(tables::field_type(h, f, &type), tables::OK);
                bool blank = false;
                EXPECT_EQ(tables::is_blank(r, f, &blank), tables::OK);
                if (blank) {
                    row.emplace_back();
                } else if (type[0] == 'A') {
                    char buf[256];
                    EXPECT_EQ(tables::get_alpha(r, f, sizeof buf, buf), tables::OK);
                    row.emplace_back(buf);
                } else {
                    double d = 0;
                    EXPECT_EQ(tables::get_double(r, f, &d), tables::OK);
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "%.15g", d);
                    row.emplace_back(buf);
                }
            }
            out.push_back(row);
        } while (tables::next_record(h) == tables::OK);
    }
    EXPECT_EQ(tables::close_record_buffer(r), tables::OK);
    EXPECT_EQ(tables::close_table(h), tables::OK);
    return out;
}

// BOOK_CODE N, TITLE A51, ISBN A26, CAT_CODE N, COMMENT A66.
inline const char* const kBookNames[] = {"BOOK_CODE", "TITLE", "ISBN", "CAT_CODE", "COMMENT"};
inline const char* const kBookTypes[] = {"N", "A51", "A26", "N", "A66"};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(tables::init_engine_at(dir.path()), tables::OK); }
    void TearDown() override { tables::unexamined(tables::exit_engine()); }  // the test may have stopped it

    // Creates BOOKHDR with its primary key on field 1 and, if asked, the
    // secondary indexes on TITLE and CAT_CODE.
    void create_books(const std::string& name = "BOOKHDR", bool secondaries = true) {
        ASSERT_EQ(tables::create_table(name, 5, kBookNames, kBookTypes), tables::OK);
        const int pk[] = {1};
        ASSERT_EQ(tables::add_key(name, 1, pk, tables::KEY_PRIMARY), tables::OK);
        if (secondaries) {
            const int title[] = {2}, cat[] = {4};
            ASSERT_EQ(tables::add_key(name, 1, title, tables::KEY_SECONDARY_MAINTAINED), tables::OK);
            ASSERT_EQ(tables::add_key(name, 1, cat, tables::KEY_SECONDARY_MAINTAINED), tables::OK);
        }
    }

    // BOOKHDR as create_books makes it, holding `count` books: book i (from
    // 1) with code code(i) and title title(i). The engine is stopped after.
    void stopped_library(int count, int (*code)(int), std::string (*title)(int)) {
        create_books();
        const tables::TableHandle t = open("BOOKHDR");
        const tables::RecordHandle r = buffer(t);
        for (int i = 1; i <= count; ++i) ASSERT_EQ(add_book(t, r, code(i), title(i)), tables::OK);
        EXPECT_EQ(tables::close_table(t), tables::OK);
        ASSERT_EQ(tables::exit_engine(), tables::OK);
    }

    tables::TableHandle open(const std::string& name, int index = 0) {
        tables::TableHandle t = 0;
        EXPECT_EQ(tables::open_table(name, &t, index, 0), tables::OK);
        return t;
    }
    tables::RecordHandle buffer(tables::TableHandle t) {
        tables::RecordHandle r = 0;
        EXPECT_EQ(tables::open_record_buffer(t, &r), tables::OK);
        return r;
    }
    tables::ErrorCode add_book(tables::TableHandle t, tables::RecordHandle r, int code, const std::string& title,
                               int cat = 0) {
        EXPECT_EQ(tables::put_long(r, 1, code), tables::OK);
        EXPECT_EQ(tables::put_alpha(r, 2, title.c_str()), tables::OK);
        EXPECT_EQ(tables::put_alpha(r, 3, ("ISBN-" + std::to_string(code)).c_str()), tables::OK);
        EXPECT_EQ(tables::put_long(r, 4, cat), tables::OK);
        EXPECT_EQ(tables::put_alpha(r, 5, ""), tables::OK);
        return tables::insert_record(t, r);
    }
    // The current row's book code.
    int code_of(tables::TableHandle t, tables::RecordHandle r) {
        int32_t v = -1;
        EXPECT_EQ(tables::get_record(t, r), tables::OK);
        EXPECT_EQ(tables::get_long(r, 1, &v), tables::OK);
        return v;
    }
    // Book codes in the handle's order.
    std::vector<int> codes(tables::TableHandle t, tables::RecordHandle r) {
        std::vector<int> out;
        if (tables::first_record(t) != tables::OK) return out;
        do out.push_back(code_of(t, r));
        while (tables::next_record(t) == tables::OK);
        return out;
    }

    TempDir dir;
};

}  // namespace tk_test
