// tkr-tool as its users run it: the real program on data directories, its
// output and exit codes read back, its tables checked with pxlib.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/terminal.h"
#include "support/damaged_index.h"
#include "support/pxlib_reader.h"
#include "support/temp_dir.h"
#include "support/test_names.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using tk_test::tool;
using tk_test::ToolRun;

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

const std::string HEADER =
    "Title,ISBN,Category,Comment,Authors,Edition,Copyright,Publisher,Cover Type,Cover Price,Copies,Location\r\n";

TEST(ToolUsage, HelpAndVersionAnswerOnStandardOutput) {
    tk_test::TempDir d;
    const ToolRun help = tool(d.path(), {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage: tkr-tool [-C DIR] COMMAND"), std::string::npos);
    EXPECT_EQ(tool(d.path(), {"--version"}).code, 0);
    const ToolRun import_help = tool(d.path(), {"help", "import"});
    EXPECT_EQ(import_help.code, 0);
    EXPECT_NE(import_help.out.find("--dry-run"), std::string::npos);
    // The setup program by the names the user runs it by.
    const ToolRun init_help = tool(d.path(), {"init", "--help"});
    EXPECT_EQ(init_help.code, 0);
    EXPECT_NE(init_help.out.find("of the setup program (install, or tkr-setup\nwhere installed)"), std::string::npos)
        << init_help.out;
}

// Bad usage exits with 2 and shows the usage on standard error; an option a
// command does not take counts as given even with an empty value.
TEST(ToolUsage, BadUsageExitsWithTwoAndShowsTheUsage) {
    tk_test::TempDir d;
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{},
                                               {"frobnicate"},
                                               {"check", "extra"},
                                               {"import"},
                                               {"export", "--bogus"},
                                               {"help", "nothing"},
                                               {"init", "-o", ""},
                                               {"export", "--catalogue", "--table", "BOOKHDR"},
                                               {"backup", "-"}}) {
        const ToolRun r = tool(d.path(), bad);
        EXPECT_EQ(r.code, 2) << (bad.empty() ? "" : bad[0]);
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
}

// The demo library, and its export in the catalogue form.
class ToolRoundTrip : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(tool(from.path(), {"demo"}).code, 0);
        exported = tool(from.path(), {"export", "--catalogue"});
        ASSERT_EQ(exported.code, 0) << exported.err;
        write_file(to.file("books.csv"), exported.out);
        ASSERT_EQ(tool(to.path(), {"-C", to.path(), "init"}).code, 0);
    }

    tk_test::TempDir from, to;  // the demo library; an empty catalogue
    ToolRun exported;
};

TEST_F(ToolRoundTrip, TheDemoLibraryPassesTheCheckAndExportsItsBooksInUtf8) {
    EXPECT_EQ(tool(from.path(), {"check"}).code, 0);
    EXPECT_EQ(exported.out.substr(0, HEADER.size()), HEADER);
    EXPECT_NE(exported.out.find("Bront\u00eb, Charlotte"), std::string::npos);
}

TEST_F(ToolRoundTrip, ADryRunCountsTheBooksAndStoresNothing) {
    const ToolRun dry = tool(to.path(), {"import", "--dry-run", "books.csv"});
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_NE(dry.err.find("would add 46 books"), std::string::npos) << dry.err;
    EXPECT_EQ(tool(to.path(), {"export"}).out, HEADER);
}

// Imported into an empty catalogue and exported again, the CSV is the same;
// a second import adds nothing.
TEST_F(ToolRoundTrip, AnImportExportsAsItCameAndASecondImportDoublesNothing) {
    for (int pass = 0; pass < 2; ++pass) {
        const ToolRun imported = tool(to.path(), {"import", "books.csv"});
        ASSERT_EQ(imported.code, 0) << imported.err;
        EXPECT_EQ(tool(to.path(), {"export", "--catalogue"}).out, exported.out) << "pass " << pass;
    }
    EXPECT_EQ(tool(to.path(), {"check"}).code, 0);
}

TEST_F(ToolRoundTrip, EveryTableOfTheImportedCatalogueReadsWithAnIndependentReader) {
    ASSERT_EQ(tool(to.path(), {"import", "books.csv"}).code, 0);
    for (const auto& entry : fs::directory_iterator(to.path())) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".DB" && ext != ".PX" && ext.rfind(".X", 0) != 0 && ext.rfind(".Y", 0) != 0) continue;
        const tk_test::PxlibTable t = tk_test::read_with_pxlib(entry.path().string());
        EXPECT_TRUE(t.ok) << entry.path() << ": " << t.error;
    }
}

// One bad row and nothing of the file is stored; the reason names the line.
TEST(ToolCatalogue, ABadRowStoresNothingAndIsNamedByItsLine) {
    struct Case {
        std::string row;
        std::string says;
    } cases[] = {
        {std::string(51, 'T') + ",,,,,,,,,,,", ":3: Title: longer than its 50 characters"},
        {"DUNE,,,,,second,,,,,,", ":3: Edition: \"second\" is not a whole number"},
        {"DUNE,,,,,1,,,,12.345,,", ":3: Cover Price: \"12.345\" is not a price"},
        {"DUNE,,Price \u20ac,,,,,,,,,", ":3: Category: \"\u20ac\" has no code page 437 form"},
        {"DUNE,,,,,,1965,,,,,", ":3: Edition: edition fields are given without an edition number"},
        {"DUNE,,,,\"Herbert, Frank\"", ":3: has 5 fields, not 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        tk_test::TempDir d;
        ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
        write_file(d.file("in.csv"),
                   HEADER + "EMMA,,Classic Fiction,,\"Austen, Jane\",1,1815,,,5.99,1,\r\n" + c.row + "\r\n");
        const ToolRun r = tool(d.path(), {"import", "in.csv"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("in.csv" + c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing imported"), std::string::npos);
        EXPECT_EQ(tool(d.path(), {"export"}).out, HEADER);
    }
}

// Rows of one book (one title and ISBN), one after the other or apart, make
// one book that gains each author and edition of them; a description met
// again, in any case, is the one entry.
TEST(ToolCatalogue, RowsOfOneBookMakeOneBookWithEveryAuthorAndEdition) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
    write_file(d.file("in.csv"), HEADER + "DUNE,,,,\"Herbert, Frank\",1,,Acme,,,,\r\n" +
                                     "DUNE,,,,\"Herbert, Frank; Doe, Jane\",2,,ACME,,,,\r\n" +
                                     "DUNE,0-441-17271-7,,,\"Herbert, Frank\",1,,Acme,,,,\r\n" +
                                     "EMMA,,,,\"Austen, Jane\",1,,acme,,,,\r\n" +
                                     "DUNE,,,,\"Roe, Ann\",3,,Acme,,,,\r\n");
    const ToolRun r = tool(d.path(), {"import", "in.csv"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("5 rows; added 3 books, 5 editions, 5 authors, 1 lookup entries"), std::string::npos) << r.err;
    const std::string out = tool(d.path(), {"export", "--catalogue"}).out;
    for (int edition : {1, 2, 3})
        EXPECT_NE(out.find("DUNE,,,,\"Doe, Jane; Herbert, Frank; Roe, Ann\"," + std::to_string(edition) + ",,Acme,"),
                  std::string::npos)
            << out;
}

// A file large enough that the import writes its change ahead in parts: a
// dry run leaves every file of the catalogue as it was, byte for byte, and
// no log; the import itself stores every row, and the check passes.
TEST(ToolCatalogue, AnImportWrittenInPartsIsWholeAndItsDryRunLeavesNothing) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
    const int books = 30000;  // some 26 MiB of table blocks: more than one part holds
    {
        std::ofstream out(d.file("big.csv"), std::ios::binary);
        out << HEADER;
        for (int i = 0; i < books; ++i)
            out << "BOOK " << i * 7919 % books << ",,Category " << i % 20 << ",,\"Writer " << i % 500
                << ", Ann\",1,1999,Publisher " << i % 300 << ",Cover " << i % 5 << ",1.50,1,Location " << i % 9
                << "\r\n";
    }
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(d.path()))
        if (e.path().extension() != ".csv") before[e.path().filename().string()] = tk_test::read_file(e.path());
    const ToolRun dry = tool(d.path(), {"import", "--dry-run", "big.csv"});
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_NE(dry.err.find("would add 30000 books"), std::string::npos) << dry.err;
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(d.path()))
        if (e.path().extension() != ".csv") after[e.path().filename().string()] = tk_test::read_file(e.path());
    EXPECT_TRUE(after == before);
    EXPECT_FALSE(fs::exists(d.file("TOMEKEEP.JNL")));

    const ToolRun imported = tool(d.path(), {"import", "big.csv"});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_NE(imported.err.find("added 30000 books, 30000 editions"), std::string::npos) << imported.err;
    EXPECT_EQ(tool(d.path(), {"check"}).code, 0);
    const std::string out = tool(d.path(), {"export", "--catalogue"}).out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 51 + books);
    EXPECT_NE(out.find("BOOK 29999,,Category "), std::string::npos);
}

TEST(ToolCatalogue, AFileThatIsNotUtf8IsRefused) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
    write_file(d.file("latin1.csv"), HEADER + "LES MIS\xC9RABLES,,,,,,,,,,,\r\n");
    const ToolRun r = tool(d.path(), {"import", "latin1.csv"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("latin1.csv:2: not UTF-8 text"), std::string::npos) << r.err;
}

// Any table of the directory, also one another program wrote, field by field
// as an independent reader reads it.
TEST(ToolExport, ATableOfOtherSoftwareGivesTheRowsOfItsReader) {
    for (const char* name : {"AREACODE", "FILMS"}) {
        SCOPED_TRACE(name);
        tk_test::TempDir d;
        for (const char* ext : {".DB", ".PX"})
            ASSERT_TRUE(
                tk_test::copy_file(std::string(TK_FIXTURES "/paradox/") + name + ext, d.file(std::string(name) + ext)));
        const ToolRun r = tool(d.path(), {"export", "--table", name, "-o", "out.csv"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::istringstream csv(tk_test::read_file(d.file("out.csv")));
        std::istringstream tsv(tk_test::read_file(std::string(TK_FIXTURES "/paradox/") + name + ".tsv"));
        std::string ours, theirs;
        int lines = 0;
        while (std::getline(tsv, theirs)) {
            ASSERT_TRUE(std::getline(csv, ours));
            if (!ours.empty() && ours.back() == '\r') ours.pop_back();
            // Compare field by field: numbers by value (the reader prints 1934.0).
            std::vector<std::string> a, b;
            std::string field;
            for (std::istringstream s(theirs); std::getline(s, field, '\t');) a.push_back(field);
            bool quoted = false;
            field.clear();
            for (char c : ours) {
                if (c == '"') quoted = !quoted;
                else if (c == ',' && !quoted) b.push_back(field), field.clear();
                else field += c;
            }
            b.push_back(field);
            ASSERT_EQ(a.size(), b.size()) << theirs << " | " << ours;
            for (size_t i = 0; i < a.size(); ++i) {
                char* end = nullptr;
                const double x = std::strtod(a[i].c_str(), &end);
                if (!a[i].empty() && *end == '\0' && lines > 0) EXPECT_DOUBLE_EQ(std::strtod(b[i].c_str(), nullptr), x);
                else EXPECT_EQ(b[i], a[i]);
            }
            ++lines;
        }
        EXPECT_GT(lines, 30);
        EXPECT_FALSE(std::getline(csv, ours));
    }
}

// A row of a secondary index that names a row its table does not hold (the
// index sound in itself): every command that reads the table refuses it,
// naming the file and what mends it, where reading through that row took
// the tool out of its memory; backup makes no copy of it, nor leaves the
// part it copied before it came to the lookup tables.
TEST(ToolCatalogue, AnIndexThatDoesNotFitItsTableIsRefusedByEveryCommand) {
    for (const char* file : {"BOOKHDR.X02", "PUBLKP.X02", "LOCLKP.X02"}) {
        SCOPED_TRACE(file);
        tk_test::TempDir d;
        ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
        tk_test::damage_second_index_row(d.file(file));
        const std::string says = std::string(file) + ": does not match its table); tkr-tool init";
        for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
                 {"export", "-o", "out.csv"}, {"report", "title", "-o", "out.txt"}, {"check"}, {"backup", "copy"}}) {
            const ToolRun r = tool(d.path(), command);
            EXPECT_EQ(r.code, 1) << command[0];
            EXPECT_NE((r.out + r.err).find(says), std::string::npos) << command[0] << ": " << r.out << r.err;
        }
        EXPECT_FALSE(fs::exists(d.file("copy")));
        EXPECT_FALSE(fs::exists(d.file("copy.part")));
        ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
        EXPECT_EQ(tool(d.path(), {"check"}).code, 0);
    }
}

// A secondary index whose first row names another block: the last byte of
// the row (after the header and the block's 6 bytes) is its block number.
void misdirect_first_index_row(const std::string& path) {
    std::string x = tk_test::read_file(path);
    const size_t header = static_cast<unsigned char>(x[2]) | static_cast<unsigned char>(x[3]) << 8;
    const size_t record = static_cast<unsigned char>(x[0]) | static_cast<unsigned char>(x[1]) << 8;
    x[header + 6 + record - 1] ^= 0x40;
    write_file(path, x);
}

// Changes made straight through the engine, as another program might.
void with_engine(const std::string& dir, const std::function<void()>& work) {
    ASSERT_EQ(tables::init_engine_at(dir), tables::OK);
    work();
    EXPECT_EQ(tables::exit_engine(), tables::OK);
}

void set_row(const char* table, const std::function<void(tables::RecordHandle)>& put, bool insert) {
    tables::TableHandle t = -1;
    tables::RecordHandle r = -1;
    ASSERT_EQ(tables::open_table(table, &t, 0, 0), tables::OK);
    ASSERT_EQ(tables::open_record_buffer(t, &r), tables::OK);
    if (!insert) {
        ASSERT_EQ(tables::get_record(t, r), tables::OK);
    }
    put(r);
    ASSERT_EQ(insert ? tables::insert_record(t, r) : tables::update_record(t, r), tables::OK);
}

// One kind of damage to a small catalogue, and the finding check makes of it.
struct Damage {
    const char* what;
    std::string csv_change;  // a row of edition to import, or "" for none
    std::function<void(const std::string& dir)> damage;
    std::string says;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

const Damage CHECKED_DAMAGES[] = {
    {"bad ISBN",
     "EMMA,0-14-143958-1,,,,1,,,,,1,",
     {},
     "BOOKHDR (BOOK_CODE 3): ISBN 0-14-143958-1 has a wrong check digit"},
    {"counter below a code", "",
     [](const std::string& dir) {
         with_engine(dir, [&] {
             set_row(
                 "SETUP", [](auto r) { EXPECT_EQ(tables::put_long(r, 1, 1), tables::OK); }, false);
         });
     },
     "SETUP: BOOK_CODE is 1, below code 2 in use in BOOKHDR"},
    {"orphan edition", "",
     [](const std::string& dir) {
         with_engine(dir, [&] {
             set_row(
                 "BOOKDET",
                 [](auto r) {
                     EXPECT_EQ(tables::put_long(r, 1, 9), tables::OK);
                     EXPECT_EQ(tables::put_long(r, 2, 4), tables::OK);
                 },
                 true);
         });
     },
     "BOOKDET (BOOKCODE 9, EDITION 4): no book has code 9"},
    {"wrong .PX key", "",
     [](const std::string& dir) {
         // The first key of the index's first block (after the header
         // and the block's 6 bytes): a code no block starts with.
         std::string px = tk_test::read_file(dir + "/BOOKHDR.PX");
         const size_t header = static_cast<unsigned char>(px[2]) | static_cast<unsigned char>(px[3]) << 8;
         px[header + 6 + 7] ^= 0x01;
         write_file(dir + "/BOOKHDR.PX", px);
     },
     "BOOKHDR.DB: Index file is damaged or out of date"},
    {"an index row that names another block", "",
     [](const std::string& dir) { misdirect_first_index_row(dir + "/BOOKHDR.X02"); },
     "BOOKHDR.DB: Index file is damaged or out of date (BOOKHDR.X02: does not match its table)"},
};

class ToolCheck : public testing::TestWithParam<Damage> {};

// Each kind of damage in its own small catalogue, found and named; nothing
// changed.
TEST_P(ToolCheck, FindsTheDamageNamesItAndChangesNothing) {
    const Damage& c = GetParam();
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
    write_file(d.file("in.csv"), HEADER + "DUNE,0-441-17271-7,,,,1,,,,,1,\r\nANATHEM,,,,,,,,,,,\r\n" +
                                     (c.csv_change.empty() ? "" : c.csv_change + "\r\n"));
    ASSERT_EQ(tool(d.path(), {"import", "in.csv"}).code, 0);
    if (c.damage) c.damage(d.path());
    const std::string before = tk_test::read_file(d.file("BOOKHDR.DB"));
    const ToolRun r = tool(d.path(), {"check"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(tk_test::read_file(d.file("BOOKHDR.DB")), before);
}

INSTANTIATE_TEST_SUITE_P(EachDamage, ToolCheck, testing::ValuesIn(CHECKED_DAMAGES),
                         [](const testing::TestParamInfo<Damage>& info) {
                             return tk_test::case_name(info.param.what);
                         });

// A catalogue copied with lower-case file names: a refusal names each file
// by the name it has there, not the upper-case name the engine asks for.
TEST(ToolErrors, AFileIsNamedAsItIsOnDisk) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void(const std::string&)> damage;
        std::string says;
    } cases[] = {
        {"an encrypted table exported",
         {"export", "--table", "BOOKHDR"},
         [](const std::string& dir) {
             std::string db = tk_test::read_file(dir + "/bookhdr.db");
             db[0x25] = 0x12;  // the first word of its password's key
             write_file(dir + "/bookhdr.db", db);
         },
         "tkr-tool: bookhdr.db: Table version or encryption not supported (bookhdr.db: encrypted"},
        {"an index checked",
         {"check"},
         [](const std::string& dir) { misdirect_first_index_row(dir + "/bookhdr.x02"); },
         "bookhdr.db: Index file is damaged or out of date (bookhdr.x02: does not match its table)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tk_test::TempDir d;
        ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
        write_file(d.file("in.csv"), HEADER + "DUNE,0-441-17271-7,,,,1,,,,,1,\r\nANATHEM,,,,,,,,,,,\r\n");
        ASSERT_EQ(tool(d.path(), {"import", "in.csv"}).code, 0);
        for (const auto& e : fs::directory_iterator(d.path())) {
            std::string lower = e.path().filename().string();
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            fs::rename(e.path(), d.file(lower));
        }
        c.damage(d.path());
        const ToolRun r = tool(d.path(), c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    }
}

// The tool reads and writes rows by the catalogue's field positions: a table
// whose fields stand elsewhere (other software made it so, with its keys and
// indexes) is refused by every command that opens the catalogue, naming it.
TEST(ToolErrors, ATableWhoseFieldsStandElsewhereIsRefused) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
    ASSERT_EQ(tables::init_engine_at(d.path()), tables::OK);
    const char* names[] = {"BOOK_CODE", "ISBN", "TITLE", "CAT_CODE", "COMMENT"};
    const char* types[] = {"N", "A26", "A51", "N", "A66"};
    const int key[] = {1}, isbn[] = {2}, category[] = {4};
    EXPECT_EQ(tables::delete_table("BOOKHDR"), tables::OK);
    EXPECT_EQ(tables::create_table("BOOKHDR", 5, names, types), tables::OK);
    EXPECT_EQ(tables::add_key("BOOKHDR", 1, key, tables::KEY_PRIMARY), tables::OK);
    EXPECT_EQ(tables::add_key("BOOKHDR", 1, isbn, tables::KEY_SECONDARY_MAINTAINED), tables::OK);
    EXPECT_EQ(tables::add_key("BOOKHDR", 1, category, tables::KEY_SECONDARY_MAINTAINED), tables::OK);
    EXPECT_EQ(tables::exit_engine(), tables::OK);
    write_file(d.file("in.csv"), HEADER + "DUNE,,,,,,,,,,,\r\n");
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"export"}, {"import", "in.csv"}, {"report", "title"}, {"check"}}) {
        SCOPED_TRACE(command[0]);
        const ToolRun r = tool(d.path(), command);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("tkr-tool: BOOKHDR.DB: Field not found (TITLE is field 3 of BOOKHDR, not field 2)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Every value of the settings row counts for the tool (the counters hand out
// codes and are checked): a SETUP whose BOOK_CODE other software made a text
// field fails each command that opens the catalogue, naming SETUP, instead
// of going on with a counter it could not read.
TEST(ToolErrors, ASettingThatCannotBeReadFailsTheCommand) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
    ASSERT_EQ(tables::init_engine_at(d.path()), tables::OK);
    const tables::catalogue_tables::TableDef& def = tables::catalogue_tables::SETUP;
    const char* types[16];
    std::copy(std::begin(def.types), std::begin(def.types) + 16, types);
    types[0] = "A10";
    tables::TableHandle t = -1;
    tables::RecordHandle blank = -1;
    EXPECT_EQ(tables::delete_table("SETUP"), tables::OK);
    EXPECT_EQ(tables::create_table("SETUP", 16, def.names, types), tables::OK);
    EXPECT_EQ(tables::open_table("SETUP", &t, 0, 0), tables::OK);
    EXPECT_EQ(tables::open_record_buffer(t, &blank), tables::OK);
    EXPECT_EQ(tables::append_record(t, blank), tables::OK);
    EXPECT_EQ(tables::exit_engine(), tables::OK);
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{{"export"}, {"check"}}) {
        SCOPED_TRACE(command[0]);
        const ToolRun r = tool(d.path(), command);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "tkr-tool: SETUP.DB: Field type mismatch\n");
        EXPECT_EQ(r.out, "");
    }
}

// A catalogue made in a directory private to its owner is private too,
// whatever the umask lets through: its tables, their indexes and the lock
// file.
TEST(ToolFiles, ACatalogueInAPrivateDirectoryGetsNoFileThatOthersCanRead) {
    tk_test::TempDir d;
    ASSERT_EQ(::chmod(d.path().c_str(), 0700), 0);
    const mode_t umask_was = ::umask(022);
    const ToolRun r = tool(d.path(), {"demo"});
    ::umask(umask_was);
    ASSERT_EQ(r.code, 0) << r.err;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(d.path())) {
        struct stat st;
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 8 + 7 + 1);
}

// The catalogue's own files of a directory by name: its tables and their
// index files.
std::vector<std::string> table_files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".DB" || ext == ".PX" || ext.rfind(".X", 0) == 0 || ext.rfind(".Y", 0) == 0)
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ToolBackup, ADirectoryCopyHoldsTheCataloguesFilesAndIsNeverMadeOverAnother) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
    const ToolRun copied = tool(d.path(), {"backup", "copy"});
    ASSERT_EQ(copied.code, 0) << copied.err;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(d.file("copy"))) {
        ++files;
        EXPECT_EQ(tk_test::read_file(entry.path().string()),
                  tk_test::read_file(d.file(entry.path().filename().string())));
    }
    EXPECT_GE(files, 8 + 7);  // every .DB and .PX, and the indexes
    EXPECT_EQ(files_in(d.file("copy")), table_files(d.path()));
    EXPECT_EQ(tool(d.path(), {"backup", "copy"}).code, 1);  // never over an earlier copy
    EXPECT_EQ(tool(d.file("copy"), {"check"}).code, 0);
}

TEST(ToolBackup, ATarArchiveHoldsTheCataloguesFilesInOneFolderNamedAfterIt) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
    const ToolRun archived = tool(d.path(), {"backup", "--tar", "books.tar"});
    ASSERT_EQ(archived.code, 0) << archived.err;
    fs::create_directory(d.file("unpacked"));
    ASSERT_EQ(std::system(("tar -xf " + d.file("books.tar") + " -C " + d.file("unpacked")).c_str()), 0);
    EXPECT_EQ(files_in(d.file("unpacked")), std::vector<std::string>{"books"});
    const std::vector<std::string> names = table_files(d.path());
    EXPECT_GE(names.size(), 8u + 7u);
    EXPECT_EQ(files_in(d.file("unpacked/books")), names);
    for (const std::string& name : names)
        EXPECT_EQ(tk_test::read_file(d.file(name)), tk_test::read_file(d.file("unpacked/books/" + name))) << name;
}

// The tool refuses to work while TKR holds the directory, with the programs'
// own words.
TEST(ToolLock, RefusesADirectoryThatTkrHolds) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
    harness::Options options;
    options.directory = d.path();
    harness::Terminal t(TK_BIN "/TKR", options);
    ASSERT_TRUE(t.wait_for("Press Any Key To Continue"));
    t.type(" ");
    ASSERT_TRUE(t.wait_for("Main Menu"));
    for (const char* command : {"check", "export", "init"}) {
        const ToolRun r = tool(d.path(), {command});
        EXPECT_EQ(r.code, 1) << command;
        EXPECT_NE(r.err.find("Data directory is in use by another program"), std::string::npos) << r.err;
    }
}

}  // namespace
