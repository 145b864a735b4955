// Every kind of change failed at each of its file calls in turn, and cut by
// a power loss at each (fault_sweep.h): at the next start every table is as
// before the change or as after it, read by the engine and by pxlib.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "support/pxlib_reader.h"
#include "support/temp_dir.h"
#include "support/test_names.h"
#include "tables/fault_sweep.h"

namespace {

// Every table and index file of the directory as pxlib reads it.
std::string check_with_pxlib(const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        const std::string ext = name.substr(name.find('.') + 1);
        if (ext != "DB" && ext != "PX" && ext[0] != 'X' && ext[0] != 'Y') continue;
        const auto read = tk_test::read_with_pxlib(e.path().string());
        if (!read.ok) return "pxlib on " + name + ": " + read.error;
    }
    return "";
}

// The sweep's directories in `dir`, three torn power cuts a call.
sweep::Options options_in(const tk_test::TempDir& dir) {
    sweep::Options opt;
    opt.base = dir.file("base");
    opt.work = dir.file("work");
    std::filesystem::create_directory(opt.base);
    opt.torn_seeds = 3;
    return opt;
}

class FaultSweep : public ::testing::TestWithParam<sweep::ChangeKind> {};

TEST_P(FaultSweep, EveryFailedCallAndPowerCutLeavesEachTableAsBeforeOrAsAfterTheChange) {
    tk_test::TempDir dir;
    sweep::Options opt = options_in(dir);
    opt.recovery_stride = 4;
    opt.check_files = check_with_pxlib;
    const sweep::Outcome out = sweep::run(GetParam(), opt);
    std::printf("%ld calls: %ld faults, %ld dead disks (%ld before any change), %ld power cuts (%ld kept, %ld undone), "
                "%ld cuts of the start after one\n",
                out.calls, out.faults, out.dead_disks, out.unbroken, out.power_cuts, out.kept, out.undone,
                out.recovery_cuts);
    EXPECT_EQ(out.failure, "");
    EXPECT_GT(out.calls, 10) << "the change hardly touched a file";
    EXPECT_GT(out.kept, 0) << "no power cut kept the change";
    EXPECT_GT(out.undone, 0) << "no power cut undid the change";
}

// After a change has returned, the engine's end (its files synced, the log
// removed) failed or cut at each of its calls: the next start finds the
// change whole every time.
TEST(FaultSweepOfTheEnd, EveryFailedCallAndPowerCutOfTheEndLeavesTheChangeWhole) {
    tk_test::TempDir dir;
    const sweep::Options opt = options_in(dir);
    const auto& kinds = sweep::change_kinds();
    const auto group = std::find_if(kinds.begin(), kinds.end(), [](const sweep::ChangeKind& k) {
        return std::string(k.name) == "a group across tables";
    });
    ASSERT_NE(group, kinds.end());
    const sweep::Outcome out = sweep::run_end(*group, opt);
    std::printf("%ld calls: %ld faults, %ld dead disks, %ld power cuts, the change whole after %ld\n", out.calls,
                out.faults, out.dead_disks, out.power_cuts, out.kept);
    EXPECT_EQ(out.failure, "");
    EXPECT_GT(out.calls, 8) << "the end hardly touched a file";
    EXPECT_EQ(out.kept, out.faults + out.dead_disks + out.power_cuts);
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfChange, FaultSweep, ::testing::ValuesIn(sweep::change_kinds()),
                         [](const ::testing::TestParamInfo<sweep::ChangeKind>& info) {
                             return tk_test::case_name(info.param.name);
                         });

}  // namespace
