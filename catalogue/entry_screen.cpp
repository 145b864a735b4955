#include "catalogue/entry_screen.h"

#include "app/messages.h"
#include "catalogue/rules/messages.h"
#include "screen/kit.h"

namespace catalogue {

int define_entry_window(const app::Colours& colours, int top, int left, int bottom, int right, const char* title) {
    const int window = screen::define_window(top, left, bottom, right);
    screen::set_attribute(colours.EDT_FG);
    screen::window_border(screen::DOUBLE_FRAME, colours.EDT_FG);
    app::frame_title(title, colours.EDT_FG, true);
    screen::keep_contents();
    screen::save_beneath();
    return window;
}

void close_entry_window(app::Desktop& desk, int window, int help) {
    screen::hold_changes();  // what lies beneath is shown with the screen that follows
    screen::deactivate_window(window);
    screen::close_window(window);
    app::show_help(desk, help);
}

bool page_through(tables::TableHandle table, bool loaded, bool up) {
    tables::ErrorCode e;
    if (up) e = loaded ? tables::previous_record(table) : tables::last_record(table);
    else e = loaded ? tables::next_record(table) : tables::first_record(table);
    if (e == tables::OK) return true;
    if (up) app::first_record_message();
    else app::last_record_message();
    return false;
}

bool delete_loaded(const char* question, const char* nothing_loaded, bool loaded,
                   const std::function<tables::ErrorCode()>& erase) {
    if (!app::confirm_delete(question)) return false;
    if (!loaded) {
        app::message_box(nothing_loaded);
        return false;
    }
    if (erase() != tables::OK) {
        app::refusal_box(UNABLE_TO_SAVE);
        return false;
    }
    return true;
}

tables::ErrorCode change_book(Program& p, const int32_t* code, const std::function<tables::ErrorCode()>& change) {
    const BookTables tables = book_tables(p);
    const bool up_to_date = p.search.up_to_date(tables);
    const tables::ErrorCode e = change();
    // A refused change leaves the tables, and so the search's words, as they
    // were, and the engine's word on what is to blame stays for the box.
    // What the search cannot read now it reads at its next search: its
    // result is not the change's.
    if (e == tables::OK) tables::unexamined(p.search.book_changed(tables, *code, up_to_date));
    return e;
}

}  // namespace catalogue
