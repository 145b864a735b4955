// The engine's own faults, each reproduced on a file system that fails on
// call (fault_file_system.h) or by a crash: what a failed change leaves when
// its rollback fails too, a read-only table file, a log left by a crash
// with a backup restored over its files.
#include <cerrno>
#include <cstdlib>
#include <map>

#include "support/child_process.h"
#include "support/pxlib_reader.h"
#include "tables/fault_file_system.h"
#include "tables/file_system.h"
#include "tables/redo_log.h"
#include "tables/table_test_util.h"

using namespace tables;
using tk_test::EngineTest;
using tk_test::Fault;
using tk_test::FaultFileSystem;

namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

class Faults : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stopped_library(
            40, [](int i) { return i * 2; }, [](int i) { return "BOOK " + std::to_string(i); });
    }
    void TearDown() override {
        set_commit_hook(nullptr);
        use_file_system(nullptr);
        EngineTest::TearDown();
    }
    Files files(bool with_log = false) const {
        Files out;
        for (const char* f : {"BOOKHDR.DB", "BOOKHDR.PX", "BOOKHDR.X02", "BOOKHDR.Y02", "BOOKHDR.X04", "BOOKHDR.Y04"})
            EXPECT_EQ(read_whole_file(dir.file(f), &out[f]), OK);
        if (with_log) {
            EXPECT_EQ(read_whole_file(dir.file(kRedoLogName), &out[kRedoLogName]), OK);
        }
        return out;
    }
    void restore(const Files& backup) {
        for (const auto& [name, bytes] : backup) {
            FILE* f = fopen(dir.file(name).c_str(), "wb");
            ASSERT_TRUE(f);
            if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
    long rows_at_start() {
        EXPECT_EQ(init_engine_at(dir.path()), OK);
        long n = -1;
        EXPECT_EQ(record_count(open("BOOKHDR"), &n), OK);
        EXPECT_EQ(exit_engine(), OK);
        return n;
    }
};

FaultFileSystem* g_dying = nullptr;

TEST_F(Faults, AFailedRollbackRefusesEveryLaterCallAndLeavesTheLogForTheNextStart) {
    const Files before = files();
    FaultFileSystem fs(dir.path());
    use_file_system(&fs);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    // The disk dies after the log is synced, in the middle of the data.
    g_dying = &fs;
    set_commit_hook([](CommitStage s) {
        if (s == CommitStage::LogSynced && g_dying) g_dying->arm(4, Fault::DeadDisk);
        g_dying = nullptr;
        return true;
    });
    EXPECT_NE(add_book(t, r, 3, "LOST"), OK);
    ASSERT_TRUE(fs.hit());
    // The disk comes back: nothing may be written over the half-written files.
    fs.arm();
    const Files broken = files(true);
    EXPECT_FALSE(broken == before);
    EXPECT_EQ(add_book(t, r, 5, "REFUSED"), ERR_ROLLBACK_FAILED);
    long n = 0;
    EXPECT_EQ(record_count(t, &n), ERR_ROLLBACK_FAILED);
    EXPECT_EQ(exit_engine(), ERR_ROLLBACK_FAILED);
    EXPECT_TRUE(files(true) == broken) << "written after the failed rollback";
    // The change's record was synced before the disk died: the next start
    // replays it, and the change is whole.
    use_file_system(nullptr);
    EXPECT_EQ(rows_at_start(), 41);
    EXPECT_FALSE(file_exists(dir.file(kRedoLogName)));
    const auto db = tk_test::read_with_pxlib(dir.file("BOOKHDR.DB"));
    EXPECT_TRUE(db.ok) << db.error;
    EXPECT_EQ(db.rows.size(), 41u);
}

// A read-only file refuses a save into its table. Nothing was written, so
// nothing is to be undone: the engine goes on, and the next start works
// though the file is still read-only. After a crash, only a start that has
// to write the logged change into the file fails, and keeps the log.
TEST_F(Faults, AReadOnlyTableFileRefusesTheSaveAndLocksNobodyOut) {
    const Files before = files();
    for (const char* file : {"BOOKHDR.DB", "BOOKHDR.Y04"}) {
        SCOPED_TRACE(file);
        FaultFileSystem fs(dir.path());
        fs.refuse_writes(file);
        use_file_system(&fs);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        const TableHandle t = open("BOOKHDR");
        EXPECT_EQ(add_book(t, buffer(t), 3, "REFUSED"), ERR_IO);
        const char* names[] = {"N"};
        const char* types[] = {"N"};
        EXPECT_EQ(create_table("OTHER", 1, names, types), OK) << "a later change of another table";
        EXPECT_EQ(delete_table("OTHER"), OK);
        EXPECT_EQ(exit_engine(), OK);
        EXPECT_EQ(rows_at_start(), 40) << "the next start, the file still read-only";
        use_file_system(nullptr);
        EXPECT_TRUE(files() == before);
    }
    // A crash after the log was synced: when the data files already hold the
    // change, the start writes nothing into the read-only file; before they
    // do, it must, fails naming the file, and keeps the log for a start that
    // can.
    for (CommitStage stage : {CommitStage::DataWritten, CommitStage::LogSynced}) {
        restore(before);
        ASSERT_EQ(tk_test::crash_during(dir.path(), stage, tk_test::insert_many_books), 42);
        {
            FaultFileSystem fs(dir.path());
            fs.refuse_writes("BOOKHDR.DB");
            use_file_system(&fs);
            if (stage == CommitStage::DataWritten) {
                EXPECT_EQ(rows_at_start(), 240);
            } else {
                EXPECT_EQ(init_engine_at(dir.path()), ERR_IO);
                EXPECT_EQ(error_detail(), "BOOKHDR.DB: Permission denied");
                EXPECT_TRUE(file_exists(dir.file(kRedoLogName)));
            }
            use_file_system(nullptr);
        }
        EXPECT_EQ(rows_at_start(), 240);
        EXPECT_FALSE(file_exists(dir.file(kRedoLogName)));
    }
}

void insert_into_both() {
    TableHandle books = 0, plain = 0;
    RecordHandle r = 0, p = 0;
    EXPECT_EQ(open_table("BOOKHDR", &books, 0, 0), OK);
    EXPECT_EQ(open_record_buffer(books, &r), OK);
    EXPECT_EQ(open_table("PLAIN", &plain, 0, 0), OK);
    EXPECT_EQ(open_record_buffer(plain, &p), OK);
    EXPECT_EQ(begin_changes(), OK);
    for (int code = 1; code < 30; code += 2) {
        EXPECT_EQ(put_long(r, 1, code), OK);
        EXPECT_EQ(put_alpha(r, 2, "CRASHED"), OK);
        EXPECT_EQ(insert_record(books, r), OK);
        EXPECT_EQ(put_long(p, 1, code), OK);
        EXPECT_EQ(append_record(plain, p), OK);
    }
    EXPECT_EQ(commit_changes(), OK);
}

// After a crash left its log, the user copies a backup over the data
// files. The log belongs to the files as the crash left them: rolled back
// onto the backup it would write old blocks over it. Such a table is left as
// it is, the others of the commit rolled back; the log is set aside and
// the start says so, naming the table.
TEST_F(Faults, ALogIsNeverReplayedOntoABackupCopiedOverItsFiles) {
    const Files backup = files();
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const char* names[] = {"N"};
    const char* types[] = {"N"};
    ASSERT_EQ(create_table("PLAIN", 1, names, types), OK);
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    for (int code = 81; code <= 99; code += 2) ASSERT_EQ(add_book(t, r, code, "AFTER THE BACKUP"), OK);
    ASSERT_EQ(exit_engine(), OK);
    std::vector<uint8_t> plain_before;
    EXPECT_EQ(read_whole_file(dir.file("PLAIN.DB"), &plain_before), OK);

    ASSERT_EQ(tk_test::crash_during(dir.path(), CommitStage::DataWritten, insert_into_both), 42);
    restore(backup);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_NE(start_notice().find("BOOKHDR"), std::string::npos) << start_notice();
    EXPECT_EQ(start_notice().find("PLAIN"), std::string::npos) << start_notice();
    long n = 0;
    EXPECT_EQ(record_count(open("BOOKHDR"), &n), OK);
    EXPECT_EQ(n, 40);
    ASSERT_EQ(exit_engine(), OK);
    EXPECT_TRUE(files() == backup) << "the log was replayed onto the backup";
    std::vector<uint8_t> plain_after;
    EXPECT_EQ(read_whole_file(dir.file("PLAIN.DB"), &plain_after), OK);
    EXPECT_TRUE(plain_after == plain_before) << "the table the backup left alone is rolled back";
    EXPECT_FALSE(file_exists(dir.file(kRedoLogName)));
    EXPECT_TRUE(file_exists(dir.file(kOldRedoLogName)));
    // The next start has nothing to say.
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_EQ(start_notice(), "");
}

void append_to(const char* table, int value) {
    TableHandle t = 0;
    RecordHandle r = 0;
    EXPECT_EQ(open_table(table, &t, 0, 0), OK);
    EXPECT_EQ(open_record_buffer(t, &r), OK);
    EXPECT_EQ(put_long(r, 1, value), OK);
    EXPECT_EQ(append_record(t, r), OK);
    EXPECT_EQ(close_table(t), OK);
}

// The same after a run of changes, each its own record: the one that
// touches the restored table is dropped, and with it each later record
// that touches a table of a dropped one, so that no table gets a change
// whose own record was set aside; a record before them, or apart from
// them, is replayed.
TEST_F(Faults, ARecordSetAsideTakesEveryLaterRecordThatSharesATableWithIt) {
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const char* names[] = {"N"};
    const char* types[] = {"N"};
    for (const char* t : {"PLAIN", "OTHER", "THIRD"}) ASSERT_EQ(create_table(t, 1, names, types), OK);
    ASSERT_EQ(exit_engine(), OK);
    const Files backup = files();
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle books = open("BOOKHDR");
    for (int code = 81; code <= 99; code += 2) ASSERT_EQ(add_book(books, buffer(books), code, "AFTER THE BACKUP"), OK);
    ASSERT_EQ(exit_engine(), OK);
    Files before;
    for (const char* f : {"PLAIN.DB", "OTHER.DB", "THIRD.DB"}) ASSERT_EQ(read_whole_file(dir.file(f), &before[f]), OK);
    tk_test::TempDir kept;  // PLAIN.DB after the first record
    const pid_t pid = tk_test::fork_limited();
    if (pid == 0) {
        if (init_engine_at(dir.path()) != OK) _exit(1);
        append_to("PLAIN", 1);  // 1: replayed
        std::vector<uint8_t> plain;
        EXPECT_EQ(read_whole_file(dir.file("PLAIN.DB"), &plain), OK);
        FILE* f = fopen(kept.file("PLAIN.DB").c_str(), "wb");
        if (!f || fwrite(plain.data(), 1, plain.size(), f) != plain.size() || fclose(f) != 0) _exit(2);
        EXPECT_EQ(begin_changes(), tables::OK);  // 2: touches the restored table, dropped
        EXPECT_EQ(tk_test::insert_book(3, "CRASHED"), OK);
        append_to("PLAIN", 2);
        if (commit_changes() != OK) _exit(3);
        EXPECT_EQ(begin_changes(), tables::OK);  // 3: shares PLAIN with 2, dropped
        append_to("PLAIN", 3);
        append_to("OTHER", 3);
        if (commit_changes() != OK) _exit(4);
        append_to("THIRD", 4);  // 4: apart from them, replayed
        _exit(0);               // a crash: the log keeps all four
    }
    const int status = tk_test::ChildGuard(pid).wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<uint8_t> plain_kept, third_after;
    EXPECT_EQ(read_whole_file(kept.file("PLAIN.DB"), &plain_kept), OK);
    EXPECT_EQ(read_whole_file(dir.file("THIRD.DB"), &third_after), OK);
    restore(backup);

    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_NE(start_notice().find("BOOKHDR"), std::string::npos) << start_notice();
    for (const char* t : {"PLAIN", "OTHER", "THIRD"})
        EXPECT_EQ(start_notice().find(t), std::string::npos) << start_notice();
    ASSERT_EQ(exit_engine(), OK);
    EXPECT_TRUE(files() == backup) << "the log was replayed onto the backup";
    const Files want = {{"PLAIN.DB", plain_kept}, {"OTHER.DB", before["OTHER.DB"]}, {"THIRD.DB", third_after}};
    for (const auto& [name, bytes] : want) {
        std::vector<uint8_t> now;
        EXPECT_EQ(read_whole_file(dir.file(name), &now), OK);
        EXPECT_TRUE(now == bytes) << name;
    }
    EXPECT_FALSE(plain_kept == before["PLAIN.DB"]);
    EXPECT_FALSE(third_after == before["THIRD.DB"]);
    EXPECT_TRUE(file_exists(dir.file(kOldRedoLogName)));
}

// An error that comes from a file names the file and gives the system's
// reason, for the programs' messages; the next call that succeeds has none.
// (A lock file that cannot be written starts the engine read-only:
// read_only_test.cpp.)
void rename_book_40() {
    TableHandle books = 0;
    RecordHandle r = 0;
    // Runs in a child: a step that fails ends it with a status the crash's
    // caller does not expect.
    if (open_table("BOOKHDR", &books, 0, 0) != OK || open_record_buffer(books, &r) != OK || put_long(r, 1, 40) != OK ||
        search_key(books, r, 1, SEARCH_FIRST) != OK || get_record(books, r) != OK || put_alpha(r, 2, "RENAMED") != OK)
        std::_Exit(5);
    unexamined(update_record(books, r));  // the crash ends the child before it returns
}

// The log keeps only the bytes a change changes, and a checksum of the block
// they lie in as it was: a backup whose block holds the changed row as it was
// but differs elsewhere in the block (another book's ISBN, a piece of the
// file away) is still not the file the log was written against.
TEST_F(Faults, ABackupThatDiffersOnlyAroundTheChangedBytesIsLeftAlone) {
    ASSERT_EQ(tk_test::crash_during(dir.path(), CommitStage::LogSynced, rename_book_40), 42);
    Files backup = files();
    std::vector<uint8_t>& db = backup["BOOKHDR.DB"];
    const std::string text(db.begin(), db.end());
    const size_t renamed = text.find("BOOK 20"), other = text.find("ISBN-26");
    ASSERT_NE(renamed, std::string::npos);
    ASSERT_NE(other, std::string::npos);
    ASSERT_GT(renamed - other, 512u) << "the two lie in one piece of the file";
    db[other + 5] = 'X';
    restore(backup);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_NE(start_notice().find("BOOKHDR"), std::string::npos) << start_notice();
    ASSERT_EQ(exit_engine(), OK);
    EXPECT_TRUE(files() == backup) << "the log was replayed onto the backup";
}

TEST_F(Faults, AFileErrorNamesTheFileAndTheSystemsReason) {
    struct Case {
        const char* what;
        const char* file;  // refused for writing
        int error;
        const char* detail;
    };
    const Case cases[] = {
        {"a read-only directory without a log yet", kRedoLogName, EACCES, "TOMEKEEP.JNL: Permission denied"},
        {"a read-only index file", "BOOKHDR.X02", EACCES, "BOOKHDR.X02: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultFileSystem fs(dir.path());
        fs.refuse_writes(c.file, c.error);
        use_file_system(&fs);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        const TableHandle t = open("BOOKHDR");
        const RecordHandle r = buffer(t);
        EXPECT_EQ(add_book(t, r, 3, "REFUSED"), ERR_IO);
        EXPECT_EQ(error_detail(), c.detail);
        EXPECT_EQ(first_record(t), OK);
        EXPECT_EQ(error_detail(), "");
        EXPECT_EQ(exit_engine(), OK);
        use_file_system(nullptr);
    }
}

}  // namespace

namespace {

// The power-cut model itself: a sync makes a file's bytes durable, and its
// length only with the length flag (fsync); without it (fdatasync) the
// disk keeps the length of the last sync that had it, so a shrink leaves
// its cut-off tail and a growth loses what it added. The engine's syncs
// are right only if this model is.
TEST(FaultFileSystemModel, APowerCutKeepsWhatTheSyncsMadeDurable) {
    struct Case {
        const char* what;
        std::string written;  // over "ABCDEFGH", at 0, the length set to its size
        int sync;             // 0: none, 1: without the length, 2: with it
        std::string durable;
    };
    const Case cases[] = {
        {"grown, synced with its length", "abcdefghIJ", 2, "abcdefghIJ"},
        {"grown, synced without", "abcdefghIJ", 1, "abcdefgh"},
        {"shrunk, synced with its length", "abcd", 2, "abcd"},
        {"shrunk, synced without", "abcd", 1, "abcdEFGH"},
        {"changed in place, synced without", "abcdefgh", 1, "abcdefgh"},
        {"changed, not synced", "abcd", 0, "ABCDEFGH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tk_test::TempDir dir;
        {
            FILE* f = fopen(dir.file("T.DB").c_str(), "wb");
            ASSERT_TRUE(f);
            fputs("ABCDEFGH", f);
            fclose(f);
        }
        FaultFileSystem fs(dir.path());
        std::unique_ptr<File> f;
        ASSERT_EQ(fs.open(dir.file("T.DB"), Access::ReadWrite, &f), 0);
        ASSERT_EQ(f->write(0, c.written.data(), c.written.size()), 0);
        ASSERT_EQ(f->truncate(c.written.size()), 0);
        if (c.sync) {
            ASSERT_EQ(f->sync(c.sync == 2), 0);
        }
        f.reset();
        fs.lose_power(0);
        std::vector<uint8_t> after;
        ASSERT_EQ(read_whole_file(dir.file("T.DB"), &after), OK);
        EXPECT_EQ(std::string(after.begin(), after.end()), c.durable);
    }
}

}  // namespace
