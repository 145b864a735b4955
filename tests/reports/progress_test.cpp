// The progress bar's cells for tables of every size.
#include <gtest/gtest.h>

#include "catalogue/reports/progress.h"

namespace {

using catalogue::progress_cells;

TEST(ProgressBar, FillsItsFiftyCellsByTheLastRowAndNeverBeyond) {
    struct Case {
        long rows, read;
        // Below 50 rows each row is worth 50 / rows cells rounded up, counted from read + 1: 3
        // rows show 17, and at read 2 the 51 is cut to 50. From 50 rows it is read * 50 / rows
        // rounded down, so 51 rows with 50 read show 49.
        int cells;
    } cases[] = {
        {10, 0, 5},        {10, 8, 45},       {10, 9, 50},         {10, 10, 50},  // 5 a step, full after the 9th
        {1, 0, 50},        {3, 0, 17},        {3, 2, 50},          {49, 0, 2},           {49, 24, 50},
        {50, 0, 0},        {50, 1, 1},        {50, 50, 50},        {51, 50, 49},         {51, 51, 50},
        {100000, 1999, 0}, {100000, 2000, 1}, {100000, 99999, 49}, {100000, 100000, 50}, {100000, 100001, 50},
        {0, 0, 50},        {-1, 0, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progress_cells(c.rows, c.read), c.cells) << c.rows << " rows, " << c.read << " read";
}

}  // namespace
