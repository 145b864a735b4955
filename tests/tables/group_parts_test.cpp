// A group too large to hold in memory until its end, written in parts: the
// calls of the group read what its parts wrote, and the group stays all or
// nothing whether it is committed, abandoned, fails or is cut short by a
// crash.
#include <filesystem>
#include <map>

#include "support/pxlib_reader.h"
#include "tables/block_cache.h"
#include "tables/fault_file_system.h"
#include "tables/fault_sweep.h"
#include "tables/redo_log.h"
#include "tables/table_set.h"
#include "tables/table_test_util.h"

using namespace tables;
using tk_test::EngineTest;

namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

constexpr int kBefore = 40;   // books in BOOKHDR before the group
constexpr int kAdded = 300;   // books the group adds
constexpr int kFirst = 1001;  // the code of the first of them

std::string title_of(int code) { return "ADDED " + std::to_string(code % 97) + " " + std::to_string(code); }

// The group: kAdded books inserted into BOOKHDR, with their title and
// category indexes, and a checkpoint asked for half way (as a pause of the
// user's would).
ErrorCode add_books(TableHandle t, RecordHandle r) {
    if (ErrorCode rc = begin_changes()) return rc;
    for (int code = kFirst; code < kFirst + kAdded; ++code) {
        if (code == kFirst + kAdded / 2)
            if (ErrorCode rc = checkpoint()) return rc;
        ErrorCode rc = put_long(r, 1, code);
        if (rc == OK) rc = put_alpha(r, 2, title_of(code).c_str());
        if (rc == OK) rc = put_long(r, 4, code % 7);
        if (rc == OK) rc = insert_record(t, r);
        if (rc != OK) return rc;
    }
    return commit_changes();
}

void add_books_in_a_child() {
    TableHandle t = 0;
    RecordHandle r = 0;
    if (open_table("BOOKHDR", &t, 0, 0) != OK || open_record_buffer(t, &r) != OK) _exit(3);
    if (add_books(t, r) != OK) _exit(4);
}

// Calls of the commit hook at one stage, counted.
CommitStage g_counted;
int g_count;
int g_fail_at;  // the call at which the hook fails the commit (0: none)
bool counting_hook(CommitStage s) {
    if (s != g_counted) return true;
    return ++g_count != g_fail_at;
}

class GroupParts : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stopped_library(
            kBefore, [](int i) { return i * 2; }, [](int i) { return "BOOK " + std::to_string(i); });
        for (const auto& f : files()) before_[f] = bytes_of(f);
        set_spill_threshold(1);  // every change of a group goes out as a part
        ASSERT_EQ(init_engine_at(dir.path()), OK);
    }
    void TearDown() override {
        set_spill_threshold(0);
        set_checkpoint_threshold(0);
        set_commit_hook(nullptr);
        EngineTest::TearDown();
    }

    std::vector<std::string> files() const {
        return {"BOOKHDR.DB", "BOOKHDR.PX", "BOOKHDR.X02", "BOOKHDR.Y02", "BOOKHDR.X04", "BOOKHDR.Y04"};
    }
    std::vector<uint8_t> bytes_of(const std::string& name) const {
        std::vector<uint8_t> b;
        EXPECT_EQ(read_whole_file(dir.file(name), &b), OK);
        return b;
    }
    // BOOKHDR's files put back as they were before the group.
    void put_back_files() {
        for (const auto& [name, bytes] : before_) {
            FILE* f = fopen(dir.file(name).c_str(), "wb");
            ASSERT_TRUE(f);
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
    // The files hold BOOKHDR as before the group, byte for byte.
    void expect_as_before(const std::string& when) {
        for (const auto& f : files()) EXPECT_EQ(bytes_of(f), before_[f]) << when << ": " << f;
    }
    // After a new start: BOOKHDR holds `books`, each index agrees with it,
    // and the independent reader reads them.
    void expect_books_after_a_start(long books, const std::string& when) {
        ASSERT_EQ(exit_engine(), OK);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        EXPECT_EQ(verify_table("BOOKHDR"), OK) << when;
        for (int order : {0, 2, 4}) {
            const TableHandle t = open("BOOKHDR", order);
            long n = 0;
            EXPECT_EQ(record_count(t, &n), OK);
            EXPECT_EQ(n, books) << when << ", order " << order;
            EXPECT_EQ(close_table(t), OK);
        }
        const auto db = tk_test::read_with_pxlib(dir.file("BOOKHDR.DB"));
        EXPECT_TRUE(db.ok) << db.error;
        EXPECT_EQ(long(db.rows.size()), books) << when;
    }
    // How many times a commit reaches `stage` while the group is made.
    int stages_of_the_group(CommitStage stage) {
        g_counted = stage;
        g_count = 0;
        g_fail_at = 0;
        set_commit_hook(counting_hook);
        const TableHandle t = open("BOOKHDR");
        EXPECT_EQ(add_books(t, buffer(t)), OK);
        set_commit_hook(nullptr);
        EXPECT_EQ(close_table(t), OK);
        return g_count;
    }

    Files before_;
};

// While the group is open its parts are in the files, and every read of the
// group finds the rows they hold: by key, in the order of each index, and in
// the count; the changed blocks held stay within the threshold.
TEST_F(GroupParts, ReadsInTheGroupSeeWhatItsPartsWrote) {
    set_spill_threshold(64 << 10);
    const TableHandle t = open("BOOKHDR"), by_title = open("BOOKHDR", 2);
    const RecordHandle r = buffer(t);
    ASSERT_EQ(begin_changes(), OK);
    const int added = 3000;
    size_t most = 0;
    for (int code = kFirst; code < kFirst + added; ++code) {
        ASSERT_EQ(put_long(r, 1, code), OK);
        ASSERT_EQ(put_alpha(r, 2, title_of(code).c_str()), OK);
        ASSERT_EQ(put_long(r, 4, code % 7), OK);
        ASSERT_EQ(insert_record(t, r), OK);
        most = std::max(most, block_cache_owned());
    }
    EXPECT_LT(most, size_t(256) << 10);
    EXPECT_NE(bytes_of("BOOKHDR.DB"), before_["BOOKHDR.DB"]);  // parts were written
    for (int code : {kFirst, kFirst + 1234, kFirst + added - 1}) {
        ASSERT_EQ(put_long(r, 1, code), OK);
        ASSERT_EQ(search_key(t, r, 1, SEARCH_FIRST), OK) << code;
        ASSERT_EQ(put_alpha(r, 2, title_of(code).c_str()), OK);
        ASSERT_EQ(search_key(by_title, r, 1, SEARCH_FIRST), OK) << code;
        EXPECT_EQ(code_of(by_title, r), code);
    }
    long n = 0;
    EXPECT_EQ(record_count(by_title, &n), OK);
    EXPECT_EQ(n, kBefore + added);
    ASSERT_EQ(commit_changes(), OK);
    EXPECT_EQ(close_table(t), OK);
    EXPECT_EQ(close_table(by_title), OK);
    expect_books_after_a_start(kBefore + added, "committed");
}

// Given up, the group leaves the files as they were, byte for byte, and its
// handles on the rows as they were; a table the group made is gone.
TEST_F(GroupParts, AnAbandonedGroupLeavesNothing) {
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    ASSERT_EQ(begin_changes(), OK);
    create_books("NEWBOOKS");
    const TableHandle other = open("NEWBOOKS");
    const RecordHandle o = buffer(other);
    for (int code = kFirst; code < kFirst + kAdded; ++code) {
        ASSERT_EQ(add_book(t, r, code, title_of(code)), OK);
        ASSERT_EQ(add_book(other, o, code, title_of(code)), OK);
    }
    EXPECT_NE(bytes_of("BOOKHDR.DB"), before_["BOOKHDR.DB"]);
    ASSERT_EQ(abandon_changes(), OK);
    expect_as_before("abandoned");
    EXPECT_FALSE(file_exists(dir.file("NEWBOOKS.DB")));
    bool exists = true;
    EXPECT_EQ(table_exists("NEWBOOKS", &exists), OK);
    EXPECT_FALSE(exists);
    long n = 0;
    EXPECT_EQ(record_count(t, &n), OK);
    EXPECT_EQ(n, kBefore);
    EXPECT_EQ(close_table(t), OK);
    expect_books_after_a_start(kBefore, "abandoned");
    expect_as_before("abandoned, after a start");
}

// The undo is durable before the parts leave the log: a power cut right
// after an abandon, with a checkpoint in the group that synced what its
// first parts wrote, leaves the files as they were before the group.
TEST_F(GroupParts, APowerCutAfterAnAbandonLeavesNothing) {
    ASSERT_EQ(exit_engine(), OK);
    {
        tk_test::FaultFileSystem fs(dir.path());
        use_file_system(&fs);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        const TableHandle t = open("BOOKHDR");
        const RecordHandle r = buffer(t);
        ASSERT_EQ(begin_changes(), OK);
        for (int code = kFirst; code < kFirst + kAdded; ++code) {
            if (code == kFirst + kAdded / 2) {
                ASSERT_EQ(checkpoint(), OK);
            }
            ASSERT_EQ(add_book(t, r, code, title_of(code)), OK);
        }
        ASSERT_EQ(abandon_changes(), OK);
        fs.arm(1, tk_test::Fault::PowerCut);
        unexamined(exit_engine());  // the machine is off: its end fails
        use_file_system(nullptr);
        fs.lose_power(0);
    }
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    expect_as_before("cut after an abandon");
    expect_books_after_a_start(kBefore, "cut after an abandon");
}

// A part that cannot be written fails the group: the call that wrote it
// fails, so do the later ones and the commit, and the files are as before;
// the same when the end of the group is what fails.
TEST_F(GroupParts, AGroupWhosePartOrEndFailsLeavesNothing) {
    const int commits = stages_of_the_group(CommitStage::LogSynced);
    ASSERT_GT(commits, 100);
    ASSERT_EQ(exit_engine(), OK);
    struct Case {
        const char* name;
        CommitStage stage;
        int at;
    };
    const Case cases[] = {
        {"a part's record", CommitStage::LogSynced, commits / 2},
        {"a part's data", CommitStage::DataWritten, commits / 3},
        {"the end's record", CommitStage::LogSynced, commits},
    };
    for (const Case& c : cases) {
        put_back_files();
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        const TableHandle t = open("BOOKHDR");
        const RecordHandle r = buffer(t);
        g_counted = c.stage;
        g_count = 0;
        g_fail_at = c.at;
        set_commit_hook(counting_hook);
        EXPECT_EQ(add_books(t, r), ERR_IO) << c.name;
        set_commit_hook(nullptr);
        EXPECT_EQ(abandon_changes(), OK) << c.name;  // the group ends, if it has not
        long n = 0;
        EXPECT_EQ(record_count(t, &n), OK);
        EXPECT_EQ(n, kBefore) << c.name;
        expect_as_before(c.name);
        EXPECT_EQ(close_table(t), OK);
        expect_books_after_a_start(kBefore, c.name);
        ASSERT_EQ(exit_engine(), OK);
    }
    ASSERT_EQ(init_engine_at(dir.path()), OK);
}

// A crash while the group is written leaves none of it, whichever part it
// cut short; once the group's end is in the log, the next start finds all
// of it, even when the end changed nothing of its own (the last change went
// out as a part), and a look at the catalogue counts it as one change.
TEST_F(GroupParts, ACrashLeavesNoneOfTheGroupBeforeItsEndAndAllAfter) {
    set_checkpoint_threshold(1);  // a log with records is started afresh at each commit, but for the open group's
    const int commits = stages_of_the_group(CommitStage::LogSynced);
    ASSERT_GT(commits, 100);
    ASSERT_EQ(exit_engine(), OK);
    struct Case {
        const char* name;
        CommitStage stage;
        int at;
        bool whole;
    };
    const Case cases[] = {
        {"after the first part", CommitStage::DataWritten, 1, false},
        {"while a part is written", CommitStage::LogSynced, commits / 2, false},
        {"after the last part", CommitStage::DataWritten, commits - 1, false},
        {"once the end is in the log", CommitStage::LogSynced, commits, true},
    };
    for (const Case& c : cases) {
        put_back_files();
        ASSERT_EQ(tk_test::crash_during(dir.path(), c.stage, add_books_in_a_child, c.at), 42) << c.name;
        EXPECT_TRUE(file_exists(dir.file(kRedoLogName))) << c.name;
        // A tool that only looks is told of the group only once it is whole.
        std::string log;
        ASSERT_EQ(init_engine_to_read(dir.path(), &log), OK) << c.name;
        EXPECT_EQ(log.empty(), !c.whole) << c.name << ": " << log;
        if (c.whole) {
            EXPECT_NE(log.find(": 1 change that a crash left"), std::string::npos) << log;
        }
        ASSERT_EQ(exit_engine(), OK);
        ASSERT_EQ(init_engine_at(dir.path()), OK) << c.name;
        EXPECT_FALSE(file_exists(dir.file(kRedoLogName))) << c.name;
        EXPECT_EQ(start_notice(), "") << c.name;
        if (!c.whole) expect_as_before(c.name);
        expect_books_after_a_start(c.whole ? kBefore + kAdded : kBefore, c.name);
        ASSERT_EQ(exit_engine(), OK);
    }
    ASSERT_EQ(init_engine_at(dir.path()), OK);
}

// A group written in parts (books and an author, each change a part of its
// own) failed at each of its file calls in turn and cut by a power loss at
// each (fault_sweep.h), the undo of its parts with it, and the start after
// a cut cut in its turn: at the next start every table is as before the
// group or as after it.
TEST(GroupPartsSweep, EveryFailedCallAndPowerCutLeavesTheGroupWholeOrAbsent) {
    const sweep::ChangeKind in_parts = {
        "a group written in parts",
        [] {
            set_spill_threshold(1);
            return sweep::open_for_rows();
        },
        [] {
            ErrorCode e = begin_changes();
            for (int code : {1001, 3}) {
                sweep::keep_first(&e, sweep::put_book(sweep::g_open.book, code, "IN PARTS", 2));
                sweep::keep_first(&e, insert_record(sweep::g_open.books, sweep::g_open.book));
            }
            sweep::keep_first(&e, put_long(sweep::g_open.author, 1, 1001));
            sweep::keep_first(&e, put_alpha(sweep::g_open.author, 2, "BRONTE"));
            sweep::keep_first(&e, put_alpha(sweep::g_open.author, 3, "ANNE"));
            sweep::keep_first(&e, insert_record(sweep::g_open.authors, sweep::g_open.author));
            sweep::keep_first(&e, commit_changes());
            return e;
        }};
    tk_test::TempDir dir;
    sweep::Options opt;
    opt.base = dir.file("base");
    opt.work = dir.file("work");
    std::filesystem::create_directory(opt.base);
    opt.recovery_stride = 4;  // the start that undoes the parts cut as well
    const sweep::Outcome out = sweep::run(in_parts, opt);
    set_spill_threshold(0);
    std::printf("%ld calls: %ld faults, %ld dead disks, %ld power cuts (%ld kept, %ld undone), %ld cuts of the start\n",
                out.calls, out.faults, out.dead_disks, out.power_cuts, out.kept, out.undone, out.recovery_cuts);
    EXPECT_EQ(out.failure, "");
    EXPECT_GT(out.calls, 30) << "the parts hardly touched a file";
    EXPECT_GT(out.kept, 0);
    EXPECT_GT(out.undone, 0);
}

}  // namespace
