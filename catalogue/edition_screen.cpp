#include "catalogue/edition_screen.h"

#include "app/desktop.h"
#include "app/messages.h"
#include "catalogue/entry_screen.h"
#include "catalogue/help.h"
#include "catalogue/lookup_field.h"
#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/lookup_entry.h"
#include "catalogue/rules/messages.h"
#include "catalogue/rules/price.h"
#include "screen/kit.h"

namespace catalogue {

namespace {

namespace ct = tables::catalogue_tables;

constexpr const char* NUMBER_PICTURE = "99999";
constexpr const char* PRICE_PICTURE = "999999.99";
constexpr int COPYRIGHT_LENGTH = 8;
// The cover type holds a whole description in fewer shown positions and
// scrolls sideways, so that a long one is never cut.
constexpr int COVER_SHOWN = 15;

int width_of(int kind) { return ct::LOOKUP_KINDS[kind].width; }

struct EditionScreen {
    EditionScreen(Program& program, int32_t book) : p(program), book_code(book) {}
    Program& p;
    const int32_t book_code;
    Edition edition;  // number, copyright, the three codes, price, copies
    char publisher[ct::LOOKUP_KINDS[KIND_PUBLISHER].width + 1] = {};
    char cover[ct::LOOKUP_KINDS[KIND_COVER_TYPE].width + 1] = {};
    char location[ct::LOOKUP_KINDS[KIND_LOCATION].width + 1] = {};
    // Set while an edition read from BOOKDET is on screen, the loaded
    // edition; its number as stored is kept apart from the Edition field,
    // which the user may change before saving.
    bool loaded = false;
    int32_t loaded_number = 0;

    void clear() {
        edition = Edition{};
        publisher[0] = cover[0] = location[0] = '\0';
        loaded = false;
        loaded_number = 0;
    }

    // Puts the book's code and an edition number into the buffer; with
    // key_fields 1 only the code counts.
    tables::ErrorCode search(int32_t number, int key_fields, int mode) {
        if (tables::ErrorCode e = tables::put_long(p.bookdet_record, p.bookdet.BOOKCODE, book_code)) return e;
        if (tables::ErrorCode e = tables::put_long(p.bookdet_record, p.bookdet.EDITION, number)) return e;
        return tables::search_key(p.BOOKDET, p.bookdet_record, key_fields, mode);
    }
    // Makes the loaded edition BOOKDET's current row again.
    tables::ErrorCode reach_loaded() { return search(loaded_number, 2, tables::SEARCH_FIRST); }
    bool first_edition() { return search(0, 1, tables::SEARCH_FIRST) == tables::OK; }

    void load();
    void find();
    void remove();
    void save();
    void previous();
    void next();
    int read();
};

// BOOKDET's current row becomes the loaded edition. The reads are not
// examined: the screen shows what they leave, and a code without its entry
// shows "Lookup not on file".
void EditionScreen::load() {
    clear();
    int32_t book = 0;
    tables::unexamined(tables::get_record(p.BOOKDET, p.bookdet_record));
    tables::unexamined(get_edition(p.bookdet_record, &book, &edition));
    // A price another program stored in another form is shown in the
    // picture's form; one that is no price is shown as it stands.
    normalise_price(edition.price);
    struct Shown {
        int kind;
        int32_t* code;
        char* text;
    } shown[] = {{KIND_PUBLISHER, &edition.publisher, publisher},
                 {KIND_COVER_TYPE, &edition.cover, cover},
                 {KIND_LOCATION, &edition.location, location}};
    for (const Shown& s : shown) {
        const LookupTable& l = p.lookups[s.kind];
        tables::unexamined(lookup_description(l.table, l.record, l.desc, s.code, s.text, l.width + 1));
    }
    loaded = true;
    loaded_number = edition.edition;
}

void EditionScreen::find() {
    if (search(edition.edition, 2, tables::SEARCH_FIRST) == tables::OK) {
        load();
        return;
    }
    app::message_box(NO_MATCHING_BOOK);
    clear();
}

void EditionScreen::remove() {
    if (delete_loaded("Delete this Edition,", "Must have an edition on screen to delete!!", loaded, [this] {
            return change_book(p, &book_code, [this] {
                const tables::ErrorCode e = reach_loaded();
                return e != tables::OK ? e : tables::delete_record(p.BOOKDET);
            });
        }))
        clear();
}

void EditionScreen::save() {
    if (edition.edition < 1) {
        app::message_box("Invalid edition, unable to save!!");
        return;
    }
    // The price as the user meant it, also when the read that ended here
    // left its field without the field's rule (Ctrl-Q).
    normalise_price(edition.price);
    const tables::ErrorCode e = change_book(p, &book_code, [this] {
        if (!loaded) return add_edition(book_tables(p), book_code, edition);
        tables::ErrorCode changed = reach_loaded();
        if (changed == tables::OK) changed = put_edition(p.bookdet_record, book_code, edition);
        // A changed edition number moves the row to its new key.
        if (changed == tables::OK) changed = tables::update_record(p.BOOKDET, p.bookdet_record);
        return changed;
    });
    if (!loaded) app::show_help(p.desk, HELP_ENTRY_SCREEN);
    if (e != tables::OK) {
        app::refusal_box(UNABLE_TO_SAVE);
        return;
    }
    clear();
}

// Makes the row before (book, number) in key order current: false when there
// is none.
bool step_before(Program& p, EditionScreen& s, int32_t number) {
    switch (s.search(number, 2, tables::SEARCH_CLOSEST)) {
        case tables::ERR_END_OF_TABLE: return true;  // every row sorts before: the last is current
        case tables::OK:
        case tables::ERR_RECORD_NOT_FOUND: return tables::previous_record(p.BOOKDET) == tables::OK;
        default: return false;
    }
}

// The highest edition of the book below the number in the Edition field, down
// to 1. When there is none, BOOKDET goes back to the loaded edition.
void EditionScreen::previous() {
    if (!loaded) {
        if (first_edition()) load();
        else app::first_record_message();
        return;
    }
    const int32_t number = edition.edition;
    if (number > 1 && step_before(p, *this, number)) {
        // The row before is an edition of this book only when it can be read
        // as one.
        int32_t book = 0, found = 0;
        if (tables::get_record(p.BOOKDET, p.bookdet_record) == tables::OK &&
            tables::get_long(p.bookdet_record, p.bookdet.BOOKCODE, &book) == tables::OK &&
            tables::get_long(p.bookdet_record, p.bookdet.EDITION, &found) == tables::OK && book == book_code &&
            found >= 1) {
            load();
            return;
        }
    }
    // The loaded edition stays on screen; a save or a deletion reaches it
    // again first, so a failure here is met there.
    tables::unexamined(reach_loaded());
    app::first_record_message();
}

void EditionScreen::next() {
    bool found;
    if (loaded) found = reach_loaded() == tables::OK && search(loaded_number, 1, tables::SEARCH_NEXT) == tables::OK;
    else found = first_edition();
    if (found) load();
    else app::last_record_message();
}

void text_entry(int row, int col, const char* prompt, int prompt_col, char* text, int length, int shown,
                const char* help) {
    screen::write_at(row, prompt_col, prompt);
    screen::text_field(row, col, text);
    screen::field_width(length, shown);
    screen::field_help(help);
}

void number_entry(int row, int col, const char* prompt, int prompt_col, int32_t* value, const char* help) {
    screen::write_at(row, prompt_col, prompt);
    screen::long_field(row, col, value);
    screen::field_picture(NUMBER_PICTURE);
    screen::field_help(help);
}

int EditionScreen::read() {
    screen::field_attribute(p.desk.colours.DTA_FG_H);
    number_entry(1, 16, "Edition:", 6, &edition.edition,
                 "Enter the print or edition number of the book, as in 8 for 8th Edition");
    text_entry(1, 45, "Copyright:", 34, edition.copyright, COPYRIGHT_LENGTH, COPYRIGHT_LENGTH,
               "Enter the copyright or print date of the book");
    text_entry(3, 16, "Publisher:", 4, publisher, width_of(KIND_PUBLISHER), width_of(KIND_PUBLISHER),
               "This is the name of the company that printed this book. Press <F1> for list.");
    attach_lookup_routines(p, KIND_PUBLISHER, publisher, &edition.publisher);
    text_entry(5, 16, "Cover Type:", 3, cover, width_of(KIND_COVER_TYPE), COVER_SHOWN,
               "Enter the type of cover, such as PAPERBACK or HARDBACK. Press <F1> for list.");
    attach_lookup_routines(p, KIND_COVER_TYPE, cover, &edition.cover);
    screen::write_at(7, 2, "Cover Price:");
    screen::text_field(7, 16, edition.price);
    screen::field_picture(PRICE_PICTURE);
    screen::field_help("Enter the actual shelf price of the book");
    char* price = edition.price;
    screen::field_valid([price](int) {
        normalise_price(price);
        return 0;
    });
    number_entry(7, 37, "Copies:", 28, &edition.copies, "Enter the number of copies of this edition/book you have");
    text_entry(9, 16, "Location:", 5, location, width_of(KIND_LOCATION), width_of(KIND_LOCATION),
               "This is the location of the book, such as BOOKCASE 1. Press <F1> for list.");
    attach_lookup_routines(p, KIND_LOCATION, location, &edition.location);
    return screen::read_fields();
}

}  // namespace

int edit_editions(Program& p, int32_t book_code) {
    screen::hold_changes();  // the screen is shown whole when it first waits for a key
    EditionScreen s(p, book_code);
    if (s.first_edition()) s.load();
    const int window = define_entry_window(p.desk.colours, 6, 3, 18, 77, " Book Edition Information ");
    app::show_help(p.desk, HELP_ENTRY_SCREEN);

    for (;;) {
        screen::hold_changes();  // the screen drawn anew is shown at the next key
        screen::activate_window(window);
        switch (s.read()) {
            case screen::K_ESC:
                if (s.edition.edition == 0) {
                    close_entry_window(p.desk, window, HELP_BOOK_SCREEN);
                    return 0;
                }
                s.clear();
                break;
            case screen::K_F9: s.clear(); break;
            case screen::K_F5: s.find(); break;
            case screen::K_F6: s.remove(); break;
            case screen::K_F10: s.save(); break;
            case screen::K_PGUP: s.previous(); break;
            case screen::K_PGDN: s.next(); break;
            default: break;
        }
    }
}

}  // namespace catalogue
