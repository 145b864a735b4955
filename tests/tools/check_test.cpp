// tkr-tool check changes nothing: every file's name and bytes are as they
// were, a log left by a crash is read through (the tables as the next start
// will leave them) and reported, not applied or set aside, and no lock file
// is made; a lock file that is a symbolic link is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/redo_log.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using tk_test::tool;
using tk_test::ToolRun;

// Every name in the directory with its bytes (a link: where it points).
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out[e.path().filename().string()] =
            e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : tk_test::read_file(e.path().string());
    return out;
}

// SETUP's book code counter set to `value` through the engine; with
// `crash`, in a child that dies once the log holds the change, before any
// table is written.
void set_book_counter(const std::string& dir, int32_t value, bool crash) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (crash)
            tables::set_commit_hook([](tables::CommitStage s) {
                if (s == tables::CommitStage::LogSynced) _exit(42);
                return true;
            });
        tables::TableHandle t = -1;
        tables::RecordHandle r = -1;
        if (tables::init_engine_at(dir) != tables::OK || tables::open_table("SETUP", &t, 0, 0) != tables::OK ||
            tables::open_record_buffer(t, &r) != tables::OK || tables::get_record(t, r) != tables::OK)
            _exit(1);
        if (tables::put_long(r, tables::catalogue_tables::SETUP_BOOK_CODE, value) != tables::OK ||
            tables::update_record(t, r) != tables::OK)
            _exit(1);
        _exit(tables::exit_engine() == tables::OK ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), crash ? 42 : 0);
}

TEST(ToolCheck, ReadsThroughALogACrashLeftAndChangesNothing) {
    tk_test::TempDir d;
    ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
    ASSERT_EQ(tool(d.path(), {"check"}).code, 0);
    const std::string setup_before = tk_test::read_file(d.file("SETUP.DB"));
    // The change the log holds puts the counter below the codes in use: a
    // check that reads the tables as the next start leaves them finds it.
    set_book_counter(d.path(), 1, true);
    ASSERT_TRUE(fs::exists(d.file(tables::kRedoLogName)));
    const auto before = snapshot(d.path());
    const ToolRun r = tool(d.path(), {"check"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("SETUP: BOOK_CODE is 1, below code 46 in use in BOOKHDR"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("TOMEKEEP.JNL: 1 change that a crash left, not yet in the tables"), std::string::npos)
        << r.err;
    EXPECT_EQ(snapshot(d.path()), before);
    EXPECT_EQ(tk_test::read_file(d.file("SETUP.DB")), setup_before);

    // A log that no longer belongs to the tables (a backup of SETUP.DB
    // copied over it after the crash): named, and neither applied nor set
    // aside.
    fs::remove(d.file(tables::kRedoLogName));
    set_book_counter(d.path(), 50, false);
    set_book_counter(d.path(), 60, true);
    std::ofstream(d.file("SETUP.DB"), std::ios::binary | std::ios::trunc) << setup_before;
    const auto stale = snapshot(d.path());
    const ToolRun s = tool(d.path(), {"check"});
    EXPECT_EQ(s.code, 1);
    EXPECT_NE(s.out.find("SETUP: changed since the crash: the next start keeps the log (TOMEKEEP.JNL) as "
                         "TOMEKEEP.OLD, not rolled onto them"),
              std::string::npos)
        << s.out;
    EXPECT_EQ(snapshot(d.path()), stale);
    EXPECT_FALSE(fs::exists(d.file(tables::kOldRedoLogName)));
}

// A directory that holds no catalogue is left as it was, without a lock
// file, by every command that needs one; a lock file that is a symbolic
// link, to nothing or to a file, is refused and not followed.
TEST(ToolCheck, MakesNoLockFileAndRefusesOneThatIsALink) {
    tk_test::TempDir empty, other, d;
    std::ofstream(other.file("in.csv")) << "Title\r\n";
    const std::vector<std::vector<std::string>> commands = {{"check"},
                                                            {"export"},
                                                            {"export", "--table", "BOOKHDR"},
                                                            {"report", "title"},
                                                            {"find", "dune"},
                                                            {"import", other.file("in.csv")},
                                                            {"backup", other.file("copy")},
                                                            {"backup", "--tar", other.file("copy.tar")}};
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : ""));
        std::vector<std::string> args = {"-C", empty.path()};
        args.insert(args.end(), command.begin(), command.end());
        const ToolRun none = tool(other.path(), args);
        EXPECT_EQ(none.code, 1) << none.err;
        EXPECT_TRUE(fs::is_empty(empty.path()));
    }

    ASSERT_EQ(tool(d.path(), {"demo"}).code, 0);
    fs::remove(d.file(tables::kLockName));
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "a link to nothing" : "a link to a file");
        const std::string target = other.file("target");
        if (!dangling) std::ofstream(target) << "";
        fs::remove(d.file(tables::kLockName));
        fs::create_symlink(target, d.file(tables::kLockName));
        const auto before = snapshot(d.path());
        for (const char* command : {"check", "export"}) {
            const ToolRun r = tool(d.path(), {command});
            EXPECT_EQ(r.code, 1) << command;
            EXPECT_NE(r.err.find("TOMEKEEP.LCK: a symbolic link, which the lock does not follow"), std::string::npos)
                << r.err;
        }
        EXPECT_EQ(snapshot(d.path()), before);
        EXPECT_EQ(fs::exists(target), !dangling);
    }
}

}  // namespace
