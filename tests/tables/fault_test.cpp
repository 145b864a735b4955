// The engine's own faults, each reproduced on a file system that fails on
// call (fault_file_system.h): what a failed change leaves when its rollback
// fails too.
#include <map>

#include "tables/fault_file_system.h"
#include "tables/file_system.h"
#include "tables/journal.h"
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
        stopped_library(40, [](int i) { return i * 2; }, [](int i) { return "BOOK " + std::to_string(i); });
    }
    void TearDown() override {
        set_commit_hook(nullptr);
        use_file_system(nullptr);
        EngineTest::TearDown();
    }
    Files files(bool with_journal = false) const {
        Files out;
        for (const char* f : {"BOOKHDR.DB", "BOOKHDR.PX", "BOOKHDR.X02", "BOOKHDR.Y02", "BOOKHDR.X04", "BOOKHDR.Y04"})
            read_whole_file(dir.file(f), &out[f]);
        if (with_journal) read_whole_file(dir.file(kJournalName), &out[kJournalName]);
        return out;
    }
    long rows_at_start() {
        EXPECT_EQ(init_engine_at(dir.path()), OK);
        long n = -1;
        record_count(open("BOOKHDR"), &n);
        EXPECT_EQ(exit_engine(), OK);
        return n;
    }
};

FaultFileSystem* g_dying = nullptr;

TEST_F(Faults, AFailedRollbackRefusesEveryLaterCallAndKeepsTheJournalForTheNextStart) {
    const Files before = files();
    FaultFileSystem fs(dir.path());
    use_file_system(&fs);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    // The disk dies after the journal is synced, in the middle of the data.
    g_dying = &fs;
    set_commit_hook([](CommitStage s) {
        if (s == CommitStage::JournalSynced && g_dying) g_dying->arm(4, Fault::DeadDisk);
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
    // The next start rolls the journal back.
    use_file_system(nullptr);
    EXPECT_EQ(rows_at_start(), 40);
    EXPECT_TRUE(files() == before) << "not rolled back";
}

}  // namespace
