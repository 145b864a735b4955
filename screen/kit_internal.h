// What the parts of the kit share: the windows with their menus and fields,
// and drawing into a window's image and the virtual screen.
#pragma once

#include <string>
#include <vector>

#include "screen/kit.h"

namespace screen::detail {

struct Title {
    int row;
    int col;
    std::string text;
    int attribute;
};

struct MenuItem {
    int row;
    int col;
    std::string text;
    ItemRoutine action;
    ItemRoutine reaction;
};

enum class FieldKind { text, whole, number };

struct Field {
    FieldKind kind = FieldKind::text;
    int row = 0;
    int col = 0;
    char* text = nullptr;
    int32_t* whole = nullptr;
    double* number = nullptr;
    int attribute = 0x07;
    std::string picture;
    int length = 0;
    int width = 0;
    bool has_help = false;
    std::string help;
    ValidRoutine valid;
    CallRoutine call;
    int data = 0;
};

struct Window {
    int handle = 0;
    int top = 0, left = 0, bottom = 0, right = 0;  // the outer rectangle, frame included
    int attribute = 0x07;
    bool framed = false;
    unsigned char frame[8] = {};
    int frame_attribute = 0x07;
    std::vector<Title> titles;
    bool keeps_contents = false;
    bool saves_beneath = false;
    bool shown = false;
    std::vector<Cell> image;  // the outer rectangle, row by row

    int item_attribute = 0x07;
    int highlight_attribute = 0x70;
    std::vector<MenuItem> items;

    int field_attribute = 0x07;
    std::vector<Field> fields;

    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
    int inset() const { return framed ? 1 : 0; }
    int inner_rows() const { return height() - 2 * inset(); }
    int inner_cols() const { return width() - 2 * inset(); }
};

Window* window(int handle);  // nullptr when there is none
Window* selected();          // nullptr when none is selected

// Writes length bytes of text at an inner position in the attribute, cut at
// the inner edge.
void put_text(Window& window, int row, int col, const char* text, int length, int attribute);
// Shows the cursor at an inner position of the window.
void place_cursor(const Window& window, int row, int col);
// The cursor as it is, to be put back with restore_cursor.
struct CursorState {
    int row;
    int col;
};
CursorState save_cursor();
void restore_cursor(CursorState state);

// The tone of a refused key.
void refuse();

// The entry fields' typing mode, kept from one read to the next: true when
// typing inserts. Setting it tells the display.
bool typing_inserts();
void set_typing_inserts(bool inserting);

}  // namespace screen::detail
