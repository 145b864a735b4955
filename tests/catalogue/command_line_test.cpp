// TKR's two options: they answer on standard output and end, without a
// terminal, without touching the directory.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(CommandLine, HelpAndVersionAnswerAndEndWithoutStarting) {
    struct Case {
        const char* option;
        std::string starts;  // what standard output begins with
        const char* holds;
    } cases[] = {
        {"--help", "usage: TKR [--help | --version]\n", "or run "},
        {"--version", "TKR (Tomekeeper) 2.", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        tk_test::TempDir dir;
        const std::string out = dir.file(".out"), err = dir.file(".err");
        // No terminal: a program that tried to start would refuse with 1.
        const std::string command =
            "cd " + dir.path() + " && " TK_BIN "/TKR " + c.option + " </dev/null >" + out + " 2>" + err;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string printed = tk_test::read_file(out);
        EXPECT_EQ(printed.rfind(c.starts, 0), 0u) << printed;
        EXPECT_NE(printed.find(c.holds), std::string::npos) << printed;
        EXPECT_EQ(tk_test::read_file(err), "");
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

}  // namespace
