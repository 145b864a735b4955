#include "catalogue/reports/printer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using catalogue::Charset;
using catalogue::DestinationKind;
using catalogue::PrinterStream;

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int port = 1; port <= 5; ++port)
            unsetenv(("TOMEKEEPER_LPT" + std::to_string(port)).c_str());
        unsetenv("TOMEKEEPER_PRINTER_CHARSET");
    }
    std::string path(const char* name) const { return dir.file(name); }
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void point(int port, const std::string& value) {
        setenv(("TOMEKEEPER_LPT" + std::to_string(port)).c_str(), value.c_str(), 1);
    }
    static int report(PrinterStream& stream, const std::string& text) {
        stream.begin_report();
        stream.write(text);
        return stream.end_report();
    }

    tk_test::TempDir dir;
};

TEST_F(PrinterTest, DefaultDestinationsAreTheSpoolerAndTheParallelDevices) {
    auto standard = catalogue::destination_for_port(1);
    EXPECT_EQ(standard.kind, DestinationKind::Command);
    EXPECT_EQ(standard.target, "lp -s");
    EXPECT_FALSE(standard.crlf);
    auto lpt3 = catalogue::destination_for_port(3);
    EXPECT_EQ(lpt3.kind, DestinationKind::Device);
    EXPECT_EQ(lpt3.target, "/dev/lp2");
    EXPECT_TRUE(lpt3.crlf);
    EXPECT_FALSE(standard.charset || lpt3.charset);
}

// A printer of its own (a device) gets code page 437; the spooler, commands
// and regular files UTF-8; the variable overrides either way.
TEST_F(PrinterTest, EachKindOfDestinationGetsItsCharacterSet) {
    struct Case {
        const char* name;
        std::string lpt4;
        const char* charset_variable;
        Charset expected;
        std::string bytes;
    } cases[] = {
        {"regular file", path("out"), nullptr, Charset::UTF8, "\u2502\u00E9\u2591x\r\n"},
        {"character device", "/dev/null", nullptr, Charset::CP437, ""},
        {"command", "|cat >> " + path("piped"), nullptr, Charset::UTF8, "\u2502\u00E9\u2591x\r\n"},
        {"file told CP437", path("raw"), "cp437", Charset::CP437, "\xB3\x82\xB0x\r\n"},
        {"device told UTF-8", "/dev/null", "utf-8", Charset::UTF8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.charset_variable) setenv("TOMEKEEPER_PRINTER_CHARSET", c.charset_variable, 1);
        else unsetenv("TOMEKEEPER_PRINTER_CHARSET");
        point(4, c.lpt4);
        PrinterStream stream;
        ASSERT_FALSE(catalogue::choose_printer(stream, 4).fell_back);
        EXPECT_EQ(stream.charset(), c.expected);
        ASSERT_EQ(report(stream, "\xB3\x82\xB0x\n"), 0) << stream.error_message();
        if (c.bytes.empty()) continue;
        const std::string file = c.lpt4[0] == '|' ? path("piped") : c.lpt4;
        EXPECT_EQ(contents(file), c.bytes);
    }
    unsetenv("TOMEKEEPER_LPT4");
    PrinterStream spooler;
    catalogue::choose_printer(spooler, 1);
    EXPECT_EQ(spooler.charset(), Charset::UTF8);
}

// The standard printer gets the line ends as formatted; a text port gets CR
// LF for each LF. Files are appended to, report after report.
TEST_F(PrinterTest, FileDestinationsTranslateLineEndsOnlyOnTextPorts) {
    const std::string text = "A\tB\f\n\rC\n\r";
    struct Case {
        int port;
        std::string expected;
    } cases[] = {
        {1, text + text},
        {2, "A\tB\f\r\n\rC\r\n\r" "A\tB\f\r\n\rC\r\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        std::string file = path(("lpt" + std::to_string(c.port)).c_str());
        point(c.port, file);
        PrinterStream stream;
        ASSERT_FALSE(catalogue::choose_printer(stream, c.port).fell_back);
        ASSERT_EQ(report(stream, text), 0) << stream.error_message();
        ASSERT_EQ(report(stream, text), 0) << stream.error_message();
        EXPECT_EQ(contents(file), c.expected);
    }
}

// A command receives each report as one job when the report ends.
TEST_F(PrinterTest, CommandGetsOneJobPerReportAtItsEnd) {
    std::string jobs = path("jobs");
    point(1, "|{ cat; echo '<end>'; } >> " + jobs);
    PrinterStream stream;
    catalogue::choose_printer(stream, 1);
    ASSERT_EQ(stream.begin_report(), 0);
    stream.write("line one\n\r");
    stream.write("line two\n\r");
    EXPECT_FALSE(fs::exists(jobs));
    ASSERT_EQ(stream.end_report(), 0) << stream.error_message();
    ASSERT_EQ(report(stream, "second\n\r"), 0);
    EXPECT_EQ(contents(jobs), "line one\n\rline two\n\r<end>\nsecond\n\r<end>\n");
}

TEST_F(PrinterTest, FailingDestinationsAreReported) {
    struct Case {
        const char* name;
        std::string value;
        const char* message_part;
    } cases[] = {
        {"exit status", "|cat > /dev/null; exit 3", "exit status 3"},
        {"no such command", "|no_such_printer_command_here", "command not found"},
        // Ends without reading a job larger than a pipe holds: the program
        // must survive the broken pipe and say so.
        {"unread job", "|true", "Broken pipe"},
        {"unwritable file", "/proc/no_such_dir/out", "cannot open"},
    };
    std::string big(1 << 20, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        point(1, c.value);
        PrinterStream stream;
        catalogue::choose_printer(stream, 1);
        EXPECT_NE(report(stream, big), 0);
        EXPECT_NE(stream.error_message().find(c.message_part), std::string::npos)
            << stream.error_message();
        EXPECT_LE(stream.error_message().size(), 73u);
        EXPECT_EQ(stream.error_message().rfind("LPT1: ", 0), 0u) << stream.error_message();
    }
}

// Ports 2..5 that cannot be opened fall back to the standard printer; other
// values are the standard printer without a fallback.
TEST_F(PrinterTest, PrinterChoiceFallsBackToTheStandardPrinter) {
    std::string standard = path("standard");
    point(1, standard);
    point(5, path("no_dir/lpt5"));
    struct Case {
        int prnport;
        bool fell_back;
    } cases[] = {{0, false}, {1, false}, {6, false}, {-1, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prnport);
        PrinterStream stream;
        EXPECT_EQ(catalogue::choose_printer(stream, c.prnport).fell_back, c.fell_back);
        EXPECT_EQ(stream.destination().port, 1);
        EXPECT_EQ(stream.destination().target, standard);
    }
    struct stat st;
    if (stat("/dev/lp1", &st) != 0) {
        PrinterStream stream;
        EXPECT_TRUE(catalogue::choose_printer(stream, 2).fell_back);
        ASSERT_EQ(report(stream, "x\n"), 0);
        EXPECT_EQ(contents(standard), "x\n");
    }
}

// A file that could not be opened at start-up is tried again by the next
// report, so that a destination that turns up later still prints.
TEST_F(PrinterTest, StandardPrinterFileIsRetriedAtEachReport) {
    std::string sub = path("later");
    std::string file = sub + "/out";
    point(1, file);
    PrinterStream stream;
    catalogue::choose_printer(stream, 1);
    EXPECT_NE(report(stream, "lost\n"), 0);
    fs::create_directory(sub);
    ASSERT_EQ(report(stream, "kept\n"), 0) << stream.error_message();
    EXPECT_EQ(contents(file), "kept\n");
}

}  // namespace
