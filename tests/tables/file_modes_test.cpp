// The files the engine makes are no more readable than the tables they
// belong to, whatever the umask lets through; nothing it opens is followed
// through a symbolic link where it makes a file, waited on (a FIFO) or put
// in the place of something that is not its own.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>

#include "tables/file_system.h"
#include "tables/redo_log.h"
#include "tables/table_test_util.h"

using namespace tables;
using tk_test::EngineTest;

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class FileModes : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stopped_library(
            20, [](int i) { return i; }, [](int i) { return "BOOK " + std::to_string(i); });
        old_umask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(old_umask_);
        ::chmod(dir.path().c_str(), 0755);
        EngineTest::TearDown();
    }
    // The directory and its tables private to their owner; the lock file
    // gone, as a copy of the catalogue would have it.
    void make_private(mode_t table_mode = 0600) {
        for (const auto& e : fs::directory_iterator(dir.path())) ::chmod(e.path().c_str(), table_mode);
        ::chmod(dir.path().c_str(), 0700);
        fs::remove(dir.file(kLockName));
    }
    // A log that a crash left and that no longer belongs to the tables: a
    // backup of BOOKHDR's files copied over them after the crash.
    void leave_a_log_of_other_files() {
        std::map<std::string, std::vector<uint8_t>> backup;
        for (const char* f : {"BOOKHDR.DB", "BOOKHDR.PX", "BOOKHDR.X02", "BOOKHDR.Y02", "BOOKHDR.X04", "BOOKHDR.Y04"})
            ASSERT_EQ(read_whole_file(dir.file(f), &backup[f]), OK);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        const TableHandle t = open("BOOKHDR");
        ASSERT_EQ(add_book(t, buffer(t), 500, "AFTER THE BACKUP"), OK);
        ASSERT_EQ(exit_engine(), OK);
        ASSERT_EQ(tk_test::crash_during(dir.path(), CommitStage::DataWritten, tk_test::insert_many_books), 42);
        for (const auto& [f, bytes] : backup)
            std::ofstream(dir.file(f), std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    mode_t old_umask_ = 0;
};

TEST_F(FileModes, FilesTheEngineMakesAreNoMoreReadableThanTheTablesTheyBelongTo) {
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    ASSERT_EQ(create_table("NOTES", 5, tk_test::kBookNames, tk_test::kBookTypes), OK);
    ASSERT_EQ(exit_engine(), OK);
    make_private();
    ASSERT_EQ(::chmod(dir.file("BOOKHDR.DB").c_str(), 0640), 0);  // one table its group may read
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_EQ(mode_of(dir.file(kLockName)), 0600u);
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    ASSERT_EQ(add_book(t, r, 100, "A CHANGE"), OK);
    EXPECT_EQ(mode_of(dir.file(kRedoLogName)), 0600u);  // it holds rows of every table
    EXPECT_EQ(close_table(t), OK);
    const int isbn[] = {3};
    ASSERT_EQ(add_key("BOOKHDR", 1, isbn, KEY_SECONDARY_MAINTAINED), OK);
    ASSERT_EQ(create_table("NEWONE", 5, tk_test::kBookNames, tk_test::kBookTypes), OK);
    ASSERT_EQ(exit_engine(), OK);
    const std::map<std::string, mode_t> want = {
        {"BOOKHDR.X03", 0640}, {"BOOKHDR.Y03", 0640}, {"NEWONE.DB", 0600},
        {"BOOKHDR.DB", 0640},  {"BOOKHDR.X02", 0600}, {kLockName, 0600},
    };
    for (const auto& [file, mode] : want) EXPECT_EQ(mode_of(dir.file(file)), mode) << file;

    // A log set aside keeps its mode; a directory without tables gives its
    // own, without the right to execute.
    leave_a_log_of_other_files();
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_NE(start_notice().find("BOOKHDR"), std::string::npos);
    EXPECT_EQ(mode_of(dir.file(kOldRedoLogName)), 0600u);
    ASSERT_EQ(exit_engine(), OK);
    tk_test::TempDir empty;
    ASSERT_EQ(::chmod(empty.path().c_str(), 0710), 0);
    ASSERT_EQ(init_engine_at(empty.path()), OK);
    ASSERT_EQ(create_table("FIRST", 5, tk_test::kBookNames, tk_test::kBookTypes), OK);
    ASSERT_EQ(exit_engine(), OK);
    EXPECT_EQ(mode_of(empty.file("FIRST.DB")), 0600u);
    EXPECT_EQ(mode_of(empty.file(kLockName)), 0600u);
}

TEST_F(FileModes, NoFileIsMadeThroughALinkWaitedOnOrPutInThePlaceOfAnother) {
    const std::string elsewhere = dir.file("elsewhere");
    // A lock file that is a link: refused, its target never made.
    fs::remove(dir.file(kLockName));
    ASSERT_EQ(::symlink(elsewhere.c_str(), dir.file(kLockName).c_str()), 0);
    EXPECT_EQ(init_engine_at(dir.path()), ERR_IO);
    EXPECT_EQ(error_detail(), "TOMEKEEP.LCK: a symbolic link, which the lock does not follow");
    EXPECT_FALSE(fs::exists(elsewhere));
    fs::remove(dir.file(kLockName));

    // A log that is a link to nothing: the change is refused, nothing made.
    ASSERT_EQ(::symlink(elsewhere.c_str(), dir.file(kRedoLogName).c_str()), 0);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    EXPECT_EQ(add_book(t, r, 100, "REFUSED"), ERR_IO);
    EXPECT_EQ(error_detail(), "TOMEKEEP.JNL: Too many levels of symbolic links");
    EXPECT_FALSE(fs::exists(elsewhere));
    ASSERT_EQ(exit_engine(), OK);
    fs::remove(dir.file(kRedoLogName));

    // A table file that is a FIFO is refused at once, not read from.
    ASSERT_EQ(::mkfifo(dir.file("PIPE.DB").c_str(), 0600), 0);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    TableHandle pipe = 0;
    EXPECT_EQ(open_table("PIPE", &pipe, 0, 0), ERR_IO);
    EXPECT_EQ(error_detail(), "PIPE.DB: Invalid argument");
    ASSERT_EQ(exit_engine(), OK);

    // A log set aside never takes the place of a link or a FIFO.
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a FIFO");
        fs::remove(dir.file(kOldRedoLogName));
        ASSERT_EQ(link ? ::symlink(elsewhere.c_str(), dir.file(kOldRedoLogName).c_str())
                       : ::mkfifo(dir.file(kOldRedoLogName).c_str(), 0600),
                  0);
        leave_a_log_of_other_files();
        EXPECT_EQ(init_engine_at(dir.path()), ERR_IO);
        EXPECT_EQ(error_detail(), "TOMEKEEP.OLD: not a file of this engine; move it away to set the log aside");
        EXPECT_TRUE(fs::exists(dir.file(kRedoLogName)));
        EXPECT_FALSE(fs::exists(elsewhere));
        fs::remove(dir.file(kRedoLogName));
    }
}

}  // namespace
