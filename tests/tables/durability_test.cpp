// Replay of the redo log after a crash, the directory lock, and what one change
// costs in syncs.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <map>

#include "support/child_process.h"
#include "support/pxlib_reader.h"
#include "tables/redo_log.h"
#include "tables/table_test_util.h"

using namespace tables;
using tk_test::EngineTest;

namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

std::vector<uint8_t> bytes_of(const std::string& path) {
    std::vector<uint8_t> b;
    EXPECT_EQ(read_whole_file(path, &b), OK);
    return b;
}

class Durability : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stopped_library(
            40, [](int i) { return i * 2; }, [](int i) { return "BOOK " + std::to_string(i); });
    }
    std::vector<std::string> files() const {
        return {"BOOKHDR.DB", "BOOKHDR.PX", "BOOKHDR.X02", "BOOKHDR.Y02", "BOOKHDR.X04", "BOOKHDR.Y04"};
    }

    int crash_during(CommitStage stage, void (*change)()) { return tk_test::crash_during(dir.path(), stage, change); }
    void write_files(const Files& files) {
        for (const auto& [name, bytes] : files) {
            FILE* f = fopen(dir.file(name).c_str(), "wb");
            ASSERT_TRUE(f);
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
};

// A change is durable once its log record is synced: a crash after that,
// before or after the data files were written in place, leaves the change
// whole for the next start, byte for byte as the same change makes it
// without a crash, with no log left.
TEST_F(Durability, ACrashAfterTheLogIsSyncedLeavesTheChangeWholeAtTheNextStart) {
    Files before, uncrashed;
    for (const auto& f : files()) before[f] = bytes_of(dir.file(f));
    const std::string copy = dir.file("uncrashed");
    ASSERT_TRUE(std::filesystem::create_directory(copy));
    for (const auto& f : files()) std::filesystem::copy_file(dir.file(f), copy + "/" + f);
    ASSERT_EQ(init_engine_at(copy), OK);
    tk_test::insert_many_books();
    ASSERT_EQ(exit_engine(), OK);
    for (const auto& f : files()) uncrashed[f] = bytes_of(copy + "/" + f);
    for (CommitStage stage : {CommitStage::LogSynced, CommitStage::DataWritten}) {
        write_files(before);
        ASSERT_EQ(crash_during(stage, tk_test::insert_many_books), 42);
        EXPECT_TRUE(file_exists(dir.file(kRedoLogName)));
        EXPECT_EQ(bytes_of(dir.file("BOOKHDR.DB")) != before["BOOKHDR.DB"], stage == CommitStage::DataWritten);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        EXPECT_FALSE(file_exists(dir.file(kRedoLogName)));
        for (const auto& f : files()) EXPECT_EQ(bytes_of(dir.file(f)), uncrashed[f]) << f;
        const TableHandle t = open("BOOKHDR", 2);
        long n = 0;
        EXPECT_EQ(record_count(t, &n), OK);
        EXPECT_EQ(n, 240);
        ASSERT_EQ(exit_engine(), OK);
        const auto db = tk_test::read_with_pxlib(dir.file("BOOKHDR.DB"));
        EXPECT_TRUE(db.ok) << db.error;
        EXPECT_EQ(db.rows.size(), 240u);
    }
}

void delete_books() { EXPECT_EQ(delete_table("BOOKHDR"), OK); }

// A deletion whose record is synced is finished by the next start, whether
// the crash came before the files went or after.
TEST_F(Durability, ACrashWhileDeletingATableFinishesTheDeletion) {
    Files before;
    for (const auto& f : files()) before[f] = bytes_of(dir.file(f));
    for (CommitStage stage : {CommitStage::LogSynced, CommitStage::DataWritten}) {
        write_files(before);
        ASSERT_EQ(crash_during(stage, delete_books), 42);
        EXPECT_EQ(file_exists(dir.file("BOOKHDR.DB")), stage == CommitStage::LogSynced);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        bool exists = true;
        ASSERT_EQ(table_exists("BOOKHDR", &exists), OK);
        EXPECT_FALSE(exists);
        for (const auto& f : files()) EXPECT_FALSE(file_exists(dir.file(f))) << f;
        ASSERT_EQ(exit_engine(), OK);
    }
}

// A log that does not check out was never completed: applying it would
// write garbage, so it is ignored (whatever the data files hold stays).
TEST_F(Durability, IncompleteOrClearedLogIsIgnored) {
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>& log);
    };
    const Case cases[] = {
        {"torn in the header", [](std::vector<uint8_t>& j) { j.resize(20); }},
        {"a byte of the old images changed", [](std::vector<uint8_t>& j) { j[j.size() / 2 + 256] ^= 1; }},
        {"body cut short", [](std::vector<uint8_t>& j) { j.resize(j.size() - 100); }},
        {"header cleared", [](std::vector<uint8_t>& j) { std::fill(j.begin(), j.begin() + 8, 0); }},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(crash_during(CommitStage::DataWritten, tk_test::insert_many_books), 42) << c.name;
        std::vector<uint8_t> j = bytes_of(dir.file(kRedoLogName));
        ASSERT_GT(j.size(), 1000u);
        c.damage(j);
        FILE* f = fopen(dir.file(kRedoLogName).c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(j.data(), 1, j.size(), f);
        fclose(f);
        std::map<std::string, std::vector<uint8_t>> crashed;
        for (const auto& name : files()) crashed[name] = bytes_of(dir.file(name));
        ASSERT_EQ(init_engine_at(dir.path()), OK) << c.name;
        EXPECT_FALSE(file_exists(dir.file(kRedoLogName))) << c.name;
        for (const auto& name : files()) EXPECT_EQ(bytes_of(dir.file(name)), crashed[name]) << c.name << " " << name;
        ASSERT_EQ(exit_engine(), OK);
        // back to the 40 rows for the next case
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        const TableHandle t = open("BOOKHDR");
        const RecordHandle r = buffer(t);
        EXPECT_EQ(begin_changes(), OK);
        for (int i = 0; i < 200; ++i) {
            EXPECT_EQ(put_long(r, 1, 1001 + i), OK);
            ASSERT_EQ(search_key(t, r, 1, SEARCH_FIRST), OK) << c.name;
            ASSERT_EQ(delete_record(t), OK);
        }
        ASSERT_EQ(commit_changes(), OK);
        ASSERT_EQ(exit_engine(), OK);
    }
}

void add_book_three() { EXPECT_EQ(tk_test::insert_book(3, "THREE"), OK); }

void add_books_three_and_five() {
    add_book_three();
    EXPECT_EQ(tk_test::insert_book(5, "FIVE"), OK);
}

// Where record `n` (from 0) of a log begins, and where its body ends: each
// record starts on a 512-byte piece after the log's first piece, with a
// header of 48 bytes whose fourth 8-byte word is the body's length.
std::pair<size_t, size_t> record_in_log(const std::vector<uint8_t>& log, int n) {
    size_t at = 512, end = 0;
    for (int i = 0; i <= n; ++i) {
        if (i) at = (end + 511) / 512 * 512;
        uint64_t body = 0;
        for (int b = 7; b >= 0; --b) body = body << 8 | log.at(at + 24 + size_t(b));
        end = at + 48 + size_t(body);
    }
    return {at, end};
}

// A record whose header checks out but whose body does not (a byte of it
// changed on the disk) holds nothing sure: it is not replayed, nor is any
// record after it, sound or not; the files stay as the crash left them and
// the log goes.
TEST_F(Durability, ARecordWithADamagedBodyIsNotReplayedNorAnyAfterIt) {
    struct Case {
        const char* what;
        void (*change)();  // its last commit cut at its LogSynced stage
        int commits;
        long rows;  // as the crash left the files
    };
    const Case cases[] = {
        {"the only record, its data not yet written", add_book_three, 1, 40},
        {"the first of two, its data written; the second sound", add_books_three_and_five, 2, 41},
    };
    Files before;
    for (const auto& f : files()) before[f] = bytes_of(dir.file(f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_files(before);
        ASSERT_EQ(tk_test::crash_during(dir.path(), CommitStage::LogSynced, c.change, c.commits), 42);
        std::vector<uint8_t> log = bytes_of(dir.file(kRedoLogName));
        log.at(record_in_log(log, 0).second - 1) ^= 0x01;  // the last byte of the first record's new bytes
        write_files({{kRedoLogName, log}});
        Files crashed;
        for (const auto& f : files()) crashed[f] = bytes_of(dir.file(f));
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        EXPECT_EQ(start_notice(), "");
        long n = 0;
        EXPECT_EQ(record_count(open("BOOKHDR"), &n), OK);
        EXPECT_EQ(n, c.rows);
        ASSERT_EQ(exit_engine(), OK);
        EXPECT_FALSE(file_exists(dir.file(kRedoLogName)));
        for (const auto& f : files()) EXPECT_EQ(bytes_of(dir.file(f)), crashed[f]) << f;
    }
}

// The rollback journal of the engine's older version, left by a crash in
// the middle of a commit, is not a log this engine can read: the start is
// refused, naming it, and the files are left as they are. One whose commit
// was done (its header cleared) is just removed.
TEST_F(Durability, AJournalOfTheOlderVersionLeftByACrashRefusesTheStart) {
    Files before;
    for (const auto& f : files()) before[f] = bytes_of(dir.file(f));
    std::vector<uint8_t> journal(4096, 0);
    std::memcpy(journal.data(), "TKJRNL03", 8);
    write_files({{kRedoLogName, journal}});
    EXPECT_EQ(init_engine_at(dir.path()), ERR_IO);
    EXPECT_EQ(error_detail().rfind(std::string(kRedoLogName) + ": a journal of an older version", 0), 0u)
        << error_detail();
    EXPECT_TRUE(file_exists(dir.file(kRedoLogName)));
    for (const auto& f : files()) EXPECT_EQ(bytes_of(dir.file(f)), before[f]) << f;
    std::fill(journal.begin(), journal.begin() + 8, 0);
    write_files({{kRedoLogName, journal}});
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_FALSE(file_exists(dir.file(kRedoLogName)));
}

// A commit that leaves an index alone must not lose track of what that
// index's file holds: here the category index's count for its block goes
// up, stays (a title change), and comes back, and the file must follow.
TEST_F(Durability, IndexLeftOutOfACommitIsWrittenRightByTheNext) {
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    ASSERT_EQ(add_book(t, r, 1, "FIRST", 3), OK);
    EXPECT_EQ(put_long(r, 1, 4), OK);
    ASSERT_EQ(search_key(t, r, 1, SEARCH_FIRST), OK);
    ASSERT_EQ(get_record(t, r), OK);
    EXPECT_EQ(put_alpha(r, 2, "RETITLED"), OK);
    ASSERT_EQ(update_record(t, r), OK);
    EXPECT_EQ(put_long(r, 1, 1), OK);
    ASSERT_EQ(search_key(t, r, 1, SEARCH_FIRST), OK);
    ASSERT_EQ(delete_record(t), OK);
    ASSERT_EQ(exit_engine(), OK);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    TableHandle by_cat = 0;
    ASSERT_EQ(open_table("BOOKHDR", &by_cat, 4, 0), OK);
    EXPECT_EQ(codes(by_cat, buffer(by_cat)).size(), 40u);
    const auto y = tk_test::read_with_pxlib(dir.file("BOOKHDR.X04"));
    EXPECT_TRUE(y.ok) << y.error;
}

// The log stays between commits with its header cleared: a change whose
// call returned is never rolled back by the next start.
TEST_F(Durability, ReturnedChangeSurvivesACrashRightAfterIt) {
    const pid_t pid = tk_test::fork_limited();
    if (pid == 0) {
        TableHandle t = 0;
        RecordHandle r = 0;
        if (init_engine_at(dir.path()) || open_table("BOOKHDR", &t, 0, 0) || open_record_buffer(t, &r)) _exit(1);
        for (int code : {1, 3}) {
            EXPECT_EQ(put_long(r, 1, code), OK);
            EXPECT_EQ(put_alpha(r, 2, "KEPT"), OK);
            if (insert_record(t, r) != OK) _exit(1);
        }
        _exit(file_exists(dir.file(kRedoLogName)) ? 0 : 1);
    }
    const int status = tk_test::ChildGuard(pid).wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    const std::vector<int> got = codes(t, r);
    ASSERT_EQ(got.size(), 42u);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 2);
    EXPECT_EQ(got[2], 3);
}

TEST_F(Durability, SecondProcessIsRefusedWhileTheDirectoryIsHeld) {
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = tk_test::fork_limited();
    if (pid == 0) {
        close(ready[0]);
        close(done[1]);
        char c = init_engine_at(dir.path()) == OK ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        if (read(done[0], &c, 1) != 1) _exit(1);
        _exit(0);
    }
    tk_test::ChildGuard child(pid);
    close(ready[1]);
    close(done[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const auto before = bytes_of(dir.file("BOOKHDR.DB"));
    EXPECT_EQ(init_engine_at(dir.path()), ERR_DIRECTORY_IN_USE);
    EXPECT_NE(error_text(ERR_DIRECTORY_IN_USE).find("in use"), std::string::npos);
    EXPECT_EQ(bytes_of(dir.file("BOOKHDR.DB")), before);
    ASSERT_EQ(write(done[1], "x", 1), 1);
    child.wait();
    close(ready[0]);
    close(done[1]);
    // the lock dies with its holder
    EXPECT_EQ(init_engine_at(dir.path()), OK);
}

// A backup, or a check that opens the directory's files, closes its own
// descriptor of the lock file: the directory must stay locked.
TEST_F(Durability, ClosingAnotherDescriptorOfTheLockFileKeepsTheDirectoryLocked) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = tk_test::fork_limited();
    if (pid == 0) {
        close(go[1]);
        char c = 0;
        if (read(go[0], &c, 1) != 1) _exit(1);
        _exit(init_engine_at(dir.path()) == ERR_DIRECTORY_IN_USE ? 0 : 2);
    }
    tk_test::ChildGuard child(pid);
    close(go[0]);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const int other = ::open(dir.file(kLockName).c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ::close(other);
    ASSERT_EQ(write(go[1], "x", 1), 1);
    close(go[1]);
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second process took the directory";
}

// What a change costs in syncs: one, the log's; the first of a session one
// more, the log's directory entry. The data files wait for a checkpoint:
// exit_engine, and the change that finds the log past its threshold, sync
// each file written since, the directory when an entry changed, and (at a
// change) the log's new header.
TEST_F(Durability, AChangeCostsOneSyncOfTheLogAndTheFilesWaitForACheckpoint) {
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    uint64_t before = sync_count();
    ASSERT_EQ(add_book(t, r, 3, "ONE MORE"), OK);
    EXPECT_EQ(sync_count() - before, 2u);
    before = sync_count();
    ASSERT_EQ(add_book(t, r, 5, "AND ONE MORE"), OK);
    EXPECT_EQ(sync_count() - before, 1u);
    const char* names[] = {"A"};
    const char* types[] = {"S"};
    before = sync_count();
    ASSERT_EQ(create_table("PLAIN", 1, names, types), OK);
    EXPECT_EQ(sync_count() - before, 1u);
    const TableHandle p = open("PLAIN");
    const RecordHandle pr = buffer(p);
    EXPECT_EQ(put_short(pr, 1, 7), OK);
    before = sync_count();
    ASSERT_EQ(append_record(p, pr), OK);
    EXPECT_EQ(sync_count() - before, 1u);
    // BOOKHDR's six files (.DB .PX and two .Xnn/.Ynn pairs), PLAIN.DB, and
    // the directory that holds the new file.
    before = sync_count();
    ASSERT_EQ(exit_engine(), OK);
    EXPECT_EQ(sync_count() - before, 6u + 1u + 1u);
    EXPECT_FALSE(file_exists(dir.file(kRedoLogName)));

    set_checkpoint_threshold(1);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle again = open("BOOKHDR");
    const RecordHandle ar = buffer(again);
    ASSERT_EQ(add_book(again, ar, 7, "SEVEN"), OK);
    before = sync_count();
    ASSERT_EQ(add_book(again, ar, 9, "NINE"), OK);
    set_checkpoint_threshold(0);
    EXPECT_EQ(sync_count() - before, 6u + 1u + 1u);
}

}  // namespace

namespace {

TEST_F(Durability, TemporaryTablesSkipTheLogAndTheSyncs) {
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    create_books("WORK", false);
    ASSERT_EQ(set_temporary("WORK", true), OK);
    const TableHandle t = open("WORK");
    const RecordHandle r = buffer(t);
    const uint64_t before = sync_count();
    for (int i = 1; i <= 20; ++i) ASSERT_EQ(add_book(t, r, i, "W"), OK);
    EXPECT_EQ(sync_count(), before);
    // still on disk at once, and readable
    const auto db = tk_test::read_with_pxlib(dir.file("WORK.DB"));
    ASSERT_TRUE(db.ok) << db.error;
    EXPECT_EQ(db.rows.size(), 20u);
    EXPECT_EQ(close_table(t), OK);
    // a damaged work table can still be deleted
    FILE* f = fopen(dir.file("WORK.DB").c_str(), "wb");
    fputs("garbage", f);
    fclose(f);
    ASSERT_EQ(exit_engine(), OK);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    TableHandle h = 0;
    EXPECT_EQ(open_table("WORK", &h, 0, 0), ERR_TABLE_CORRUPT);
    EXPECT_EQ(delete_table("WORK"), OK);
    EXPECT_FALSE(file_exists(dir.file("WORK.DB")));
    EXPECT_FALSE(file_exists(dir.file("WORK.PX")));
}

// A work table made and marked in one group, as the reports make theirs,
// is created, filled, keyed and removed without the log: no record (a
// removal's holds the file's bytes) and no sync.
TEST_F(Durability, AWorkTableMadeAndMarkedInOneGroupNeverTouchesTheLog) {
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const uint64_t before = sync_count();
    ASSERT_EQ(begin_changes(), OK);
    ASSERT_EQ(create_table("WORK", 5, tk_test::kBookNames, tk_test::kBookTypes), OK);
    ASSERT_EQ(set_temporary("WORK", true), OK);
    TableHandle t = open("WORK");
    const RecordHandle r = buffer(t);
    for (int i = 300; i >= 1; --i) ASSERT_EQ(add_book(t, r, i, "W"), OK);
    EXPECT_EQ(close_table(t), OK);
    const int key[] = {1};
    ASSERT_EQ(add_key("WORK", 1, key, KEY_PRIMARY), OK);
    ASSERT_EQ(commit_changes(), OK);
    t = open("WORK");
    EXPECT_EQ(codes(t, r).front(), 1);
    EXPECT_EQ(close_record_buffer(r), OK);
    EXPECT_EQ(close_table(t), OK);
    EXPECT_EQ(delete_table("WORK"), OK);
    EXPECT_FALSE(file_exists(dir.file("WORK.DB")));
    EXPECT_FALSE(file_exists(dir.file("WORK.PX")));
    EXPECT_FALSE(file_exists(dir.file(kRedoLogName)));
    EXPECT_EQ(sync_count(), before);
}

}  // namespace

namespace {

// A commit that fails changes nothing: the files, the rows every handle
// sees, and no later commit writes any of it.
enum class Failure { LogBlocked, AfterLog, AfterDataWritten };
Failure g_failure;
bool g_armed = false;

bool failing_hook(CommitStage s) {
    if (!g_armed) return true;
    if (g_failure == Failure::AfterLog) return s != CommitStage::LogSynced;
    if (g_failure == Failure::AfterDataWritten) return s != CommitStage::DataWritten;
    return true;
}

using Rows = std::vector<std::pair<int, std::string>>;

class FailedCommit : public Durability {
protected:
    void TearDown() override {
        set_commit_hook(nullptr);
        Durability::TearDown();
    }
    // (code, title) in the handle's order.
    Rows rows(TableHandle t, RecordHandle r) {
        Rows out;
        char title[52];
        if (first_record(t) != OK) return out;
        do {
            EXPECT_EQ(get_record(t, r), OK);
            EXPECT_EQ(get_alpha(r, 2, sizeof title, title), OK);
            out.push_back({code_of(t, r), title});
        } while (next_record(t) == OK);
        return out;
    }
    void arm(Failure f) {
        g_failure = f;
        g_armed = true;
        if (f == Failure::LogBlocked) {
            ::unlink(dir.file(kRedoLogName).c_str());
            ASSERT_EQ(::mkdir(dir.file(kRedoLogName).c_str(), 0755), 0);
        }
    }
    void disarm() {
        g_armed = false;
        ::rmdir(dir.file(kRedoLogName).c_str());
    }
};

ErrorCode set_title(TableHandle t, RecordHandle r, int code, const char* title) {
    EXPECT_EQ(put_long(r, 1, code), OK);
    if (ErrorCode e = search_key(t, r, 1, SEARCH_FIRST)) return e;
    EXPECT_EQ(get_record(t, r), OK);
    EXPECT_EQ(put_alpha(r, 2, title), OK);
    return update_record(t, r);
}

TEST_F(FailedCommit, LeavesFilesAndEveryHandleAsTheLastCommitAndIsNeverWrittenLater) {
    set_commit_hook(failing_hook);
    struct Op {
        const char* name;
        ErrorCode (*run)(TableHandle t, RecordHandle r);  // the last call's result
    };
    const Op ops[] = {
        {"update", [](TableHandle t, RecordHandle r) { return set_title(t, r, 10, "CHANGED"); }},
        {"insert",
         [](TableHandle t, RecordHandle r) {
             EXPECT_EQ(put_long(r, 1, 11), OK);
             EXPECT_EQ(put_alpha(r, 2, "NEW"), OK);
             return insert_record(t, r);
         }},
        {"delete",
         [](TableHandle t, RecordHandle r) {
             EXPECT_EQ(put_long(r, 1, 10), OK);
             if (ErrorCode e = search_key(t, r, 1, SEARCH_FIRST)) return e;
             return delete_record(t);
         }},
        {"group",
         [](TableHandle t, RecordHandle r) {
             EXPECT_EQ(begin_changes(), OK);
             EXPECT_EQ(set_title(t, r, 12, "IN A GROUP"), OK);
             EXPECT_EQ(put_long(r, 1, 13), OK);
             EXPECT_EQ(put_alpha(r, 2, "GROUPED"), OK);
             EXPECT_EQ(insert_record(t, r), OK);
             EXPECT_EQ(put_long(r, 1, 14), OK);
             EXPECT_EQ(search_key(t, r, 1, SEARCH_FIRST), OK);
             EXPECT_EQ(delete_record(t), OK);
             return commit_changes();
         }},
    };
    const std::pair<Failure, const char*> failures[] = {{Failure::LogBlocked, "log blocked"},
                                                        {Failure::AfterLog, "after the log"},
                                                        {Failure::AfterDataWritten, "after the data"}};
    int later = 0;
    for (const auto& [failure, how] : failures)
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(op.name) + ", " + how);
            ASSERT_EQ(init_engine_at(dir.path()), OK);
            const TableHandle by_code = open("BOOKHDR"), by_title = open("BOOKHDR", 2);
            const RecordHandle r = buffer(by_code);
            const Rows codes_before = rows(by_code, r), titles_before = rows(by_title, r);
            std::map<std::string, std::vector<uint8_t>> files_before;
            for (const auto& f : files()) files_before[f] = bytes_of(dir.file(f));
            EXPECT_EQ(put_long(r, 1, 10), OK);
            ASSERT_EQ(search_key(by_code, r, 1, SEARCH_FIRST), OK);
            EXPECT_EQ(put_alpha(r, 2, "BOOK 5"), OK);
            ASSERT_EQ(search_key(by_title, r, 1, SEARCH_FIRST), OK);

            arm(failure);
            EXPECT_NE(op.run(by_code, r), OK);
            disarm();
            // the handle that changed book 10 is back on it
            if (std::string(op.name) == "update") {
                EXPECT_EQ(code_of(by_code, r), 10);
            }
            EXPECT_EQ(rows(by_code, r), codes_before);
            EXPECT_EQ(rows(by_title, r), titles_before);
            for (const auto& f : files()) EXPECT_EQ(bytes_of(dir.file(f)), files_before[f]) << f;

            const std::string title = "LATER " + std::to_string(++later);
            ASSERT_EQ(set_title(by_code, r, 20 + 2 * later, title.c_str()), OK);
            ASSERT_EQ(exit_engine(), OK);
            ASSERT_EQ(init_engine_at(dir.path()), OK);
            Rows want = codes_before;
            for (auto& [code, t] : want)
                if (code == 20 + 2 * later) t = title;
            const TableHandle again = open("BOOKHDR");
            EXPECT_EQ(rows(again, buffer(again)), want);
            ASSERT_EQ(exit_engine(), OK);
            for (const auto& f : {"BOOKHDR.DB", "BOOKHDR.X02"}) {
                const auto px = tk_test::read_with_pxlib(dir.file(f));
                EXPECT_TRUE(px.ok) << f << ": " << px.error;
                EXPECT_EQ(px.rows.size(), 40u) << f;
            }
        }
}

// A table created in a failed group is gone again, with its handles.
TEST_F(FailedCommit, TableCreatedInAFailedGroupIsGoneWithItsHandles) {
    set_commit_hook(failing_hook);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    ASSERT_EQ(begin_changes(), OK);
    create_books("NEWBOOKS", false);
    const TableHandle t = open("NEWBOOKS");
    ASSERT_EQ(add_book(t, buffer(t), 1, "ONE"), OK);
    arm(Failure::AfterDataWritten);
    EXPECT_NE(commit_changes(), OK);
    disarm();
    bool exists = true;
    ASSERT_EQ(table_exists("NEWBOOKS", &exists), OK);
    EXPECT_FALSE(exists);
    EXPECT_FALSE(file_exists(dir.file("NEWBOOKS.DB")));
    long n = 0;
    EXPECT_EQ(record_count(t, &n), ERR_INVALID_TABLE_HANDLE);
    ASSERT_EQ(exit_engine(), OK);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    ASSERT_EQ(table_exists("NEWBOOKS", &exists), OK);
    EXPECT_FALSE(exists);
}

}  // namespace
