// Where tkr-tool writes: `-o` targets of every kind, standard output, and
// the messages that name a file and the system's reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using tk_test::tool;
using tk_test::ToolRun;

struct stat status_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The demo library, its tables private to their owner.
void private_demo(const tk_test::TempDir& d) {
    ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
    for (const auto& e : fs::directory_iterator(d.path()))
        if (e.is_regular_file()) fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write);
}

// An existing file is written in place: it keeps its inode, its mode and
// its other links, for export -o and report -o alike.
TEST(ToolOutput, AnExistingFileKeepsItsInodeModeAndLinks) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"export", "-o", "out.csv"}, {"report", "title", "-o", "out.csv"}}) {
        SCOPED_TRACE(command[0]);
        tk_test::TempDir d;
        ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
        std::ofstream(d.file("out.csv")) << std::string(100000, 'x');  // longer than what replaces it
        ASSERT_EQ(::chmod(d.file("out.csv").c_str(), 0640), 0);
        ASSERT_EQ(::link(d.file("out.csv").c_str(), d.file("other-name").c_str()), 0);
        const struct stat before = status_of(d.file("out.csv"));
        const ToolRun r = tool(d.path(), command);
        ASSERT_EQ(r.code, 0) << r.err;
        const struct stat after = status_of(d.file("out.csv"));
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(after.st_nlink, 2u);
        const std::string written = tk_test::read_file(d.file("out.csv"));
        EXPECT_EQ(written, tk_test::read_file(d.file("other-name")));
        EXPECT_LT(written.size(), 100000u);
        EXPECT_EQ(written.find(std::string(20, 'x')), std::string::npos);
        if (command[0] == "export") {
            EXPECT_EQ(written, tool(d.path(), {"export"}).out);
        }
    }
}

// A new file is made no more readable than the tables it comes from, and
// "-" is standard output.
TEST(ToolOutput, ANewFileIsAsPrivateAsTheTablesAndDashIsStandardOutput) {
    tk_test::TempDir d;
    private_demo(d);
    const ToolRun r = tool(d.path(), {"export", "-o", "new.csv"}, "umask 022;");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(status_of(d.file("new.csv")).st_mode & 0777, 0600u);
    const ToolRun to_stdout = tool(d.path(), {"export", "-o", "-"});
    EXPECT_EQ(to_stdout.out, tk_test::read_file(d.file("new.csv")));
    EXPECT_FALSE(fs::exists(d.file("-")));
    const ToolRun report = tool(d.path(), {"report", "author", "-o", "-"});
    EXPECT_NE(report.out.find("List of books by Author"), std::string::npos) << report.out.substr(0, 300);
}

// A symbolic link, a FIFO and a device are written through and stay what
// they are; a FIFO that nothing reads is reported at once.
TEST(ToolOutput, LinksFifosAndDevicesAreWrittenThroughNeverReplaced) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
    const std::string csv = tool(d.path(), {"export"}).out;

    std::ofstream(d.file("target.csv")) << "old";
    ASSERT_EQ(::symlink("target.csv", d.file("link.csv").c_str()), 0);
    ASSERT_EQ(tool(d.path(), {"export", "-o", "link.csv"}).code, 0);
    EXPECT_TRUE(S_ISLNK(status_of(d.file("link.csv")).st_mode));
    EXPECT_EQ(tk_test::read_file(d.file("target.csv")), csv);

    ASSERT_EQ(::symlink("missing.csv", d.file("dangling").c_str()), 0);
    const ToolRun dangling = tool(d.path(), {"export", "-o", "dangling"});
    EXPECT_EQ(dangling.code, 1);
    EXPECT_NE(dangling.err.find("dangling: a symbolic link to nothing"), std::string::npos) << dangling.err;
    EXPECT_FALSE(fs::exists(d.file("missing.csv")));

    ASSERT_EQ(::mkfifo(d.file("fifo").c_str(), 0600), 0);
    const ToolRun unread = tool(d.path(), {"report", "title", "-o", "fifo"});
    EXPECT_EQ(unread.code, 1);
    EXPECT_NE(unread.err.find("fifo: a FIFO that nothing reads"), std::string::npos) << unread.err;
    EXPECT_TRUE(S_ISFIFO(status_of(d.file("fifo")).st_mode));
    // With a reader, the FIFO gets the CSV (smaller than the pipe's room).
    const int reader = ::open(d.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const ToolRun read = tool(d.path(), {"export", "-o", "fifo"});
    ASSERT_EQ(read.code, 0) << read.err;
    std::string got(csv.size() + 1, '\0');
    EXPECT_EQ(::read(reader, got.data(), got.size()), static_cast<ssize_t>(csv.size()));
    got.resize(csv.size());
    EXPECT_EQ(got, csv);
    ::close(reader);
    EXPECT_TRUE(S_ISFIFO(status_of(d.file("fifo")).st_mode));

    // Devices of its own, a null and a full one (only root may make them): a
    // program that replaced its target would never touch the system's.
    if (::mknod(d.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
        ::mknod(d.file("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"export", "-o", "null"}, {"report", "title", "-o", "null"}}) {
            const ToolRun r = tool(d.path(), args);
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_TRUE(S_ISCHR(status_of(d.file("null")).st_mode)) << args[0];
        }
        const ToolRun full = tool(d.path(), {"export", "-o", "full"});
        EXPECT_EQ(full.code, 1);
        EXPECT_NE(full.err.find("full: No space left on device"), std::string::npos) << full.err;
        EXPECT_TRUE(S_ISCHR(status_of(d.file("full")).st_mode));
    }
    EXPECT_FALSE(fs::exists(d.file("fifo.part")));
    EXPECT_FALSE(fs::exists(d.file("null.part")));
    EXPECT_FALSE(fs::exists(d.file("full.part")));
}

// Every file that cannot be read or written is named with the system's
// reason.
TEST(ToolOutput, AFileErrorNamesTheFileAndTheSystemsReason) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
    fs::create_directory(d.file("folder"));
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"import", "/nonexistent.csv"}, "/nonexistent.csv: No such file or directory"},
        {{"import", "folder"}, "folder: Is a directory"},
        {{"export", "-o", "/nonexistent/out.csv"}, "/nonexistent/out.csv: No such file or directory"},
        {{"export", "-o", "folder"}, "folder: Is a directory"},
        {{"report", "title", "-o", "/nonexistent/out.txt"}, "/nonexistent/out.txt: No such file or directory"},
        {{"backup", "--tar", "/nonexistent/b.tar"}, "/nonexistent/b.tar.part: No such file or directory"},
        {{"-C", "/nonexistent", "check"}, "/nonexistent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ToolRun r = tool(d.path(), c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// Output too long to keep in memory waits for its destination in a scratch
// file in the temporary directory, and comes out whole and in order; where
// no scratch file can be made the command fails naming it, and no output
// file is left.
TEST(ToolOutput, LongOutputWaitsInAScratchFileAndComesOutWhole) {
    tk_test::TempDir d, scratch;
    ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
    std::string csv =
        "Title,ISBN,Category,Comment,Authors,Edition,Copyright,Publisher,Cover Type,Cover Price,Copies,Location\r\n";
    for (int i = 0; i < 20000; ++i) {
        char title[16];
        std::snprintf(title, sizeof title, "BOOK %06d", i);
        csv += title + std::string(",,,") + std::string(60, static_cast<char>('a' + i % 26)) + ",,,,,,,,\r\n";
    }
    ASSERT_GT(csv.size(), 1u << 20);
    std::ofstream(d.file("in.csv"), std::ios::binary) << csv;
    const ToolRun imported = tool(d.path(), {"import", "in.csv"});
    ASSERT_EQ(imported.code, 0) << imported.err;

    const ToolRun exported = tool(d.path(), {"export", "-o", "out.csv"}, "TMPDIR=" + scratch.path() + " ");
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_TRUE(tk_test::read_file(d.file("out.csv")) == csv);
    EXPECT_TRUE(fs::is_empty(scratch.path()));

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"export", "-o", "none.csv"}, {"report", "title", "-o", "none.txt"}}) {
        SCOPED_TRACE(command[0]);
        const ToolRun r = tool(d.path(), command, "TMPDIR=/nonexistent ");
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("/nonexistent/tkr-tool-output-"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(d.file(command[2])));
    }
}

// `COMMAND --help` is that command's help; --help alone the general usage.
TEST(ToolOutput, CommandHelpIsThatCommandsHelp) {
    tk_test::TempDir d;
    for (const char* command : {"init", "demo", "export", "import", "report", "check", "backup"}) {
        SCOPED_TRACE(command);
        const ToolRun r = tool(d.path(), {command, "--help"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out.rfind(std::string("usage: tkr-tool [-C DIR] ") + command, 0), 0u) << r.out;
        EXPECT_EQ(r.out, tool(d.path(), {"help", command}).out);
    }
    EXPECT_NE(tool(d.path(), {"export", "--help"}).out.find("--unprotected"), std::string::npos);
    EXPECT_NE(tool(d.path(), {"--help"}).out.find("commands:"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(d.path()));
}

}  // namespace
