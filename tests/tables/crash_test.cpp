// Kills a process that is changing a keyed, indexed table at random moments
// and checks that what it completed survives whole and nothing half-made does,
// with the engine and with pxlib.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/pxlib_reader.h"
#include "support/temp_dir.h"
#include "tables/crash_scenario.h"

namespace {

// The files as pxlib reads them: the rows of BOOKHDR.DB in key order, and
// every index file readable with one entry a row where it has one.
std::string check_with_pxlib(const std::string& dir, const std::vector<crash::Book>& rows) {
    const auto db = tk_test::read_with_pxlib(dir + "/BOOKHDR.DB");
    if (!db.ok) return "pxlib on BOOKHDR.DB: " + db.error;
    std::vector<std::vector<std::string>> want;
    for (const crash::Book& b : rows)
        want.push_back({std::to_string(b.code), b.title, b.isbn, std::to_string(b.cat), b.comment});
    if (db.rows != want)
        return "pxlib reads " + std::to_string(db.rows.size()) + " rows of BOOKHDR.DB, not the " +
               std::to_string(want.size()) + " expected in key order";
    for (const char* ext : {".PX", ".X02", ".Y02", ".X04", ".Y04"}) {
        const auto f = tk_test::read_with_pxlib(dir + "/BOOKHDR" + ext);
        if (!f.ok) return std::string("pxlib on BOOKHDR") + ext + ": " + f.error;
        if (ext[1] == 'X' && f.rows.size() != rows.size())
            return std::string("BOOKHDR") + ext + " holds " + std::to_string(f.rows.size()) + " entries";
    }
    return "";
}

TEST(CrashTest, KilledWriterLeavesEveryReturnedChangeAndNoHalfChange) {
    tk_test::TempDir dir;
    crash::Options opt;
    opt.dir = dir.path();
    opt.seed = 20261222;
    opt.kills = 30;
    opt.check_files = check_with_pxlib;
    const crash::Outcome out = crash::run(opt);
    EXPECT_EQ(out.failure, "");
    EXPECT_EQ(out.kills, 30);
    EXPECT_GT(out.steps, 30) << "the writer hardly got going between kills";
}

}  // namespace
