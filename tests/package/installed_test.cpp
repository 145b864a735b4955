// The programs of the Debian package, run from the root it was unpacked into
// (package_test.sh), in the pseudo-terminal: TKR on the catalogues that the
// installed tkr-tool made, the installed setup program, and what the
// missing-table stop names on an installed system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "harness/terminal.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using harness::Key;

// The installed programs' folder as the programs see their own path.
const std::string BIN = fs::weakly_canonical(TK_PACKAGE_ROOT "/usr/bin").string();
const std::string SYSTEM_PATH = "/usr/local/bin:/usr/bin:/bin";
constexpr const char* BOOK_SCREEN = "\u2561 Enter/Edit Books \u255e";  // its title on the frame

// A copy of a catalogue package_test.sh made, so that each run has its own.
void copy_catalogue(const char* name, const tk_test::TempDir& to) {
    for (const auto& entry : fs::directory_iterator(fs::path(TK_PACKAGE_WORK) / name))
        ASSERT_TRUE(tk_test::copy_file(entry.path().string(), to.file(entry.path().filename().string())));
}

std::unique_ptr<harness::Terminal> start(const std::string& program, const tk_test::TempDir& dir,
                                         const std::string& path, std::vector<std::string> args = {}) {
    harness::Options options;
    options.directory = dir.path();
    options.args = std::move(args);
    options.env = {{"PATH", path}, {"TOMEKEEPER_LPT1", dir.file("printer")}};
    return std::make_unique<harness::Terminal>(BIN + "/" + program, options);
}

void leave(harness::Terminal& t) {
    t.press(Key::Esc);
    ASSERT_TRUE(t.wait_for("Exit TKR"));
    t.type("1");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);
}

// tkr, as users type it, on the tables of tkr-tool init and on the demo
// library: the About box, the main menu, and on the demo a book to page to.
TEST(InstalledPrograms, TheCatalogueStartsOnWhatTheInstalledToolMade) {
    for (const char* catalogue : {"made", "demo"}) {
        SCOPED_TRACE(catalogue);
        tk_test::TempDir dir;
        copy_catalogue(catalogue, dir);
        auto t = start("tkr", dir, BIN + ":" + SYSTEM_PATH);
        ASSERT_TRUE(t->wait_for("Press Any Key To Continue"));
        t->type(" ");
        ASSERT_TRUE(t->wait_for("Main Menu"));
        if (std::string(catalogue) == "demo") {
            t->type("1");
            ASSERT_TRUE(t->wait_for(BOOK_SCREEN));
            t->press(Key::PgDn);
            auto titled = [&] { return t->text_at(5, 19, 50).find_first_not_of(' ') != std::string::npos; };
            ASSERT_TRUE(t->wait_until(titled, "the first book's title"));
            t->press(Key::F9);
            t->press(Key::Esc);
            ASSERT_TRUE(t->wait_gone(BOOK_SCREEN));
        }
        leave(*t);
    }
}

// The installed setup program makes the tables, and TKR then starts on them.
TEST(InstalledPrograms, TheSetupProgramMakesTheTablesTheCatalogueOpens) {
    tk_test::TempDir dir;
    auto setup = start("tkr-setup", dir, SYSTEM_PATH, {"-"});
    ASSERT_TRUE(setup->wait_for("1. Install Data Files"));
    // The cover types' index is the installation's last step: once its line
    // has come and the menu's help is back, it is done.
    setup->watch_row(22);
    setup->type("1");
    auto done = [&] {
        const auto& seen = setup->row_history();
        return std::any_of(seen.begin(), seen.end(),
                           [](const std::string& row) {
                               return row.find("Creating Cover Type Index file...") != std::string::npos;
                           }) &&
               setup->contains("Use the arrow keys to highlite");
    };
    ASSERT_TRUE(setup->wait_until(done, "the installation done"));
    leave(*setup);
    auto t = start("TKR", dir, SYSTEM_PATH);
    ASSERT_TRUE(t->wait_for("Press Any Key To Continue"));
    t->type(" ");
    ASSERT_TRUE(t->wait_for("Main Menu"));
    leave(*t);
}

// Installed, the stop names the setup program and the tool by their names
// when PATH finds them, else by their paths.
TEST(InstalledPrograms, AMissingCatalogueNamesTheInstalledCommands) {
    struct Case {
        std::string path, setup, tool;
    } cases[] = {
        {BIN + ":" + SYSTEM_PATH, "tkr-setup", "tkr-tool"},
        {SYSTEM_PATH, BIN + "/tkr-setup", BIN + "/tkr-tool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        tk_test::TempDir dir;
        auto t = start("TKR", dir, c.path);
        ASSERT_TRUE(t->wait_for("Press Any Key To Continue"));
        t->type(" ");
        ASSERT_TRUE(t->wait_exit());
        EXPECT_EQ(t->exit_code(), 1);
        EXPECT_EQ(t->printed_after_restore(),
                  "Unable to find file, run INSTALL\nTo make the catalogue in this directory, run " + c.setup +
                      " and choose \"1. Install Data Files\", or run " + c.tool +
                      " init\n\nSETUP: Could not find file\n\n");
    }
}

}  // namespace
