// A few rounds of the tool's crash run (tool_crash.h); the benchmark runs
// hundreds.
#include <gtest/gtest.h>

#include "tool_crash.h"

namespace {

TEST(ToolCrash, AKilledImportIsAllOrNothing) {
    const tool_crash::CrashReport report = tool_crash::run_import_crashes(6, 7);
    EXPECT_EQ(report.rounds, 6);
    for (const std::string& fault : report.faults) ADD_FAILURE() << fault;
}

TEST(ToolCrash, AKilledBackupLeavesNothingUnfinishedUnderItsName) {
    const tool_crash::CrashReport report = tool_crash::run_backup_crashes(10, 7);
    EXPECT_EQ(report.rounds, 10);
    for (const std::string& fault : report.faults) ADD_FAILURE() << fault;
}

}  // namespace
