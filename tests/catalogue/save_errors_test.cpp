// A save that cannot be done says why: the box keeps its text, "Unable to
// save record, check database", and shows under it the file to blame with
// the system's reason, or that the book code counter has handed out its
// last code. Each on the medium that makes it happen: a full disk, a table
// file that cannot be written, a lock file that cannot be written (which
// starts the catalogue read-only, and says so), the highest BOOK_CODE.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "book_screens.h"
#include "startup_library.h"
#include "support/read_only_mount.h"

namespace {

using harness::Key;
using tk_test::Library;

constexpr const char* UNABLE_TO_SAVE = "Unable to save record, check database";

TEST(SaveErrors, TheBoxOfARefusedSaveNamesTheFileAndTheSystemsReason) {
    struct Case {
        const char* what;
        // Prepares the library; the directory TKR runs in, or "" to skip
        // (*skip says why).
        std::function<std::string(Library&, std::shared_ptr<void>*, std::string* skip)> prepare;
        const char* notice;  // the start's message, or nullptr
        const char* why;     // the box's second line
    };
    const Case cases[] = {
        {"the highest BOOK_CODE",
         [](Library& lib, std::shared_ptr<void>*, std::string*) {
             lib.change_settings([](tables::installation::Settings& s) { s.counters[0] = INT32_MAX; });
             return lib.directory();
         },
         nullptr, "the book code counter is at its limit"},
        {"a full disk",
         [](Library& lib, std::shared_ptr<void>* keep, std::string* skip) {
             auto media = std::make_shared<tk_test::FullMount>(lib.directory());
             *keep = media;
             *skip = media->reason();
             return media->ok() ? media->path() : "";
         },
         nullptr, "TOMEKEEP.JNL: No space left on device"},
        {"a table file that cannot be written",
         [](Library& lib, std::shared_ptr<void>* keep, std::string* skip) {
             auto file = std::make_shared<tk_test::ReadOnlyFile>(lib.path("BOOKHDR.DB"));
             *keep = file;
             *skip = file->reason();
             return file->ok() ? lib.directory() : "";
         },
         nullptr, "BOOKHDR.DB: Read-only file system"},
        {"a lock file that cannot be written",
         [](Library& lib, std::shared_ptr<void>* keep, std::string* skip) {
             auto file = std::make_shared<tk_test::ReadOnlyFile>(lib.path("TOMEKEEP.LCK"));
             *keep = file;
             *skip = file->reason();
             return file->ok() ? lib.directory() : "";
         },
         "The catalogue is read-only (TOMEKEEP.LCK: Read-only file system)",
         "BOOKHDR.DB: the catalogue is read-only (TOMEKEEP.LCK: Read-only file system)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Library lib;
        std::shared_ptr<void> keep;
        std::string skip;
        const std::string dir = c.prepare(lib, &keep, &skip);
        if (dir.empty()) {
            GTEST_SKIP() << skip;
        }
        harness::Options options;
        options.directory = dir;
        options.env = {{"TOMEKEEPER_LPT1", lib.path("printer")}};
        harness::Terminal t(TK_BIN "/TKR", options);
        ASSERT_TRUE(t.wait_for("Press Any Key To Continue"));
        t.type(" ");
        if (c.notice) book_test::answer(t, c.notice);
        ASSERT_TRUE(t.wait_for("Main Menu"));
        book_test::open_books(t);
        t.type("dune");
        t.press(Key::F10);
        ASSERT_TRUE(t.wait_for(UNABLE_TO_SAVE, 12));
        EXPECT_TRUE(t.wait_for(c.why, 13));
        t.type(" ");
        ASSERT_TRUE(t.wait_gone(UNABLE_TO_SAVE));
        EXPECT_TRUE(book_test::field_shows(t, book_test::TITLE, "DUNE"));
        t.press(Key::Esc);
        book_test::close_screen(t, book_test::BOOK_TITLE);
        tk_test::exit_to_dos(t);
        keep.reset();
        EXPECT_TRUE(lib.rows("BOOKHDR").empty());
    }
}

}  // namespace
