// tkr-tool backup as a hostile directory or an impatient user meets it: the
// catalogue's own files only, links refused, outputs made exclusively and
// as private as the tables, nothing left under the final name by a failure
// or a signal, a huge sparse table refused in little memory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using tk_test::tool;
using tk_test::ToolRun;

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The files of a tar archive, as tar lists them.
std::vector<std::string> members_of(const std::string& archive) {
    const std::string list = archive + ".list";
    EXPECT_EQ(std::system(("tar -tvf " + tk_test::quoted(archive) + " > " + tk_test::quoted(list)).c_str()), 0);
    std::vector<std::string> lines;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(list);
    return lines;
}

// A private catalogue: a 0700 directory of 0600 tables, and a umask that
// would make new files readable by all.
TEST(ToolBackup, ABackupOfAPrivateCatalogueStaysPrivate) {
    tk_test::TempDir d;
    const std::string data = d.file("data");
    fs::create_directory(data);
    ASSERT_EQ(tool(data, {"demo"}).code, 0);
    for (const auto& e : fs::directory_iterator(data)) ASSERT_EQ(::chmod(e.path().c_str(), 0600), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0700), 0);

    const ToolRun copied = tool(d.path(), {"-C", data, "backup", "copy"}, "umask 022;");
    ASSERT_EQ(copied.code, 0) << copied.err;
    EXPECT_EQ(mode_of(d.file("copy")), 0700u);
    for (const auto& e : fs::directory_iterator(d.file("copy"))) EXPECT_EQ(mode_of(e.path()), 0600u) << e.path();

    const ToolRun archived = tool(d.path(), {"-C", data, "backup", "--tar", "books.tar"}, "umask 022;");
    ASSERT_EQ(archived.code, 0) << archived.err;
    EXPECT_EQ(mode_of(d.file("books.tar")), 0600u);
    const std::vector<std::string> members = members_of(d.file("books.tar"));
    ASSERT_FALSE(members.empty());
    EXPECT_EQ(members[0].substr(0, 10), "drwx------") << members[0];
    for (size_t i = 1; i < members.size(); ++i) EXPECT_EQ(members[i].substr(0, 10), "-rw-------") << members[i];
}

// Only the files the engine reads as the catalogue's go into a backup, and
// every one of them lies in the archive's one folder.
TEST(ToolBackup, TakesOnlyTheCataloguesOwnFilesUnderOneFolder) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
    std::set<std::string> own;
    for (const auto& e : fs::directory_iterator(d.path()))
        if (e.path().filename() != "TOMEKEEP.LCK") own.insert(e.path().filename().string());
    for (const char* stray : {"catlkp.x0f", "BOOKHDR.X0A", "NOTES.TXT", "OTHER.DB", "BOOKHDR.DB.bak"})
        std::ofstream(d.file(stray)) << "stray";

    ASSERT_EQ(tool(d.path(), {"backup", "copy"}).code, 0);
    EXPECT_EQ(names_in(d.file("copy")), own);

    ASSERT_EQ(tool(d.path(), {"backup", "--tar", "books.tar"}).code, 0);
    fs::create_directory(d.file("unpacked"));
    ASSERT_EQ(std::system(("tar -xf " + d.file("books.tar") + " -C " + d.file("unpacked")).c_str()), 0);
    EXPECT_EQ(names_in(d.file("unpacked")), std::set<std::string>{"books"});
    EXPECT_EQ(names_in(d.file("unpacked/books")), own);
    for (const std::string& name : own)
        EXPECT_EQ(tk_test::read_file(d.file("unpacked/books/" + name)), tk_test::read_file(d.file(name))) << name;

    // "-": the archive on standard output, its folder named for a backup.
    const ToolRun piped = tool(d.path(), {"backup", "--tar", "-"});
    ASSERT_EQ(piped.code, 0) << piped.err;
    std::ofstream(d.file("piped.tar"), std::ios::binary) << piped.out;
    ASSERT_EQ(std::system(("tar -xf " + d.file("piped.tar") + " -C " + d.file("unpacked")).c_str()), 0);
    EXPECT_EQ(names_in(d.file("unpacked/tomekeeper-backup")), own);
}

// A table file that is a link to a file elsewhere is refused, naming it;
// an output name that is taken, by a link or anything, is never written
// through; and nothing is left behind.
TEST(ToolBackup, LinksAreRefusedAndOutputsAreMadeExclusively) {
    tk_test::TempDir d, elsewhere;
    ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
    const std::string victim = elsewhere.file("victim");
    std::ofstream(victim) << "keep me";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string planted;  // a link to the victim made under this name first
        std::string says;
    } cases[] = {
        {"a link as the archive's temporary", {"backup", "--tar", "b.tar"}, "b.tar.part", "b.tar.part: already there"},
        {"a link as the archive", {"backup", "--tar", "b.tar"}, "b.tar", "b.tar: already exists"},
        {"a link as the directory", {"backup", "copy"}, "copy", "copy: already exists"},
        {"a link as the directory's temporary", {"backup", "copy"}, "copy.part", "copy.part: already there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::symlink(victim.c_str(), d.file(c.planted).c_str()), 0);
        const ToolRun r = tool(d.path(), c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(tk_test::read_file(victim), "keep me");
        fs::remove(d.file(c.planted));
        EXPECT_FALSE(fs::exists(d.file(c.args.back())));
    }

    // A table's index that is a link to a private copy elsewhere.
    fs::rename(d.file("BOOKAUTH.PX"), elsewhere.file("BOOKAUTH.PX"));
    ASSERT_EQ(::chmod(elsewhere.file("BOOKAUTH.PX").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(elsewhere.file("BOOKAUTH.PX").c_str(), d.file("BOOKAUTH.PX").c_str()), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"backup", "copy"}, {"backup", "--tar", "b.tar"}}) {
        const ToolRun r = tool(d.path(), args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("BOOKAUTH.PX: a symbolic link"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("no backup made"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(d.file(args.back())));
        EXPECT_FALSE(fs::exists(d.file(args.back() + ".part")));
    }
}

// A 64 GB sparse BOOKHDR.DB is refused at once by its header, under a
// memory limit that holding it would break, without a crash.
TEST(ToolBackup, AHugeSparseTableIsRefusedInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit a memory limit";
#endif
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"init"}).code, 0);
    fs::resize_file(d.file("BOOKHDR.DB"), 64ull << 30);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"backup", "copy"}, {"backup", "--tar", "b.tar"}}) {
        const ToolRun r = tool(d.path(), args, "ulimit -v 200000;");
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("BOOKHDR.DB: 68719476736 bytes, more than its header allows"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("no backup made"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(d.file(args.back())));
        EXPECT_FALSE(fs::exists(d.file(args.back() + ".part")));
    }
}

// A backup that a write failure stops says which file and why, and leaves
// nothing of itself.
TEST(ToolBackup, AFailedWriteNamesTheFileAndLeavesNothing) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
    // No file may grow past 16 KiB; the signal that limit sends is ignored,
    // so that the write fails instead.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"backup", "copy"}, {"backup", "--tar", "b.tar"}}) {
        const ToolRun r = tool(d.path(), args, "trap '' XFSZ; ulimit -f 16;");
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(": File too large; no backup made"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(d.file(args.back())));
        EXPECT_FALSE(fs::exists(d.file(args.back() + ".part")));
    }
}

// SIGINT, SIGTERM or SIGHUP while a backup is being written: the program
// removes what it made and ends by the signal.
TEST(ToolBackup, ASignalHalfwayLeavesNothing) {
    struct Case {
        int signal;
        std::vector<std::string> args;
        const char* stall_at;  // the file whose first sync holds the program
    } cases[] = {
        {SIGINT, {"backup", "copy"}, "copy.part/BOOKHDR.DB"},
        {SIGTERM, {"backup", "copy"}, "copy.part/BOOKDET.X07"},
        {SIGHUP, {"backup", "--tar", "b.tar"}, "b.tar.part"},
        {SIGTERM, {"backup", "--tar", "b.tar"}, "b.tar.part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stall_at + std::string(" ") + strsignal(c.signal));
        tk_test::TempDir d;
        ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
        const std::string ready = d.file("stalled");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::chdir(d.path().c_str()) != 0 || !std::freopen(".err", "w", stderr)) ::_exit(127);
            ::setenv("LD_PRELOAD", TK_STALL_LIBRARY, 1);
            // The library comes before the address sanitizer's, which would refuse it.
            const char* asan = std::getenv("ASAN_OPTIONS");
            ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
            ::setenv("TK_STALL_AT", c.stall_at, 1);
            ::setenv("TK_STALL_READY", ready.c_str(), 1);
            std::vector<char*> argv = {const_cast<char*>(TK_BIN "/tkr-tool")};
            for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(ready) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(ready));
        EXPECT_TRUE(fs::exists(d.file(c.args.back() + ".part")));
        ::kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_NE(tk_test::read_file(d.file(".err")).find(c.args.back() + ": interrupted; no backup made"),
                  std::string::npos)
            << tk_test::read_file(d.file(".err"));
        fs::remove(d.file(".err"));
        EXPECT_FALSE(fs::exists(d.file(c.args.back())));
        EXPECT_FALSE(fs::exists(d.file(c.args.back() + ".part")));
        EXPECT_EQ(tool(d.path(), {"check"}).code, 0);
    }
}

}  // namespace
