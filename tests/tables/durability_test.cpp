// Journal rollback after a crash, the directory lock, and what one change
// costs in syncs.
#include <signal.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "support/pxlib_reader.h"
#include "tables/journal.h"
#include "tables/table_test_util.h"

using namespace tables;
using tk_test::EngineTest;

namespace {

std::vector<uint8_t> bytes_of(const std::string& path) {
    std::vector<uint8_t> b;
    read_whole_file(path, &b);
    return b;
}

class Durability : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        create_books();
        const TableHandle t = open("BOOKHDR");
        const RecordHandle r = buffer(t);
        for (int i = 1; i <= 40; ++i) ASSERT_EQ(add_book(t, r, i * 2, "BOOK " + std::to_string(i)), OK);
        close_table(t);
        ASSERT_EQ(exit_engine(), OK);
    }
    std::vector<std::string> files() const {
        return {"BOOKHDR.DB", "BOOKHDR.PX", "BOOKHDR.X02", "BOOKHDR.Y02", "BOOKHDR.X04", "BOOKHDR.Y04"};
    }

    // Runs `change` in a child that dies at `stage` of its commit; returns
    // the child's exit status.
    int crash_during(CommitStage stage, void (*change)()) {
        static CommitStage when;
        when = stage;
        const pid_t pid = fork();
        if (pid == 0) {
            set_commit_hook([](CommitStage s) {
                if (s == when) _exit(42);
            });
            if (init_engine_at(dir.path()) != OK) _exit(1);
            change();
            _exit(2);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

void insert_many() {
    TableHandle t = 0;
    RecordHandle r = 0;
    open_table("BOOKHDR", &t, 0, 0);
    open_record_buffer(t, &r);
    begin_changes();
    for (int i = 0; i < 200; ++i) {
        put_long(r, 1, 1001 + i);
        put_alpha(r, 2, "CRASH");
        insert_record(t, r);
    }
    commit_changes();
}

TEST_F(Durability, CrashAfterDataWritesIsRolledBackAtTheNextStart) {
    std::map<std::string, std::vector<uint8_t>> before;
    for (const auto& f : files()) before[f] = bytes_of(dir.file(f));
    for (CommitStage stage : {CommitStage::JournalSynced, CommitStage::DataWritten}) {
        ASSERT_EQ(crash_during(stage, insert_many), 42);
        EXPECT_TRUE(file_exists(dir.file(kJournalName)));
        if (stage == CommitStage::DataWritten) {
            EXPECT_NE(bytes_of(dir.file("BOOKHDR.DB")), before["BOOKHDR.DB"]);
        }
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        EXPECT_FALSE(file_exists(dir.file(kJournalName)));
        for (const auto& f : files()) EXPECT_EQ(bytes_of(dir.file(f)), before[f]) << f;
        const TableHandle t = open("BOOKHDR", 2);
        long n = 0;
        record_count(t, &n);
        EXPECT_EQ(n, 40);
        ASSERT_EQ(exit_engine(), OK);
        const auto db = tk_test::read_with_pxlib(dir.file("BOOKHDR.DB"));
        EXPECT_TRUE(db.ok) << db.error;
    }
}

void create_and_delete() {
    delete_table("BOOKHDR");
}

TEST_F(Durability, CrashWhileDeletingATableBringsItBack) {
    std::map<std::string, std::vector<uint8_t>> before;
    for (const auto& f : files()) before[f] = bytes_of(dir.file(f));
    ASSERT_EQ(crash_during(CommitStage::DataWritten, create_and_delete), 42);
    EXPECT_FALSE(file_exists(dir.file("BOOKHDR.DB")));
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    for (const auto& f : files()) EXPECT_EQ(bytes_of(dir.file(f)), before[f]) << f;
}

TEST_F(Durability, TornJournalIsDiscarded) {
    const auto before = bytes_of(dir.file("BOOKHDR.DB"));
    FILE* j = fopen(dir.file(kJournalName).c_str(), "wb");
    ASSERT_TRUE(j);
    fputs("TKJRNL01 torn", j);
    fclose(j);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_FALSE(file_exists(dir.file(kJournalName)));
    EXPECT_EQ(bytes_of(dir.file("BOOKHDR.DB")), before);
}

TEST_F(Durability, SecondProcessIsRefusedWhileTheDirectoryIsHeld) {
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        char c = init_engine_at(dir.path()) == OK ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        if (read(done[0], &c, 1) != 1) _exit(1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const auto before = bytes_of(dir.file("BOOKHDR.DB"));
    EXPECT_EQ(init_engine_at(dir.path()), ERR_DIRECTORY_IN_USE);
    EXPECT_NE(error_text(ERR_DIRECTORY_IN_USE).find("in use"), std::string::npos);
    EXPECT_EQ(bytes_of(dir.file("BOOKHDR.DB")), before);
    ASSERT_EQ(write(done[1], "x", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    // the lock dies with its holder
    EXPECT_EQ(init_engine_at(dir.path()), OK);
}

TEST_F(Durability, OneInsertCostsOneSyncPerFileItChangesAndThree) {
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    const uint64_t before = sync_count();
    ASSERT_EQ(add_book(t, r, 3, "ONE MORE"), OK);
    // journal, its directory entry, six files (.DB .PX and two .Xnn/.Ynn pairs), the journal's removal
    EXPECT_EQ(sync_count() - before, 3u + 6u);
    const char* names[] = {"A"};
    const char* types[] = {"S"};
    ASSERT_EQ(create_table("PLAIN", 1, names, types), OK);
    const TableHandle p = open("PLAIN");
    const RecordHandle pr = buffer(p);
    put_short(pr, 1, 7);
    const uint64_t before_plain = sync_count();
    ASSERT_EQ(append_record(p, pr), OK);
    EXPECT_EQ(sync_count() - before_plain, 4u);
}

}  // namespace

namespace {

TEST_F(Durability, TemporaryTablesSkipTheJournalAndTheSyncs) {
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
    close_table(t);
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

}  // namespace
