// Damaged data files at start-up: TKR stops with a message naming the table
// (and the file to blame, with ", run INSTALL" where the installation mends
// it), gives the terminal back and leaves the file as it was; "1. Install Data
// Files" then rebuilds what is derived from the rows (the indexes, a lost
// key) and stops, naming the table, on damage to the rows themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "startup_library.h"
#include "support/damaged_index.h"
#include "support/temp_dir.h"
#include "support/test_names.h"

namespace {

using tk_test::Library;

void write_file(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

struct Damage {
    const char* what;
    const char* file;  // the damaged file, checked unchanged by TKR
    std::function<void(Library&)> damage;
    const char* says;  // what TKR prints after it gives the terminal back
    bool repairable;   // the installation rebuilds it
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

const Damage DAMAGES[] = {
    {"a .PX that disagrees with its table", "BOOKHDR.PX",
     [](Library& lib) {
         std::string px = tk_test::read_file(lib.path("BOOKHDR.PX"));
         const size_t header = static_cast<unsigned char>(px[2]) | static_cast<unsigned char>(px[3]) << 8;
         px[header + 6 + 7] ^= 0x01;  // the first key of the index's first block
         write_file(lib.path("BOOKHDR.PX"), px);
     },
     "BOOKHDR: Index file is damaged or out of date", true},
    // Read through, such a row took TKR out of its memory.
    {"a row of BOOKHDR.X02 that names no book", "BOOKHDR.X02",
     [](Library& lib) { tk_test::damage_second_index_row(lib.path("BOOKHDR.X02")); },
     "BOOKHDR.X02: does not match its table\n\nBOOKHDR: Index file is damaged or out of date, run INSTALL", true},
    {"a row of PUBLKP.X02 that names no entry", "PUBLKP.X02",
     [](Library& lib) { tk_test::damage_second_index_row(lib.path("PUBLKP.X02")); },
     "PUBLKP.X02: does not match its table\n\nPUBLKP: Index file is damaged or out of date, run INSTALL", true},
    {"a row of LOCLKP.X02 that names no entry", "LOCLKP.X02",
     [](Library& lib) { tk_test::damage_second_index_row(lib.path("LOCLKP.X02")); },
     "LOCLKP.X02: does not match its table\n\nLOCLKP: Index file is damaged or out of date, run INSTALL", true},
    {"a missing .Xnn", "BOOKDET.DB", [](Library& lib) { std::filesystem::remove(lib.path("BOOKDET.X04")); },
     "BOOKDET: Index file is missing", true},
    {"an unkeyed lookup table", "CATLKP.DB", [](Library& lib) { lib.unkey("CATLKP"); },
     "CATLKP: Index not found, run INSTALL", true},
    {"both files of a secondary index gone", "BOOKDET.DB",
     [](Library& lib) {
         std::filesystem::remove(lib.path("BOOKDET.X05"));
         std::filesystem::remove(lib.path("BOOKDET.Y05"));
     },
     "BOOKDET: Index not found, run INSTALL", true},
    {"a truncated table", "BOOKDET.DB",
     [](Library& lib) {
         const std::string db = tk_test::read_file(lib.path("BOOKDET.DB"));
         // header and block take half the file each: cut into the block's one record
         write_file(lib.path("BOOKDET.DB"), db.substr(0, db.size() / 2 + 40));
     },
     "BOOKDET: Table file is damaged", false},
    {"a table of garbage", "BOOKAUTH.DB",
     [](Library& lib) {
         std::string db = tk_test::read_file(lib.path("BOOKAUTH.DB"));
         for (size_t i = 0; i < db.size(); ++i) db[i] = static_cast<char>(i * 7919 % 251);
         write_file(lib.path("BOOKAUTH.DB"), db);
     },
     "BOOKAUTH:", false},
};

// A small catalogue with a row in each table, then the damage.
class DamagedFiles : public testing::TestWithParam<Damage> {
protected:
    void SetUp() override {
        lib.add_lookup("CATLKP", "Fantasy", 1);
        lib.add_lookup("PUBLKP", "Ace", 1);
        lib.add_lookup("PUBLKP", "Tor", 2);
        lib.add_lookup("LOCLKP", "Attic", 1);
        lib.add_lookup("LOCLKP", "Study", 2);
        lib.add_book(1, "DUNE", 1);
        lib.add_book(2, "EMMA", 0);
        lib.add_edition(1, 1, 2, 0, 2);
        lib.add_author(1, "Herbert", "Frank");
        GetParam().damage(lib);
        damaged = tk_test::read_file(lib.path(GetParam().file));
    }

    Library lib;
    std::string damaged;  // the damaged file's bytes
};

TEST_P(DamagedFiles, TkrStopsNamingTheTableAndLeavesTheFileAsItWas) {
    const Damage& c = GetParam();
    auto t = lib.start({}, false);
    ASSERT_TRUE(t->wait_for("Press Any Key To Continue"));
    t->type(" ");
    ASSERT_TRUE(t->wait_exit());
    EXPECT_EQ(t->exit_code(), 1);
    EXPECT_NE(t->printed_after_restore().find(c.says), std::string::npos) << t->printed_after_restore();
    EXPECT_EQ(t->printed_after_restore().find("Main Menu"), std::string::npos);
    EXPECT_EQ(tk_test::read_file(lib.path(c.file)), damaged);
}

// What is derived from the rows (indexes, a lost key) is built again, and
// the catalogue starts with every row; damage to the rows themselves stops
// the installation naming the table, the file left as it was.
TEST_P(DamagedFiles, TheInstallationRebuildsWhatIsDerivedAndStopsOnDamagedRows) {
    const Damage& c = GetParam();
    const auto [code, printed] = tk_test::run_installation(lib.directory());
    if (!c.repairable) {
        EXPECT_EQ(code, 1);
        EXPECT_NE(printed.find(std::string(c.says).substr(0, std::string(c.says).find(':') + 1)), std::string::npos)
            << printed;
        EXPECT_EQ(tk_test::read_file(lib.path(c.file)), damaged);
        return;
    }
    EXPECT_EQ(code, 0) << printed;
    auto again = lib.start();
    tk_test::exit_to_dos(*again);
    EXPECT_EQ(lib.rows("BOOKHDR").size(), 2u);
    EXPECT_EQ(lib.rows("BOOKDET").size(), 1u);
    EXPECT_EQ(lib.rows("BOOKAUTH").size(), 1u);
    EXPECT_EQ(lib.rows("CATLKP").size(), 1u);
    EXPECT_EQ(lib.rows("PUBLKP").size(), 2u);
    EXPECT_EQ(lib.rows("LOCLKP").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(EachDamage, DamagedFiles, testing::ValuesIn(DAMAGES),
                         [](const testing::TestParamInfo<Damage>& info) {
                             return tk_test::case_name(info.param.what);
                         });

}  // namespace
