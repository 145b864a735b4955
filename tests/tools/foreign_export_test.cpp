// tkr-tool export --table on tables that other Paradox software wrote, one
// for each field type, copied with the lower-case names they were stored
// with: every row as an independent reader (a JDBC driver) read it into
// the fixture's .tsv. Numbers, times and timestamps compare by value.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "csv.h"
#include "support/temp_dir.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kTypes = std::string(TK_FIXTURES) + "/paradox/types/";

// A .tsv cell as its reader wrote it, its escapes undone.
std::string unescaped(const std::string& cell) {
    std::string out;
    for (size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] != '\\' || i + 1 == cell.size()) {
            out += cell[i];
            continue;
        }
        const char e = cell[++i];
        if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == 'r') out += '\r';
        else if (e == 'x' && i + 2 < cell.size()) {
            out += static_cast<char>(std::stoi(cell.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += e;
    }
    return out;
}

std::vector<std::vector<std::string>> read_tsv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            row.push_back(line.substr(from, tab - from));
        row.push_back(line.substr(from));
        rows.push_back(row);
    }
    return rows;
}

std::string base64_decoded(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t v = 0;
    int bits = 0;
    for (char c : text) {
        const size_t d = digits.find(c);
        if (d == std::string::npos) continue;
        v = v << 6 | uint32_t(d);
        if ((bits += 6) >= 8) out += static_cast<char>((v >> (bits -= 8)) & 0xFF);
    }
    return out;
}

// Milliseconds of "HH:MM:SS[.f]" or of "YYYY-MM-DD[ T]HH:MM:SS[.f]"
// counted from the date's first day (for comparing, not a calendar).
long long clock_value(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    if (text.size() > 10 && text[4] == '-') {
        std::sscanf(text.c_str(), "%d-%d-%d%*c%d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
    } else {
        std::sscanf(text.c_str(), "%d:%d:%lf", &h, &mi, &s);
    }
    return (((y * 13LL + mo) * 32 + d) * 24 + h) * 3600000LL + mi * 60000LL + static_cast<long long>(s * 1000 + 0.5);
}

double number(const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// Copies every file of the fixture folder into the directory, writable.
void copy_folder(const std::string& from, const tk_test::TempDir& d) {
    for (const auto& e : fs::directory_iterator(from)) {
        fs::copy_file(e.path(), d.file(e.path().filename().string()));
        fs::permissions(d.file(e.path().filename().string()), fs::perms::owner_write, fs::perm_options::add);
    }
}

// Exports the table and compares it with the .tsv: its header line gives
// the field names, each as "name:type" where `typed`, else alone (and then
// every value compares as text). The cells are written unprotected, as
// the reader gives them.
void expect_export_matches_tsv(const tk_test::TempDir& d, const std::string& table, const std::string& tsv_path,
                               bool typed) {
    SCOPED_TRACE(table);
    const tk_test::ToolRun run = tk_test::tool(d.path(), {"export", "--table", table, "--unprotected"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<tool::CsvRecord> csv;
    std::vector<int> lines;
    std::string error;
    ASSERT_TRUE(tool::parse_csv(run.out, &csv, &lines, &error)) << error;
    const auto tsv = read_tsv(tsv_path);
    ASSERT_EQ(csv.size(), tsv.size());
    ASSERT_EQ(csv[0].size(), tsv[0].size());
    std::vector<std::string> types;
    for (size_t f = 0; f < tsv[0].size(); ++f) {
        const size_t colon = typed ? tsv[0][f].rfind(':') : std::string::npos;
        EXPECT_EQ(csv[0][f], tsv[0][f].substr(0, colon));
        types.push_back(typed ? tsv[0][f].substr(colon + 1) : "");
    }
    for (size_t r = 1; r < tsv.size(); ++r) {
        ASSERT_EQ(csv[r].size(), types.size()) << "row " << r;
        for (size_t f = 0; f < types.size(); ++f) {
            SCOPED_TRACE("row " + std::to_string(r) + " field " + tsv[0][f]);
            const std::string& want = tsv[r][f];
            const std::string& got = csv[r][f];
            const std::string& type = types[f];
            if (want.empty() || got.empty()) {
                EXPECT_EQ(got, want);
            } else if (type == "BCD" || type == "LONG" || type == "AUTO_INCREMENT" || type == "INTEGER" ||
                       type == "NUMBER" || type == "CURRENCY") {
                EXPECT_DOUBLE_EQ(number(got), number(want)) << got << " / " << want;
            } else if (type == "TIME" || type == "TIMESTAMP") {
                EXPECT_EQ(clock_value(got), clock_value(want)) << got << " / " << want;
            } else if (type == "GRAPHIC") {
                // That reader skips the graphic's header of 8 bytes but
                // keeps the blob's length, reading 8 bytes past the
                // picture (zeros); the picture itself is the same.
                const std::string theirs = base64_decoded(want), ours = base64_decoded(got);
                ASSERT_EQ(theirs.size(), ours.size() + 8);
                EXPECT_EQ(theirs.substr(0, ours.size()), ours);
                EXPECT_EQ(theirs.substr(ours.size()), std::string(8, '\0'));
                EXPECT_EQ(ours.substr(0, 2), "BM");
            } else if (type == "BYTES" || type == "BLOB" || type == "OLE") {
                EXPECT_EQ(got, want);
            } else {
                EXPECT_EQ(got, unescaped(want));
            }
        }
    }
}

TEST(ForeignExport, EveryTypeFixtureExportsTheRowsOfItsTsv) {
    tk_test::TempDir d;
    copy_folder(kTypes, d);
    int tables = 0;
    for (const auto& e : fs::directory_iterator(kTypes)) {
        if (e.path().extension() != ".db") continue;
        ++tables;
        const std::string table = e.path().stem().string();
        expect_export_matches_tsv(d, table, kTypes + table + ".tsv", true);
    }
    EXPECT_EQ(tables, 11);
}

// Tables of version 7.x keep their field names further on in the header
// than earlier versions; a table of code page 0 is read in the character
// set its sort order names.
TEST(ForeignExport, Version7TablesAndARoman8TableExportTheNamesAndRowsOfTheirTsv) {
    const struct {
        const char* folder;
        const char* table;
    } cases[] = {{"v7", "SERVER"}, {"v7", "CUSTOMER"}, {"roman8", "ROMAN8"}};
    for (const auto& c : cases) {
        tk_test::TempDir d;
        const std::string folder = std::string(TK_FIXTURES) + "/paradox/" + c.folder + "/";
        copy_folder(folder, d);
        expect_export_matches_tsv(d, c.table, folder + c.table + ".tsv", false);
    }
}

// A memo table whose .MB is gone exports its rows all the same: the memos
// the record holds whole, the others blank, and one warning.
TEST(ForeignExport, AMissingMemoFileGivesBlankMemosAndAWarning) {
    tk_test::TempDir d;
    for (const char* f : {"memo.db", "memo.px"}) fs::copy_file(kTypes + f, d.file(f));
    const tk_test::ToolRun run = tk_test::tool(d.path(), {"export", "--table", "MEMO"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Id,MEMO\r\n1,\r\n2,\"01234567890\n\"\r\n");
    EXPECT_EQ(run.err, "tkr-tool: memo.mb: missing; its blobs read as blank\n");
}

}  // namespace
