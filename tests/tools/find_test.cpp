// tkr-tool find on the demo library: which books a query finds, one a line
// or in the catalogue form, and the exit codes that tell a match from none.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "csv.h"
#include "support/temp_dir.h"
#include "tool_run.h"

namespace {

using tk_test::tool;
using tk_test::ToolRun;
using Lines = std::vector<std::string>;

// Empty output gives an empty list, not one empty line, so a search without a match compares equal
// to {}; the line end that closes the text adds no entry either.
Lines lines_of(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The title that starts each line.
Lines titles_of(const std::string& text) {
    Lines titles;
    // Without a " | " find gives npos and the whole line is kept, so a stray message shows up in
    // the comparison instead of vanishing.
    for (const std::string& line : lines_of(text)) titles.push_back(line.substr(0, line.find(" | ")));
    return titles;
}

// Each test gets its own freshly made demo library; should making it fail, the ASSERT in SetUp
// keeps the test body from running.
class ToolFind : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(tool(demo.path(), {"demo"}).code, 0); }
    ToolRun find(std::vector<std::string> args) {
        args.insert(args.begin(), "find");
        return tool(demo.path(), args);
    }
    tk_test::TempDir demo;
};

TEST_F(ToolFind, ListsTheMatchingBooksInTitleOrderAndSaysByItsCodeWhetherAnyMatched) {
    struct Case {
        std::vector<std::string> words;
        int code;
        Lines titles;
    };
    // All words must match, but each may match in a different field: "dickens" with "1859" finds
    // one book, "dickens" with "xyzzy" none. Accents, case and the hyphens of an ISBN make no
    // difference.
    const Case cases[] = {
        {{"bronte"}, 0, {"JANE EYRE", "WUTHERING HEIGHTS"}},
        {{"BRONT\u00cb"}, 0, {"JANE EYRE", "WUTHERING HEIGHTS"}},
        {{"9780141824031"}, 0, {"PRIDE AND PREJUDICE"}},
        {{"978-0-14-182403-1"}, 0, {"PRIDE AND PREJUDICE"}},
        {{"dickens", "1859"}, 0, {"A TALE OF TWO CITIES"}},  // author and copyright
        {{"dickens 1859"}, 0, {"A TALE OF TWO CITIES"}},     // one argument of two words
        {{"attic", "box"},
         0,
         {"FAUST", "TIME MACHINE, THE", "TWENTY THOUSAND LEAGUES UNDER THE SEA", "WAR AND PEACE",
          "WAR OF THE WORLDS, THE"}},
        {{"galdos"}, 0, {"FORTUNATA Y JACINTA"}},
        {{"macmillan", "cloth"}, 0, {"JUNGLE BOOK, THE"}},  // publisher and cover type
        {{"xyzzy"}, 1, {}},
        {{"dickens", "xyzzy"}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const ToolRun r = find(c.words);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(titles_of(r.out), c.titles);
        // Finding nothing is told by exit code 1 alone, without a message.
        EXPECT_EQ(r.err, "");
    }
    // The whole line: title, authors, ISBN and places, with "; " between several authors or
    // places. The accent is printed although the query had none.
    EXPECT_EQ(lines_of(find({"bronte"}).out),
              (Lines{"JANE EYRE | Bront\u00eb, Charlotte | 978-0-14-365717-0 | Living Room (1 copy)",
                     "WUTHERING HEIGHTS | Bront\u00eb, Emily | 978-0-14-167986-0 | Living Room (1 copy); "
                     "Study Bookcase 1 (1 copy)"}));
    EXPECT_EQ(lines_of(find({"grimm"}).out),
              (Lines{"GRIMMS' FAIRY TALES | Grimm, Jacob; Grimm, Wilhelm | 978-0-14-597720-7 | "
                     "Children's Room (1 copy)"}));
}

// --csv gives the rows export --catalogue writes for those books.
TEST_F(ToolFind, CsvGivesTheBooksRowsOfTheCatalogueForm) {
    const ToolRun exported = tool(demo.path(), {"export", "--catalogue"});
    ASSERT_EQ(exported.code, 0);
    std::vector<tool::CsvRecord> all, found;
    std::vector<int> lines;
    std::string error;
    ASSERT_TRUE(tool::parse_csv(exported.out, &all, &lines, &error)) << error;
    const ToolRun r = find({"--csv", "bronte"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(tool::parse_csv(r.out, &found, &lines, &error)) << error;
    std::vector<tool::CsvRecord> expected = {all[0]};
    // Picked in the order of the export, so find must give its rows in that order too.
    for (const tool::CsvRecord& row : all)
        if (row[0] == "JANE EYRE" || row[0] == "WUTHERING HEIGHTS") expected.push_back(row);
    // Guards the comparison below: were the titles missing from the demo, it would compare little
    // more than the header.
    ASSERT_EQ(expected.size(), 4u);  // the header, one edition and two
    EXPECT_EQ(found, expected);

    // The option is taken after the words as well as before them.
    const ToolRun none = find({"xyzzy", "--csv"});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(lines_of(none.out).size(), 1u);  // the header alone
}

TEST_F(ToolFind, AQueryWithoutAWordOrWithAnUnknownOptionIsBadUsage) {
    // In turn: no argument, an option alone, punctuation that holds no word, and an option find
    // does not know. Code 2 keeps these apart from a search without a match, which gives 1.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"--csv"}, {"- , ."}, {"--all", "bronte"}}) {
        const ToolRun r = find(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("usage: tkr-tool [-C DIR] find"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
}

// A suite of its own, because googletest does not let TEST and TEST_F share a suite name. The code
// is the same 1 as for no match, so the message on standard error is what tells the two apart.
TEST(ToolFindElsewhere, ADirectoryWithoutACatalogueFails) {
    tk_test::TempDir empty;
    const ToolRun r = tool(empty.path(), {"find", "bronte"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("SETUP"), std::string::npos);
}

}  // namespace
