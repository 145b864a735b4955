#include <cstring>

#include "screen_fixture.h"

namespace screen_test {
namespace {

using namespace screen;

class WindowsTest : public ScreenTest {
protected:
    // A shaded background with a line of text, as the programs have.
    int background() {
        int w = window(0, 0, ROWS - 1, COLS - 1, 0x50);
        activate_window(w);
        repeat_char(0, 0, 0xB0, ROWS * COLS);
        set_attribute(0x70);
        write_at(0, 0, " Title line ");
        keep_contents();
        return w;
    }

    int popup(int top, int left, int bottom, int right, int attribute, const char* text) {
        int w = window(top, left, bottom, right, attribute, true);
        save_beneath();
        activate_window(w);
        write_at(0, 0, text);
        return w;
    }
};

TEST_F(WindowsTest, DeactivatingOverlappingWindowsInAnyOrderRestoresWhatLayBeneath) {
    struct Case {
        const char* name;
        bool top_first;
    };
    for (Case c : {Case{"top first", true}, Case{"bottom first", false}}) {
        SCOPED_TRACE(c.name);
        int bg = background();
        Snapshot plain;
        int a = popup(5, 10, 15, 50, 0x1F, "window A");
        Snapshot with_a;
        int b = popup(10, 30, 20, 70, 0x3F, "window B");
        if (c.top_first) {
            deactivate_window(b);
            EXPECT_EQ(with_a.first_difference(), "");
            deactivate_window(a);
        } else {
            deactivate_window(a);
            // B stays whole where it covered A; A's uncovered part shows the background.
            EXPECT_EQ(cell_at(10, 31).attribute, 0x3F);
            EXPECT_EQ(cell_at(6, 11).ch, 0xB0);
            EXPECT_EQ(cell_at(6, 11).attribute, 0x50);
            deactivate_window(b);
        }
        EXPECT_EQ(plain.first_difference(), "");
        close_window(a);
        close_window(b);
        close_window(bg);
        windows.clear();
    }
}

TEST_F(WindowsTest, ActivatingACoveredWindowRaisesItWithItsContents) {
    background();
    int a = popup(5, 10, 15, 50, 0x1F, "AAAA");
    int b = popup(5, 10, 15, 50, 0x3F, "BBBB");
    EXPECT_EQ(row_text(6, 11, 4), "BBBB");
    activate_window(a);
    EXPECT_EQ(row_text(6, 11, 4), "AAAA");
    EXPECT_EQ(select_window(-1), a);
    activate_window(b);
    EXPECT_EQ(row_text(6, 11, 4), "BBBB");
    // On top already: unchanged, not cleared.
    write_at(1, 0, "more");
    activate_window(b);
    EXPECT_EQ(row_text(7, 11, 4), "more");
}

TEST_F(WindowsTest, ReactivatingAHiddenWindowClearsItAndDrawsFrameAndTitles) {
    int w = window(2, 2, 8, 40, 0x1E);
    window_border(DOUBLE_FRAME, 0x1A);
    window_title(0, -1, "\xB5 Books \xC6", 0x1B);
    keep_contents();
    activate_window(w);
    write_at(0, 0, "typed");
    deactivate_window(w);
    EXPECT_EQ(cell_at(3, 3).attribute, 0x07);  // the desk
    activate_window(w);
    EXPECT_EQ(row_text(3, 3, 5), "     ");
    EXPECT_EQ(cell_at(3, 3).attribute, 0x1E);
    EXPECT_EQ(cell_at(2, 2).ch, 0xC9);
    EXPECT_EQ(cell_at(2, 2).attribute, 0x1A);
    EXPECT_EQ(cell_at(8, 40).ch, 0xBC);
    EXPECT_EQ(cell_at(5, 2).ch, 0xBA);
    // Outer width 39, title of 9: (39 - 9) / 2 = 15 from the outer corner.
    EXPECT_EQ(row_text(2, 17, 9), "\xB5 Books \xC6");
    EXPECT_EQ(cell_at(2, 17).attribute, 0x1B);
    EXPECT_EQ(cell_at(2, 16).ch, 0xCD);
}

TEST_F(WindowsTest, WritesToACoveredWindowShowWhereItIsUncovered) {
    int bg = background();
    int box = popup(0, 0, 4, 20, 0x79, "box");
    select_window(bg);
    write_at(0, 0, "hidden part");  // under the box
    write_at(10, 0, "shown part");
    EXPECT_EQ(row_text(10, 0, 10), "shown part");
    EXPECT_EQ(cell_at(0, 0).ch, 0xDA);
    deactivate_window(box);
    EXPECT_EQ(row_text(0, 0, 11), "hidden part");
}

TEST_F(WindowsTest, WritesAreClippedAtTheInnerEdge) {
    background();
    int w = window(5, 10, 9, 19, 0x1F, true);  // inner 3 rows x 8 columns
    activate_window(w);
    write_at(1, 4, "abcdefgh");
    EXPECT_EQ(row_text(7, 15, 4), "abcd");
    EXPECT_EQ(cell_at(7, 19).ch, 0xB3);
    write_at(0, -2, "xyz");
    EXPECT_EQ(cell_at(6, 11).ch, 'z');
    EXPECT_EQ(cell_at(6, 10).ch, 0xB3);
    write_at(3, 0, "below");
    write_at(-1, 0, "above");
    EXPECT_EQ(cell_at(9, 11).ch, 0xC4);
    EXPECT_EQ(cell_at(5, 11).ch, 0xC4);
    EXPECT_EQ(cell_at(7, 11).attribute, 0x1F);
}

TEST_F(WindowsTest, WriteCentredStartsAtHalfTheSpareWidth) {
    struct Case {
        int right;
        const char* text;
        int col;  // inside the frame
    };
    // Inner widths 76 (the message window), 10 and 9.
    for (Case c :
         {Case{78, "Last Record!!!", 31}, Case{12, "abcd", 3}, Case{11, "abcd", 2}, Case{11, "much too long", 0}}) {
        SCOPED_TRACE(c.text);
        int w = window(20, 1, 24, c.right, 0x07, true);
        activate_window(w);
        write_centred(1, c.text);
        size_t shown = std::min<size_t>(std::strlen(c.text), c.right - 2);
        EXPECT_EQ(row_text(22, 2 + c.col, static_cast<int>(shown)), std::string(c.text, shown));
        EXPECT_EQ(cell_at(22, 1 + c.col).ch, c.col == 0 ? 0xB3 : ' ');
        close_window(w);
        windows.pop_back();
    }
}

TEST_F(WindowsTest, RepeatCharWrapsToTheNextRowsAndStopsAtTheBottom) {
    int w = window(0, 0, 4, 11, 0x07, true);  // inner 3 x 10
    activate_window(w);
    repeat_char(0, 7, '#', 6);
    EXPECT_EQ(row_text(1, 1, 10), "       ###");
    EXPECT_EQ(row_text(2, 1, 10), "###       ");
    repeat_char(2, 5, '*', 100);
    EXPECT_EQ(row_text(3, 1, 10), "     *****");
    EXPECT_EQ(cell_at(4, 1).ch, 0xC4);
}

TEST_F(WindowsTest, ClearFromRowBlanksTheRestInTheAttribute) {
    int w = window(0, 0, 4, 11, 0x07, true);
    activate_window(w);
    repeat_char(0, 0, 'x', 30);
    set_attribute(0x1E);
    clear_from_row(1);
    EXPECT_EQ(row_text(1, 1, 10), "xxxxxxxxxx");
    EXPECT_EQ(row_text(2, 1, 10), "          ");
    EXPECT_EQ(cell_at(3, 10).attribute, 0x1E);
    EXPECT_EQ(cell_at(3, 11).ch, 0xB3);
}

TEST_F(WindowsTest, CursorCountsInsideTheFrameAndHides) {
    int w = window(4, 2, 8, 60, 0x1E, true);
    activate_window(w);
    set_cursor(1, 19);
    EXPECT_EQ(cursor_row(), 6);
    EXPECT_EQ(cursor_col(), 22);
    set_cursor(-1, -1);
    EXPECT_EQ(cursor_row(), -1);
    EXPECT_EQ(cursor_col(), -1);
}

TEST_F(WindowsTest, SelectWindowAnswersAndSwitches) {
    int a = window(0, 0, 5, 5);
    int b = window(6, 6, 9, 9);
    EXPECT_EQ(select_window(-1), b);
    EXPECT_EQ(select_window(a), b);
    EXPECT_EQ(select_window(-1), a);
    close_window(b);
    windows.pop_back();
    int c = window(6, 6, 9, 9);
    EXPECT_EQ(c, b);  // a freed handle is given out again
}

TEST_F(WindowsTest, TheDisplaySeesDrawingAsItHappensAndTheScreenBeforeAKey) {
    int w = window(5, 5, 10, 30, 0x1F, true);
    activate_window(w);
    int after_activation = display.changes;
    EXPECT_GE(after_activation, 1);
    write_at(0, 0, "progress");
    repeat_char(1, 0, 0xB2, 5);
    EXPECT_EQ(display.changes, after_activation + 2);
    EXPECT_EQ(display.shows, 0);
    keys({'x'});
    EXPECT_EQ(read_key(), 'x');
    EXPECT_EQ(display.shows, 1);
}

// A screen drawn anew after hold_changes reaches the display whole at the
// next key, and the changes after that key are shown as they happen again.
TEST_F(WindowsTest, HeldChangesAreShownTogetherAtTheNextKey) {
    int w = window(5, 5, 10, 30, 0x1F, true);
    activate_window(w);
    const int before = display.changes;
    hold_changes();
    write_at(0, 0, "a screen");
    write_at(1, 0, "drawn anew");
    repeat_char(2, 0, 0xB2, 5);
    EXPECT_EQ(display.changes, before);
    EXPECT_EQ(row_text(6, 6, 8), "a screen") << "on the virtual screen meanwhile";
    int shown_with = 0;
    display.on_show = [&] { shown_with = row_text(7, 6, 10) == "drawn anew"; };
    keys({'x'});
    EXPECT_EQ(read_key(), 'x');
    EXPECT_EQ(display.shows, 1);
    EXPECT_EQ(shown_with, 1);
    write_at(3, 0, "progress");
    EXPECT_EQ(display.changes, before + 1);
}

TEST_F(WindowsTest, LeaveProgramPutsTheCursorOnRow23AndExits) {
    struct Recording : FakeDisplay {
        int row = -2, col = -2;
        void show(const Cell[ROWS][COLS], int r, int c) override { row = r, col = c; }
        void close() override { std::fprintf(stderr, "closed with cursor at %d,%d\n", row, col); }
    };
    EXPECT_EXIT(
        {
            Recording recording;
            use_display(&recording);
            leave_program(4);
        },
        ::testing::ExitedWithCode(4), "closed with cursor at 23,0");
}

// The kit prints under the name the program gave it, never one of its own.
TEST_F(WindowsTest, ReadingKeysWithoutADisplayExitsWithOneUnderTheProgramsName) {
    EXPECT_EXIT(
        {
            set_program_name("Named Program");
            use_display(nullptr);
            read_key();
        },
        ::testing::ExitedWithCode(1), "^Named Program: no display to read keys from\n$");
    EXPECT_EXIT(
        {
            set_program_name("");
            use_display(nullptr);
            read_key();
        },
        ::testing::ExitedWithCode(1), "^no display to read keys from\n$");
}

TEST_F(WindowsTest, AnEndingRequestRunsTheTerminationRoutineAndExitsWithOne) {
    EXPECT_EXIT(
        {
            keys({-1});
            set_termination_routine([] { std::fputs("tables closed\n", stderr); });
            read_key();
        },
        ::testing::ExitedWithCode(1), "tables closed");
}

}  // namespace
}  // namespace screen_test

namespace screen_test {
namespace {

// A display on which the given number of timed waits run out before a key.
class PausingDisplay : public FakeDisplay {
public:
    int pauses = 0;
    std::vector<int> waited;  // the times asked for
    int next_key_within(int ms) override {
        waited.push_back(ms);
        if (pauses > 0) {
            --pauses;
            return 0;
        }
        return next_key();
    }
};

TEST(IdleRoutine, APauseRunsTheIdleRoutineOnceAndTheKeyIsReadAfterIt) {
    PausingDisplay display;
    screen::use_display(&display);
    int idle = 0;
    screen::set_idle_routine([&] { ++idle; }, 1500);
    display.keys = {'a', 'b'};
    display.pauses = 1;
    EXPECT_EQ(screen::read_key(), 'a');
    EXPECT_EQ(idle, 1);
    EXPECT_EQ(screen::read_key(), 'b');
    EXPECT_EQ(idle, 1) << "a key that came in time";
    EXPECT_EQ(display.waited, (std::vector<int>{1500, 1500}));
    screen::set_idle_routine(nullptr, 0);
    screen::use_display(nullptr);
}

}  // namespace
}  // namespace screen_test
