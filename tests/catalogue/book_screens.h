// Driving the book, edition and author screens of TKR in the pseudo-terminal:
// where their fields are on the screen, and the steps every test takes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "harness/terminal.h"

namespace book_test {

// A field's first cell on the screen, and its shown width.
struct Place {
    int row, col, width;
};

// The book screen: window rows 2-14, columns 2-76.
constexpr Place TITLE{5, 19, 50};
constexpr Place ISBN{7, 19, 25};
constexpr Place CATEGORY{9, 19, 25};
constexpr Place COMMENT{12, 6, 65};
// The edition screen: window rows 6-18, columns 3-77.
constexpr Place EDITION{8, 20, 5};
constexpr Place COPYRIGHT{8, 49, 8};
constexpr Place PUBLISHER{10, 20, 40};
constexpr Place COVER{12, 20, 15};
constexpr Place PRICE{14, 20, 9};
constexpr Place COPIES{14, 41, 5};
constexpr Place LOCATION{16, 20, 30};
// The author screen: window rows 6-14, columns 3-77.
constexpr Place FIRST_NAME{9, 22, 30};
constexpr Place LAST_NAME{11, 22, 30};

constexpr const char* BOOK_TITLE = "\u2561 Enter/Edit Books \u255e";
constexpr const char* EDITION_TITLE = "\u2561 Book Edition Information \u255e";
constexpr const char* AUTHOR_TITLE = "\u2561 Book Author Information \u255e";

inline std::string shown(harness::Terminal& t, const Place& p) { return t.text_at(p.row, p.col, p.width); }

// The field shows the text (UTF-8), blank-padded to its width.
inline ::testing::AssertionResult field_shows(harness::Terminal& t, const Place& p, const std::string& text) {
    int characters = 0;
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
    std::string expected = text;
    if (characters < p.width) expected += std::string(p.width - characters, ' ');
    return t.wait_until([&] { return shown(t, p) == expected; }, "the field shows \"" + text + "\"");
}

// Waits for the message, answers it with a key and waits for it to go.
inline void answer(harness::Terminal& t, const std::string& message, const char* key = " ") {
    ASSERT_TRUE(t.wait_for(message));
    t.type(key);
    ASSERT_TRUE(t.wait_gone(message));
}

// Find Book from an empty title: types the text, F5, and waits for the title.
inline void find_book(harness::Terminal& t, const std::string& typed, const std::string& title) {
    t.type(typed);
    t.press(harness::Key::F5);
    ASSERT_TRUE(field_shows(t, TITLE, title));
}

// From the main menu to the empty book screen.
inline void open_books(harness::Terminal& t) {
    t.type("1");
    ASSERT_TRUE(t.wait_for(BOOK_TITLE, 2));
    ASSERT_TRUE(t.wait_for("Enter the title of the book, as appears on the work", 23));
}

// Esc on an empty screen: the window goes.
inline void close_screen(harness::Terminal& t, const char* title) {
    t.press(harness::Key::Esc);
    ASSERT_TRUE(t.wait_gone(title));
}

// Esc on a screen that shows an entry clears it (the field that decides goes
// blank), and a second Esc closes it.
inline void clear_and_close(harness::Terminal& t, const char* title, const Place& decides) {
    t.press(harness::Key::Esc);
    ASSERT_TRUE(field_shows(t, decides, ""));
    ASSERT_TRUE(t.contains(title));
    close_screen(t, title);
}

}  // namespace book_test
