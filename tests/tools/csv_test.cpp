// The tool's CSV on its own: which fields it quotes, and where a malformed
// record is said to be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv.h"

namespace {

using tool::CsvRecord;

// A field is quoted when it holds a comma, a quote, a line end, or a blank
// at either end (which other readers would cut); it reads back as it was.
TEST(Csv, AFieldIsQuotedWhenAReaderCouldMistakeItAndReadsBackAsItWas) {
    struct Case {
        std::string field;
        std::string written;
    };
    const Case cases[] = {
        {"Dune", "Dune"},
        {"two words", "two words"},
        {"", ""},
        {" leading", "\" leading\""},
        {"trailing ", "\"trailing \""},
        {" ", "\" \""},
        {"Austen, Jane", "\"Austen, Jane\""},
        {"the \"Hobbit\"", "\"the \"\"Hobbit\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string line = tool::csv_record({c.field, "x"});
        EXPECT_EQ(line, c.written + ",x\r\n");
        std::vector<CsvRecord> records;
        std::vector<int> lines;
        std::string error;
        ASSERT_TRUE(tool::parse_csv(line, &records, &lines, &error)) << error;
        EXPECT_EQ(records, (std::vector<CsvRecord>{{c.field, "x"}}));
    }
}

// Line ends inside quoted fields count as lines: a record, and a fault in
// it, is named by the line a text editor shows it on.
TEST(Csv, LineNumbersCountTheLineEndsInsideQuotedFields) {
    std::vector<CsvRecord> records;
    std::vector<int> lines;
    std::string error;
    ASSERT_TRUE(tool::parse_csv("a,\"one\ntwo\r\nthree\"\r\nb\nc,\"\"\r\n", &records, &lines, &error)) << error;
    EXPECT_EQ(records, (std::vector<CsvRecord>{{"a", "one\ntwo\r\nthree"}, {"b"}, {"c", ""}}));
    EXPECT_EQ(lines, (std::vector<int>{1, 4, 5}));

    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"a,\"x\ny\nz\"\r\nb,c\"d\r\n", "line 4: a quote inside an unquoted field"},
        {"\"a\nb\"c\r\n", "line 2: text after a closing quote"},
        {"a\r\n\"b\nc\n", "line 2: a quoted field is not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(tool::parse_csv(c.text, &records, &lines, &error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
