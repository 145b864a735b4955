// Type-ahead never answers a question: a key sent in the same write as the
// key that brings a question box up is already waiting when the box appears,
// and is dropped; only a key pressed while the box is on the screen answers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "book_screens.h"
#include "startup_library.h"

namespace {

using namespace book_test;
using harness::Key;
using tk_test::Library;

constexpr const char* CATEGORY_HELP = "This is a generic classification of the book. Press <F1> for list.";
constexpr const char* COMMENT_HELP = "Enter any comments or remarks regarding this book";

// Waits for the question and for TKR to wait on a key with it still shown.
::testing::AssertionResult still_asks(harness::Terminal& t, const char* question) {
    if (auto shown = t.wait_for(question); !shown) return shown;
    if (!t.contains(question)) return ::testing::AssertionFailure() << "a typed-ahead key answered it";
    return ::testing::AssertionSuccess();
}

TEST(TypeAhead, AKeyTypedBeforeTheAddLookupBoxDoesNotAnswerIt) {
    struct Case {
        const char* ahead;
        const char* answer;
        std::vector<std::pair<std::string, int32_t>> stored;
        const char* help_after;  // the field the cursor is in afterwards
    };
    const Case cases[] = {
        {"n", "y", {{"Poetry", 1}}, COMMENT_HELP},
        {"y", "n", {}, CATEGORY_HELP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed ahead ") + c.ahead);
        Library lib;
        auto t = lib.start();
        open_books(*t);
        t->press(Key::Tab, 2);
        ASSERT_TRUE(t->wait_for(CATEGORY_HELP, 23));
        t->send(std::string("poetry\t") + c.ahead);
        ASSERT_TRUE(still_asks(*t, "could not be found."));
        t->type(c.answer);
        ASSERT_TRUE(t->wait_gone("could not be found."));
        EXPECT_TRUE(t->wait_for(c.help_after, 23));
        EXPECT_TRUE(field_shows(*t, CATEGORY, "Poetry"));
        t->press(Key::Esc);
        ASSERT_TRUE(field_shows(*t, CATEGORY, ""));
        close_screen(*t, BOOK_TITLE);
        tk_test::exit_to_dos(*t);
        EXPECT_EQ(lib.lookups("CATLKP"), c.stored);
    }
}

TEST(TypeAhead, AKeyTypedBeforeTheDeleteConfirmationDoesNotAnswerIt) {
    Library lib;
    lib.add_book(1, "DUNE", 0);
    auto t = lib.start();
    open_books(*t);
    t->press(Key::PgDn);
    ASSERT_TRUE(field_shows(*t, TITLE, "DUNE"));

    t->send(std::string(harness::key_sequence(Key::F6)) + "y");
    ASSERT_TRUE(still_asks(*t, "Delete this Book,"));
    t->type("n");
    ASSERT_TRUE(t->wait_gone("Delete this Book,"));
    EXPECT_TRUE(field_shows(*t, TITLE, "DUNE"));

    t->send(std::string(harness::key_sequence(Key::F6)) + "n");
    ASSERT_TRUE(still_asks(*t, "Delete this Book,"));
    t->type("y");
    ASSERT_TRUE(t->wait_gone("Delete this Book,"));
    EXPECT_TRUE(field_shows(*t, TITLE, ""));
    close_screen(*t, BOOK_TITLE);
    tk_test::exit_to_dos(*t);
    EXPECT_TRUE(lib.rows("BOOKHDR").empty());
}

// The exit menu is a menu, not a question: Esc and a choice typed at once,
// the quick way out, leave the program (every change is stored already).
TEST(TypeAhead, AChoiceTypedAheadIntoTheExitMenuLeaves) {
    Library lib;
    auto t = lib.start();
    t->type("41");  // "4. Exit to DOS", and "1. Exit to DOS" at once
    ASSERT_TRUE(t->wait_exit());
    EXPECT_EQ(t->exit_code(), 0);
}

}  // namespace
