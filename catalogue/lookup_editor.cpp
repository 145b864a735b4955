#include "catalogue/lookup_editor.h"

#include <cstring>

#include "app/desktop.h"
#include "app/messages.h"
#include "catalogue/entry_screen.h"
#include "catalogue/help.h"
#include "catalogue/rules/code_counter.h"
#include "catalogue/rules/messages.h"
#include "catalogue/rules/one_change.h"
#include "catalogue/rules/text_rules.h"
#include "screen/kit.h"
#include "tables/engine.h"
#include "text/blanks.h"

namespace catalogue {

namespace {

constexpr int MAX_DESCRIPTION = 40;  // the longest description, PUB_DESC

// The editor's state while its screen is open.
struct Editor {
    Program& p;
    LookupTable& lookup;
    char text[MAX_DESCRIPTION + 1] = {};
    int32_t code = 0;
    // Set while text and code belong to one stored entry, the loaded entry;
    // its description as stored is kept apart from the text, which the user
    // may change before saving.
    bool loaded = false;
    char stored[MAX_DESCRIPTION + 1] = {};

    int size() const { return lookup.width + 1; }
    void empty() {
        text[0] = '\0';
        loaded = false;
    }
    void trim() { text::cut_trailing_blanks(text, size()); }

    // The current record becomes the loaded entry; the reads are not
    // examined: the screen shows what they leave.
    void load() {
        text[0] = '\0';
        tables::unexamined(tables::get_record(lookup.table, lookup.record));
        tables::unexamined(tables::get_alpha(lookup.record, lookup.desc, size(), text));
        tables::unexamined(tables::get_long(lookup.record, lookup.LKP_CODE, &code));
        loaded = true;
        std::memcpy(stored, text, sizeof stored);
    }

    // Makes the loaded entry current again, wherever a failed Find has left
    // the table: by its stored description (the key) and its code together,
    // so that no other entry is ever taken for it.
    tables::ErrorCode reach_loaded() {
        tables::ErrorCode e = tables::put_alpha(lookup.record, lookup.desc, stored);
        if (e == tables::OK) e = tables::search_field(lookup.table, lookup.record, lookup.desc, tables::SEARCH_FIRST);
        int32_t found = 0;
        if (e == tables::OK) e = tables::get_record(lookup.table, lookup.record);
        if (e == tables::OK) e = tables::get_long(lookup.record, lookup.LKP_CODE, &found);
        if (e == tables::OK && found != code) e = tables::ERR_RECORD_NOT_FOUND;
        return e;
    }

    void save();
    void find();
    void remove(int kind);
    void page(bool up);
};

void Editor::save() {
    trim();
    if (text[0] == '\0') {
        app::message_box("Unable to save without entry!!");
        return;
    }
    tables::ErrorCode e;
    if (loaded) {
        e = in_turn([&] { return reach_loaded(); }, [&] { return tables::put_alpha(lookup.record, lookup.desc, text); },
                    [&] { return tables::put_long(lookup.record, lookup.LKP_CODE, code); },
                    [&] { return tables::update_record(lookup.table, lookup.record); });
    } else {
        // The entry and the counter written back after it, as one change:
        // a refused entry leaves the counter as it was, and a counter that
        // cannot be written leaves no entry with its code.
        const CodeCounter counter{p.SETUP.table, p.SETUP.record, lookup.counter};
        bool too_many = false;
        e = all_or_nothing([&] {
            int32_t next = 0;
            tables::ErrorCode step = read_next_code(counter, &next);
            too_many = step == ERR_COUNTER_EXHAUSTED || (step == tables::OK && next > MAX_LOOKUP_CODE);
            if (too_many) return ERR_COUNTER_EXHAUSTED;
            if (step != tables::OK) return step;
            step = in_turn([&] { return tables::put_alpha(lookup.record, lookup.desc, text); },
                           [&] { return tables::put_long(lookup.record, lookup.LKP_CODE, next); },
                           [&] { return tables::insert_record(lookup.table, lookup.record); });
            app::show_help(p.desk, HELP_LOOKUP_EDITOR);
            return step != tables::OK ? step : store_code_counter(counter, next);
        });
        if (too_many) {
            app::message_box(TOO_MANY_ENTRIES);
            return;
        }
    }
    if (e != tables::OK) {
        app::refusal_box(UNABLE_TO_SAVE);
        return;
    }
    empty();
}

void Editor::find() {
    trim();
    if (text[0] == '\0') return;
    if (tables::put_alpha(lookup.record, lookup.desc, text) == tables::OK &&
        tables::search_field(lookup.table, lookup.record, lookup.desc, tables::SEARCH_CLOSEST) == tables::OK)
        load();
    else app::message_box("Unable to find a matching entry!!");
}

void Editor::remove(int kind) {
    if (!app::confirm_delete("Delete this entry,")) return;
    if (!loaded) {
        app::message_box("Must have an entry on screen to delete!!");
        return;
    }
    if (lookup_in_use(p, kind, code)) {
        show_in_use();
        return;
    }
    if (reach_loaded() != tables::OK || tables::delete_record(lookup.table) != tables::OK) {
        app::refusal_box(UNABLE_TO_SAVE);
        return;
    }
    empty();
}

void Editor::page(bool up) {
    if (page_through(lookup.table, loaded, up)) load();
}

}  // namespace

void edit_lookup(Program& p, int kind) {
    Editor ed{p, p.lookups[kind]};
    const char* label = ed.lookup.label;
    const int width = ed.lookup.width;
    const int label_length = static_cast<int>(std::strlen(label));
    const app::Colours& c = p.desk.colours;

    app::blank_fill(ed.text, width);
    ed.text[width] = '\0';
    const int h = (width + label_length + 9) / 2;
    const int window = define_entry_window(c, 8, 40 - h, 12, 40 + h, label);
    app::show_help(p.desk, HELP_LOOKUP_EDITOR);

    for (;;) {
        screen::hold_changes();  // the screen drawn anew is shown at the next key
        screen::activate_window(window);
        screen::field_attribute(c.DTA_FG_H);
        screen::write_at(1, 2, label);
        screen::write_at(1, label_length + 2, ":");
        screen::text_field(1, label_length + 4, ed.text);
        screen::field_help("Enter the appropriate lookup entry");
        screen::field_width(width, width);
        int key = screen::read_fields();
        capitalise_words(ed.text, false);
        switch (key) {
            case screen::K_ENTER:
            case screen::K_F10: ed.save(); break;
            case screen::K_F5: ed.find(); break;
            case screen::K_F6: ed.remove(kind); break;
            case screen::K_F9: ed.empty(); break;
            case screen::K_ESC:
                ed.trim();
                if (ed.text[0] == '\0') {
                    close_entry_window(p.desk, window, HELP_MENU);
                    return;
                }
                ed.empty();
                break;
            case screen::K_PGUP: ed.page(true); break;
            case screen::K_PGDN: ed.page(false); break;
            default: break;
        }
    }
}

bool lookup_in_use(Program& p, int kind, int32_t code) {
    // Categories are used by books, the other kinds by editions.
    const bool category = kind == KIND_CATEGORY;
    const char* name = category ? "BOOKHDR" : "BOOKDET";
    const RecordHandle record = category ? p.bookhdr_record : p.bookdet_record;
    const FieldHandle field = category                  ? p.bookhdr.CAT_CODE
                              : kind == KIND_PUBLISHER  ? p.bookdet.PUB_CODE
                              : kind == KIND_COVER_TYPE ? p.bookdet.COV_CODE
                                                        : p.bookdet.LOC_CODE;
    TableHandle view = -1;
    if (tables::ErrorCode e = tables::open_table(name, &view, field, 0)) app::fatal_error(p.desk, name, e);
    // A code that cannot be put in the buffer cannot be looked for: the
    // entry then counts as used, and nothing is deleted.
    const bool used = tables::put_long(record, field, code) != tables::OK ||
                      tables::search_field(view, record, field, tables::SEARCH_FIRST) == tables::OK;
    tables::unexamined(tables::close_table(view));  // an extra view, only searched
    return used;
}

void show_in_use() {
    int previous = screen::select_window(-1);
    int box = screen::define_window(9, 10, 15, 70);
    screen::set_attribute(app::MESSAGE_BOX_ATTRIBUTE);
    screen::window_border(screen::SINGLE_FRAME, app::MESSAGE_BOX_ATTRIBUTE);
    screen::save_beneath();
    screen::activate_window(box);
    screen::write_at(1, 2, "Unable to delete this entry as it is currently in use");
    screen::write_at(2, 2, "for a book.  (All occurences must be removed or");
    screen::write_at(3, 2, "changed before deletion can be completed.)");
    app::beep();
    screen::read_pressed_key();
    screen::deactivate_window(box);
    screen::close_window(box);
    screen::select_window(previous);
}

}  // namespace catalogue
