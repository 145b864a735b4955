// The whole-program crash run, a few rounds (the benchmark runs hundreds).
#include <gtest/gtest.h>

#include "program_crash.h"

namespace {

TEST(ProgramCrash, EveryFinishedSaveSurvivesAKillAndNoCodeIsHandedOutTwice) {
    const crash_test::CrashReport report = crash_test::run_program_crashes(12, 20261224);
    EXPECT_EQ(report.kills, 12);
    EXPECT_GT(report.confirmed, 0);
    for (const std::string& fault : report.faults) ADD_FAILURE() << fault;
}

}  // namespace
