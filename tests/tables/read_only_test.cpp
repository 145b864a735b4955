// A catalogue that cannot be written (read-only media, a directory or a lock
// file of another user) opens for reading: every change to its tables is
// refused, naming the lock file and the system's reason, and nothing is
// written, while work tables live in memory.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "support/child_process.h"
#include "tables/fault_file_system.h"
#include "tables/file_system.h"
#include "tables/redo_log.h"
#include "tables/table_test_util.h"

using namespace tables;
using tk_test::EngineTest;
using tk_test::FaultFileSystem;

namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

class ReadOnly : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stopped_library(
            40, [](int i) { return i * 2; }, [](int i) { return "BOOK " + std::to_string(i); });
    }
    void TearDown() override {
        use_file_system(nullptr);
        EngineTest::TearDown();
    }
    // Every file of the directory, byte for byte.
    Files files() const {
        Files out;
        std::vector<std::string> names;
        posix_file_system().list(dir.path(), &names);
        for (const std::string& n : names) EXPECT_EQ(read_whole_file(dir.file(n), &out[n]), OK);
        return out;
    }
};

const char* const kWorkNames[] = {"K", "NAME"};
const char* const kWorkTypes[] = {"N", "A20"};

TEST_F(ReadOnly, ACatalogueThatCannotBeWrittenIsReadAndRefusesEveryChangeButItsWorkTables) {
    struct Case {
        const char* what;
        void (*refuse)(FaultFileSystem& fs);
        std::string why;  // what the notice and each refusal name as to blame
    };
    const Case cases[] = {
        {"read-only media", [](FaultFileSystem& fs) { fs.refuse_every_write(EROFS); },
         "TOMEKEEP.LCK: Read-only file system"},
        {"a directory of another user", [](FaultFileSystem& fs) { fs.refuse_every_write(EACCES); },
         "TOMEKEEP.LCK: Permission denied"},
        {"a lock file of another user", [](FaultFileSystem& fs) { fs.refuse_writes(kLockName, EACCES); },
         "TOMEKEEP.LCK: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Files before = files();
        FaultFileSystem fs(dir.path());
        c.refuse(fs);
        use_file_system(&fs);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        EXPECT_NE(start_notice().find("read-only (" + c.why + ")"), std::string::npos) << start_notice();
        const TableHandle books = open("BOOKHDR"), by_title = open("BOOKHDR", 2);
        long n_rows = 0;
        const RecordHandle r = buffer(books);
        EXPECT_EQ(codes(books, r).size(), 40u);
        EXPECT_EQ(add_book(books, r, 3, "REFUSED"), ERR_READ_ONLY);
        EXPECT_EQ(error_detail(), "BOOKHDR.DB: the catalogue is read-only (" + c.why + ")");
        ASSERT_EQ(first_record(by_title), OK);
        EXPECT_EQ(update_record(by_title, r), ERR_READ_ONLY);
        EXPECT_EQ(delete_record(books), ERR_READ_ONLY);
        EXPECT_EQ(codes(books, r).size(), 40u);
        EXPECT_EQ(codes(by_title, r).size(), 40u);
        EXPECT_EQ(close_table(books), OK);
        EXPECT_EQ(close_table(by_title), OK);
        const int key[] = {1}, isbn[] = {3};
        EXPECT_EQ(add_key("BOOKHDR", 1, isbn, KEY_SECONDARY_MAINTAINED), ERR_READ_ONLY);
        EXPECT_EQ(delete_table("BOOKHDR"), ERR_READ_ONLY);
        EXPECT_EQ(record_count(open("BOOKHDR"), &n_rows), OK);
        EXPECT_EQ(n_rows, 40);

        // A work table: made, filled, keyed, read and deleted in memory.
        ASSERT_EQ(create_table("WORK", 2, kWorkNames, kWorkTypes), OK);
        ASSERT_EQ(set_temporary("WORK", true), OK);
        TableHandle w = open("WORK");
        RecordHandle wr = buffer(w);
        ASSERT_EQ(begin_changes(), OK);
        for (int k : {5, 1, 3}) {
            EXPECT_EQ(put_long(wr, 1, k), OK);
            ASSERT_EQ(append_record(w, wr), OK);
        }
        ASSERT_EQ(commit_changes(), OK);
        EXPECT_EQ(close_table(w), OK);
        ASSERT_EQ(add_key("WORK", 1, key, KEY_PRIMARY), OK);
        w = open("WORK");
        wr = buffer(w);
        EXPECT_EQ(codes(w, wr), (std::vector<int>{1, 3, 5}));
        EXPECT_EQ(close_table(w), OK);
        ASSERT_EQ(delete_table("WORK"), OK);
        bool exists = true;
        ASSERT_EQ(table_exists("WORK", &exists), OK);
        EXPECT_FALSE(exists);
        // A table made for good is refused its first row.
        ASSERT_EQ(create_table("OTHER", 2, kWorkNames, kWorkTypes), OK);
        const TableHandle o = open("OTHER");
        const RecordHandle orow = buffer(o);
        EXPECT_EQ(put_long(orow, 1, 1), OK);
        EXPECT_EQ(append_record(o, orow), ERR_READ_ONLY);

        EXPECT_EQ(exit_engine(), OK);
        use_file_system(nullptr);
        EXPECT_TRUE(files() == before) << "a file was written";
    }
}

// The start that takes the lock file shared keeps a writer out while it
// reads; a writer that holds the directory keeps the reader out.
TEST_F(ReadOnly, AReaderAndAWriterDoNotShareTheDirectory) {
    for (bool reader_first : {true, false}) {
        SCOPED_TRACE(reader_first ? "the reader first" : "the writer first");
        int ready[2], done[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t pid = tk_test::fork_limited();
        if (pid == 0) {
            close(ready[0]);
            close(done[1]);
            FaultFileSystem fs(dir.path());
            if (reader_first) fs.refuse_every_write(EROFS);
            use_file_system(&fs);
            char c = init_engine_at(dir.path()) == OK ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) != 1) _exit(1);
            _exit(0);
        }
        tk_test::ChildGuard child(pid);
        close(ready[1]);
        close(done[0]);
        char c = 0;
        const bool started = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
        if (started) {
            FaultFileSystem fs(dir.path());
            if (!reader_first) fs.refuse_every_write(EROFS);
            use_file_system(&fs);
            EXPECT_EQ(init_engine_at(dir.path()), ERR_DIRECTORY_IN_USE);
            EXPECT_EQ(exit_engine(), ERR_ENGINE_NOT_STARTED);  // the refused start left nothing to stop
            use_file_system(nullptr);
        }
        EXPECT_TRUE(started) << "the first start failed";
        EXPECT_EQ(write(done[1], "x", 1), 1);
        close(done[1]);
        const int status = child.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}

// A log a crash left cannot be replayed where nothing can be written: the
// start is refused, naming it, and a start that can write replays it.
TEST_F(ReadOnly, ALogLeftByACrashRefusesTheStartNamingIt) {
    ASSERT_EQ(tk_test::crash_during(dir.path(), CommitStage::LogSynced, tk_test::insert_many_books), 42);
    {
        FaultFileSystem fs(dir.path());
        fs.refuse_every_write(EROFS);
        use_file_system(&fs);
        EXPECT_EQ(init_engine_at(dir.path()), ERR_READ_ONLY);
        EXPECT_EQ(error_detail().rfind(std::string(kRedoLogName) + ": ", 0), 0u) << error_detail();
        use_file_system(nullptr);
    }
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    long n = 0;
    EXPECT_EQ(record_count(open("BOOKHDR"), &n), OK);
    EXPECT_EQ(n, 240);
}

}  // namespace
