// The screen kit's speed: drawing a screen of windows, and one key through an
// entry field to its echo, each on a display that shows nothing and on the
// ncurses terminal display writing into /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "screen/kit.h"
#include "screen/terminal.h"

namespace {

using namespace screen;

// Keys from a counter; the screen to the display under test, if any.
class BenchDisplay : public Display {
public:
    explicit BenchDisplay(Display* shown) : shown_(shown) {}
    void show(const Cell cells[ROWS][COLS], int row, int col) override {
        if (shown_) shown_->show(cells, row, col);
        else benchmark::DoNotOptimize(cells[row < 0 ? 0 : row][0]);
    }
    int next_key() override { return 'a' + (keys_++ % 26); }
    void tone(int, int) override {}
    void close() override {}

private:
    Display* shown_;
    long keys_ = 0;
};

Display* terminal_into_dev_null() {
    static std::unique_ptr<Display> terminal = [] {
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        return make_terminal_display("xterm-256color", std::fopen("/dev/null", "w"), std::fopen("/dev/null", "r"));
    }();
    return terminal.get();
}

Display* shown_on(int which) { return which == 0 ? nullptr : terminal_into_dev_null(); }

const char* display_name(int which) { return which == 0 ? "null display" : "ncurses to /dev/null"; }

// The catalogue's desk: shaded background, title line, message window, a
// menu and an entry screen over it; all drawn, shown, and removed again.
void BM_ScreenOfWindows(benchmark::State& state) {
    BenchDisplay display(shown_on(static_cast<int>(state.range(0))));
    use_display(&display);
    int background = define_window(0, 0, ROWS - 1, COLS - 1);
    int message = define_window(20, 1, 24, 78);
    window_border(SINGLE_FRAME, 0x1F);
    window_title(0, -1, "\xB4 Message(s) \xC3", 0x1F);
    int menu = define_window(6, 24, 13, 51);
    window_border(SINGLE_FRAME, 0x1F);
    window_title(0, -1, "\xB4 Main Menu \xC3", 0x1F);
    int entry = define_window(2, 2, 14, 76);
    window_border(DOUBLE_FRAME, 0x1E);
    window_title(0, -1, "\xB5 Enter/Edit Books \xC6", 0x1E);
    int popup = define_window(10, 30, 14, 50);
    window_border(SINGLE_FRAME, 0x79);
    unsigned char shade = 0xB0;
    for (auto _ : state) {
        select_window(background);
        set_attribute(0x50);
        activate_window(background);
        shade = shade == 0xB0 ? 0xB1 : 0xB0;  // every cell changes each time
        repeat_char(0, 0, shade, ROWS * COLS);
        for (int w : {message, menu, entry, popup}) {
            select_window(w);
            activate_window(w);
            for (int row = 0; row < 3; ++row) write_centred(row, "Use the arrow keys to highlite the option");
        }
        read_key();  // shows the screen
        for (int w : {popup, entry, menu, message, background}) deactivate_window(w);
    }
    for (int w : {background, message, menu, entry, popup}) close_window(w);
    use_display(nullptr);
    state.SetLabel(display_name(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ScreenOfWindows)->Arg(0)->Arg(1);

// One read of a 65-character field on a full screen: every key is shown
// (read_key shows the screen before it waits), so the time per key is the
// time from a key to its echo.
void BM_KeyToEcho(benchmark::State& state) {
    BenchDisplay display(shown_on(static_cast<int>(state.range(0))));
    use_display(&display);
    int background = define_window(0, 0, ROWS - 1, COLS - 1);
    set_attribute(0x50);
    activate_window(background);
    repeat_char(0, 0, 0xB0, ROWS * COLS);
    int entry = define_window(2, 2, 14, 76);
    set_attribute(0x1E);
    window_border(DOUBLE_FRAME, 0x1E);
    activate_window(entry);
    constexpr int LENGTH = 65;
    char comment[LENGTH + 1];
    for (auto _ : state) {
        std::memset(comment, ' ', LENGTH);
        comment[LENGTH] = '\0';
        field_attribute(0x3E);
        text_field(9, 3, comment);
        field_width(LENGTH, LENGTH);
        benchmark::DoNotOptimize(read_fields());  // the last key ends it
    }
    state.counters["per_key"] =
        benchmark::Counter(LENGTH, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    close_window(entry);
    close_window(background);
    use_display(nullptr);
    state.SetLabel(display_name(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_KeyToEcho)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
