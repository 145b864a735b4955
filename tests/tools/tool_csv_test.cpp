// The CSV of tkr-tool as spreadsheets meet it and as import reads it back:
// cells kept from running as formulas, the byte order mark, decimal commas,
// line breaks, control characters in messages, standard input, and a file
// far larger than its memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "csv.h"
#include "support/temp_dir.h"
#include "tables/engine.h"
#include "tool_run.h"

namespace {

using tk_test::tool;
using tk_test::ToolRun;

const std::string HEADER =
    "Title,ISBN,Category,Comment,Authors,Edition,Copyright,Publisher,Cover Type,Cover Price,Copies,Location\r\n";

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<tool::CsvRecord> records_of(const std::string& csv) {
    std::vector<tool::CsvRecord> records;
    std::vector<int> lines;
    std::string error;
    EXPECT_TRUE(tool::parse_csv(csv, &records, &lines, &error)) << error;
    return records;
}

// A cell of each kind a spreadsheet would run, in every text column, gets
// an apostrophe on export; import takes exactly that away, so that the
// catalogue survives export and import unchanged; --unprotected writes the
// cells as they are.
TEST(ToolCsv, FormulaCellsAreProtectedAndRoundTripExactly) {
    tk_test::TempDir from, to;
    ASSERT_EQ(tool(from.path(), {"init"}).code, 0);
    write_file(from.file("in.csv"),
               HEADER +
                   "\"=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",,=Cat,+cmd|' /C calc'!A0,\"-Minus, Ann\",1,-1900,@Pub,"
                   "=Cover,12.50,2,-Shelf\r\n"
                   "@SUM(A1),,,'=already protected,\"'=Quote, Ann\",,,,,,,\r\n"
                   "'plain apostrophe,,,''+two apostrophes,,,,,,,,\r\n"
                   "-5,,,+,,,,,,,,\r\n");
    const ToolRun imported = tool(from.path(), {"import", "in.csv"});
    ASSERT_EQ(imported.code, 0) << imported.err;

    // An apostrophe before a formula was taken as protection on import; one
    // before other text is the text's own.
    const std::string csv = tool(from.path(), {"export"}).out;
    EXPECT_EQ(csv,
              HEADER +
                  "'PLAIN APOSTROPHE,,,''+two apostrophes,,,,,,,,\r\n"
                  "'-5,,,'+,,,,,,,,\r\n"
                  "\"'=HYPERLINK(\"\"HTTP://X\"\",\"\"Y\"\")\",,'=cat,'+cmd|' /C calc'!A0,\"'-minus, Ann\",1,'-1900,"
                  "'@pub,'=cover,12.50,2,'-shelf\r\n"
                  "'@SUM(A1),,,'=already protected,\"'=quote, Ann\",,,,,,,\r\n");
    const std::string raw = tool(from.path(), {"export", "--unprotected"}).out;
    EXPECT_EQ(raw, HEADER +
                       "'PLAIN APOSTROPHE,,,'+two apostrophes,,,,,,,,\r\n"
                       "-5,,,+,,,,,,,,\r\n"
                       "\"=HYPERLINK(\"\"HTTP://X\"\",\"\"Y\"\")\",,=cat,+cmd|' /C calc'!A0,\"-minus, Ann\",1,-1900,"
                       "@pub,=cover,12.50,2,-shelf\r\n"
                       "@SUM(A1),,,=already protected,\"=quote, Ann\",,,,,,,\r\n");

    write_file(to.file("out.csv"), csv);
    ASSERT_EQ(tool(to.path(), {"init"}).code, 0);
    const ToolRun back = tool(to.path(), {"import", "out.csv"});
    ASSERT_EQ(back.code, 0) << back.err;
    EXPECT_EQ(tool(to.path(), {"export"}).out, csv);
    EXPECT_EQ(tool(to.path(), {"export", "--unprotected"}).out, raw);
}

// export --table protects any table's text the same way, tabs and carriage
// returns included; a number field's negative numbers stay numbers.
TEST(ToolCsv, ATablesTextIsProtectedAndItsNumbersStayNumbers) {
    tk_test::TempDir d;
    ASSERT_EQ(tables::init_engine_at(d.path()), tables::OK);
    const char* names[] = {"NOTE", "AMOUNT"};
    const char* types[] = {"A20", "N"};
    ASSERT_EQ(tables::create_table("NOTES", 2, names, types), tables::OK);
    tables::TableHandle t = -1;
    tables::RecordHandle r = -1;
    ASSERT_EQ(tables::open_table("NOTES", &t, 0, 0), tables::OK);
    ASSERT_EQ(tables::open_record_buffer(t, &r), tables::OK);
    const std::pair<const char*, double> rows[] = {{"\tTab", -5}, {"\rReturn", -2.5}, {"=1+1", 3}, {"-", 0}};
    for (const auto& [note, amount] : rows) {
        ASSERT_EQ(tables::put_alpha(r, 1, note), tables::OK);
        ASSERT_EQ(tables::put_double(r, 2, amount), tables::OK);
        ASSERT_EQ(tables::insert_record(t, r), tables::OK);
    }
    ASSERT_EQ(tables::exit_engine(), tables::OK);

    const ToolRun guarded = tool(d.path(), {"export", "--table", "NOTES"});
    ASSERT_EQ(guarded.code, 0) << guarded.err;
    EXPECT_EQ(guarded.out, "NOTE,AMOUNT\r\n'\tTab,-5\r\n\"'\rReturn\",-2.5\r\n'=1+1,3\r\n'-,0\r\n");
    const ToolRun raw = tool(d.path(), {"export", "--table", "NOTES", "--unprotected"});
    EXPECT_EQ(raw.out, "NOTE,AMOUNT\r\n\tTab,-5\r\n\"\rReturn\",-2.5\r\n=1+1,3\r\n-,0\r\n");
}

// --bom writes the mark spreadsheets take for UTF-8, and import skips it.
TEST(ToolCsv, AByteOrderMarkIsWrittenOnRequestAndSkippedOnImport) {
    tk_test::TempDir from, to;
    ASSERT_EQ(tool(from.path(), {"demo"}).code, 0);
    const ToolRun marked = tool(from.path(), {"export", "--bom", "-o", "books.csv"});
    ASSERT_EQ(marked.code, 0) << marked.err;
    const std::string csv = tk_test::read_file(from.file("books.csv"));
    EXPECT_EQ(csv, "\xEF\xBB\xBF" + tool(from.path(), {"export"}).out);
    ASSERT_EQ(tool(to.path(), {"init"}).code, 0);
    write_file(to.file("books.csv"), csv);
    const ToolRun imported = tool(to.path(), {"import", "books.csv"});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(tool(to.path(), {"export"}).out, csv.substr(3));
}

// What a row holds that the catalogue cannot take is named by its line and
// column, with control characters shown escaped; a decimal comma is a point.
TEST(ToolCsv, PricesLineBreaksAndControlCharactersInRows) {
    struct Case {
        std::string row;
        std::string says;  // "" when the row is taken
        std::string price;
    } cases[] = {
        {"EMMA,,,,,1,,,,\"12,50\",1,", "", "12.50"},
        {"EMMA,,,,,1,,,,\"1,5\",1,", "", "1.50"},
        {"EMMA,,,,,1,,,,7,1,", "", "7.00"},
        {"EMMA,,,,,1,,,,\"1.234,50\",1,", ":2: Cover Price: \"1.234,50\" is not a price", ""},
        {"EMMA,,,\"two\nlines\",,,,,,,,", ":2: line breaks cannot be stored in Comment", ""},
        {"\"EM\r\nMA\",,,,,,,,,,,", ":2: line breaks cannot be stored in Title", ""},
        {"EM\x1b[2JMA,,,,,,,,,,,", ":2: Title: \"\\x1b\" has no code page 437 form", ""},
        {std::string("EM\0MA,,,,,,,,,,,", 16), ":2: Title: \"\\x00\" has no code page 437 form", ""},
        {"EMMA,,,,,1,,,,,\x07,", ":2: Copies: \"\\x07\" is not a whole number", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        tk_test::TempDir d;
        ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
        write_file(d.file("in.csv"), HEADER + c.row + "\r\n");
        const ToolRun r = tool(d.path(), {"import", "in.csv"});
        if (c.says.empty()) {
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(records_of(tool(d.path(), {"export"}).out).at(1).at(9), c.price);
            continue;
        }
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("in.csv" + c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find_first_of(std::string("\x1b\x07\0", 3)), std::string::npos);
        EXPECT_NE(r.err.find("in.csv: nothing imported"), std::string::npos) << r.err;
    }
}

// "-" is standard input, a pipe (read twice through a copy) as well as a
// file.
TEST(ToolCsv, ImportReadsStandardInput) {
    tk_test::TempDir from;
    ASSERT_EQ(tool(from.path(), {"demo"}).code, 0);
    const std::string csv = tool(from.path(), {"export"}).out;
    write_file(from.file("books.csv"), csv);
    for (const char* shell : {"cat books.csv |", "< books.csv"}) {
        SCOPED_TRACE(shell);
        tk_test::TempDir to;
        ASSERT_EQ(tool(to.path(), {"init"}).code, 0);
        const ToolRun r =
            tool(to.path(), {"-C", to.path(), "import", "-"}, "cd " + from.path() + " && " + std::string(shell));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("standard input: 51 rows; added 46 books"), std::string::npos) << r.err;
        EXPECT_EQ(tool(to.path(), {"export"}).out, csv);
    }
}

// A change the disk refuses names the file and the system's reason, and
// stores nothing. No file may grow past 32 KiB; the signal that limit sends
// is ignored, so that the write fails instead.
TEST(ToolCsv, AnImportTheDiskRefusesNamesTheFileAndStoresNothing) {
    tk_test::TempDir from, to;
    ASSERT_EQ(tool(from.path(), {"demo"}).code, 0);
    write_file(to.file("books.csv"), tool(from.path(), {"export"}).out);
    ASSERT_EQ(tool(to.path(), {"init"}).code, 0);
    const ToolRun r = tool(to.path(), {"import", "books.csv"}, "trap '' XFSZ; ulimit -f 32;");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("books.csv: nothing imported: Disk input/output error (TOMEKEEP.JNL: File too large)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(tool(to.path(), {"export"}).out, HEADER);
}

// A file of many rows is checked one record at a time: under a memory limit
// far below what the whole file would take, its bad last row is found and
// named, and nothing is stored.
TEST(ToolCsv, ALargeFileIsCheckedInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit a memory limit";
#endif
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
    {
        std::ofstream out(d.file("big.csv"), std::ios::binary);
        out << HEADER;
        for (int i = 0; i < 100000; ++i) out << "BOOK " << i << ",,,,,1,,,,,1,\r\n";
        out << "LAST,,,,,none,,,,,1,\r\n";
    }
    const ToolRun r = tool(d.path(), {"import", "big.csv"}, "ulimit -v 60000;");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("big.csv:100002: Edition: \"none\" is not a whole number"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("big.csv: nothing imported"), std::string::npos) << r.err;
    EXPECT_EQ(tool(d.path(), {"export"}).out, HEADER);
}

}  // namespace
