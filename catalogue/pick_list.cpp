#include "catalogue/pick_list.h"

#include <cstring>

#include "app/messages.h"
#include "catalogue/rules/text_rules.h"
#include "screen/kit.h"

namespace catalogue {
namespace {

// Reads the current record's description into one row, as shown; the reads
// are not examined: the row shows what they leave.
void read_row(char* row, const LookupTable& lookup) {
    row[0] = '\0';
    tables::unexamined(tables::get_record(lookup.table, lookup.record));
    tables::unexamined(tables::get_alpha(lookup.record, lookup.desc, lookup.width + 1, row));
    capitalise_words(row, false);
}

// Rows from the current record on; rows beyond the last entry are empty.
void fill_from_current(PickRows& rows, const LookupTable& lookup) {
    bool positioned = true;
    for (char* row : rows.text) {
        if (positioned) read_row(row, lookup);
        else row[0] = '\0';
        positioned = positioned && tables::next_record(lookup.table) == tables::OK;
    }
}

// Makes the entry of a shown row current again and moves one step from it
// with `step` (previous_record or next_record).
bool step_from_row(const char* row, const LookupTable& lookup, tables::ErrorCode (*step)(tables::TableHandle)) {
    return tables::put_alpha(lookup.record, lookup.desc, row) == tables::OK &&
           tables::search_field(lookup.table, lookup.record, lookup.desc, tables::SEARCH_FIRST) == tables::OK &&
           step(lookup.table) == tables::OK;
}

void scroll_up(PickRows& rows, const LookupTable& lookup) {
    if (!step_from_row(rows.text[0], lookup, tables::previous_record)) return;
    std::memmove(rows.text[1], rows.text[0], sizeof rows.text[0] * (PICK_ROWS - 1));
    read_row(rows.text[0], lookup);
}

void scroll_down(PickRows& rows, const LookupTable& lookup) {
    if (!step_from_row(rows.text[PICK_ROWS - 1], lookup, tables::next_record)) return;
    std::memmove(rows.text[0], rows.text[1], sizeof rows.text[0] * (PICK_ROWS - 1));
    read_row(rows.text[PICK_ROWS - 1], lookup);
}

// The highlighted row as a bar over the window's inner width.
void show_rows(const PickRows& rows, int highlighted, const app::Colours& colours) {
    for (int i = 0; i < PICK_ROWS; ++i) {
        screen::set_attribute(i == highlighted ? colours.MNU_FG_H : colours.SMN_FG);
        screen::clear_from_row(i);
        screen::write_at(i, 1, rows.text[i]);
    }
}

void remove_window(int window, int previous) {
    screen::deactivate_window(window);
    screen::close_window(window);
    screen::select_window(previous);
}

constexpr const char* NO_ENTRIES = "No entries in lookup table!!!";

}  // namespace

tables::ErrorCode fill_pick_rows(PickRows& rows, const LookupTable& lookup) {
    const tables::ErrorCode error = tables::first_record(lookup.table);
    if (error != tables::OK) return error;
    fill_from_current(rows, lookup);
    return tables::OK;
}

tables::ErrorCode find_pick_prefix(PickRows& rows, char* search_text, const LookupTable& lookup) {
    capitalise_words(search_text, false);
    tables::ErrorCode error = tables::put_alpha(lookup.record, lookup.desc, search_text);
    if (error == tables::OK) error = tables::search_key(lookup.table, lookup.record, 1, tables::SEARCH_CLOSEST);
    if (error == tables::ERR_RECORD_NOT_FOUND) {
        // The current record is the next greater entry: it may begin with the
        // text. The reads are not examined: one that fails leaves the scratch
        // text empty, which begins with no search text.
        char next[PICK_ROW_SIZE] = {};
        tables::unexamined(tables::get_record(lookup.table, lookup.record));
        tables::unexamined(tables::get_alpha(lookup.record, lookup.desc, lookup.width + 1, next));
        if (std::strncmp(next, search_text, std::strlen(search_text)) == 0) error = tables::OK;
    }
    if (error == tables::OK) fill_from_current(rows, lookup);
    return error;
}

int pick_lookup(const app::Colours& colours, char* edit_text, const LookupTable& lookup) {
    edit_text[0] = '\0';
    const int previous = screen::select_window(-1);
    const int window = screen::define_window(5, 74 - lookup.width, 15, 78);
    screen::set_attribute(colours.SMN_FG);
    screen::window_border(screen::SINGLE_FRAME, colours.SMN_FG);
    screen::save_beneath();
    screen::activate_window(window);
    screen::clear_from_row(0);

    auto no_entries = [&] {
        remove_window(window, previous);
        app::message_box(NO_ENTRIES);
        return screen::K_ESC;
    };
    PickRows rows;
    if (fill_pick_rows(rows, lookup) != tables::OK) return no_entries();
    int highlighted = 0;
    for (;;) {
        show_rows(rows, highlighted, colours);
        const int key = screen::read_key();
        screen::set_attribute(colours.SMN_FG);
        screen::write_at(highlighted, 1, rows.text[highlighted]);
        switch (key) {
            case screen::K_ENTER:
            case screen::K_F10:
                std::strcpy(edit_text, rows.text[highlighted]);
                remove_window(window, previous);
                return screen::K_ENTER;
            case screen::K_ESC:
                edit_text[0] = '\0';
                remove_window(window, previous);
                return screen::K_ESC;
            case screen::K_HOME:
                edit_text[0] = '\0';
                if (fill_pick_rows(rows, lookup) != tables::OK) return no_entries();
                highlighted = 0;
                break;
            case screen::K_UP:
                edit_text[0] = '\0';
                if (highlighted > 0) --highlighted;
                else scroll_up(rows, lookup);
                break;
            case screen::K_DOWN:
                edit_text[0] = '\0';
                if (highlighted < PICK_ROWS - 1) {
                    if (rows.text[highlighted + 1][0] != '\0') ++highlighted;
                } else {
                    scroll_down(rows, lookup);
                }
                break;
            default: {
                const std::size_t length = std::strlen(edit_text);
                if (key < 32 || key > 126 || length >= static_cast<std::size_t>(lookup.width)) break;
                edit_text[length] = static_cast<char>(key);
                edit_text[length + 1] = '\0';
                if (find_pick_prefix(rows, edit_text, lookup) == tables::OK) highlighted = 0;
                else edit_text[length] = '\0';
                break;
            }
        }
    }
}

}  // namespace catalogue
