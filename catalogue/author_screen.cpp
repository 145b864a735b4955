#include "catalogue/author_screen.h"

#include <cstring>

#include "app/desktop.h"
#include "app/messages.h"
#include "catalogue/entry_screen.h"
#include "catalogue/help.h"
#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/messages.h"
#include "catalogue/rules/text_rules.h"
#include "screen/kit.h"
#include "text/blanks.h"

namespace catalogue {

namespace {

namespace ct = tables::catalogue_tables;

constexpr int NAME_LENGTH = ct::NAME_SIZE - 1;

struct AuthorScreen {
    AuthorScreen(Program& program, int32_t book) : p(program), book_code(book) {}
    Program& p;
    const int32_t book_code;
    Author author;  // last and first name
    // Set while an author read from BOOKAUTH is on screen, the loaded author;
    // its names as stored are kept apart from the fields, which the user may
    // change before saving.
    bool loaded = false;
    Author stored;

    void clear() {
        author = Author{};
        loaded = false;
    }

    // The book's code and the names into the buffer, then the search.
    tables::ErrorCode search(const Author& names, int key_fields, int mode) {
        if (tables::ErrorCode e = put_author(p.bookauth_record, book_code, names)) return e;
        return tables::search_key(p.BOOKAUTH, p.bookauth_record, key_fields, mode);
    }
    // Makes the loaded author BOOKAUTH's current row again.
    tables::ErrorCode reach_loaded() { return search(stored, 3, tables::SEARCH_FIRST); }
    bool first_author() { return search(Author{}, 1, tables::SEARCH_FIRST) == tables::OK; }

    void load();
    void find();
    void remove();
    void save();
    void first(bool paging_up);
    void next();
    int read();
};

// BOOKAUTH's current row becomes the loaded author; the reads are not
// examined: the screen shows what they leave.
void AuthorScreen::load() {
    clear();
    int32_t book = 0;
    tables::unexamined(tables::get_record(p.BOOKAUTH, p.bookauth_record));
    tables::unexamined(get_author(p.bookauth_record, &book, &author));
    loaded = true;
    stored = author;
}

void AuthorScreen::find() {
    text::cut_trailing_blanks(author.last, sizeof author.last);
    text::cut_trailing_blanks(author.first, sizeof author.first);
    if (search(author, 3, tables::SEARCH_FIRST) == tables::OK) {
        load();
        return;
    }
    app::message_box("Unable to find a matching Author!!");
    clear();
}

void AuthorScreen::remove() {
    if (delete_loaded("Delete this Author,", "Must have an author on screen to delete!!", loaded, [this] {
            return change_book(p, &book_code, [this] {
                const tables::ErrorCode e = reach_loaded();
                return e != tables::OK ? e : tables::delete_record(p.BOOKAUTH);
            });
        }))
        clear();
}

void AuthorScreen::save() {
    text::cut_trailing_blanks(author.last, sizeof author.last);
    text::cut_trailing_blanks(author.first, sizeof author.first);
    if (!author.last[0]) {
        app::message_box("Must have an authors name to save!!");
        return;
    }
    const tables::ErrorCode e = change_book(p, &book_code, [this] {
        if (!loaded) return add_author(book_tables(p), book_code, author);
        tables::ErrorCode changed = reach_loaded();
        if (changed == tables::OK) changed = put_author(p.bookauth_record, book_code, author);
        // Changed names move the row to its new place in name order.
        if (changed == tables::OK) changed = tables::update_record(p.BOOKAUTH, p.bookauth_record);
        return changed;
    });
    if (e != tables::OK) {
        app::refusal_box(UNABLE_TO_SAVE);
        return;
    }
    clear();
}

// The book's first author in name order; PgUp and PgDn differ only in the
// message when the book has none.
void AuthorScreen::first(bool paging_up) {
    if (first_author()) {
        load();
        return;
    }
    if (paging_up) app::first_record_message();
    else app::last_record_message();
}

void AuthorScreen::next() {
    if (!loaded) {
        first(false);
        return;
    }
    if (reach_loaded() == tables::OK && search(stored, 1, tables::SEARCH_NEXT) == tables::OK) load();
    else app::last_record_message();
}

// The name rule, as the cursor leaves either name field.
int name_rule(char* name) {
    text::cut_trailing_blanks(name, ct::NAME_SIZE);
    apply_name_rule(name);
    return 0;
}

void name_entry(int row, const char* prompt, int prompt_col, char* name, const char* help) {
    screen::write_at(row, prompt_col, prompt);
    screen::text_field(row, 18, name);
    screen::field_width(NAME_LENGTH, NAME_LENGTH);
    screen::field_help(help);
    screen::field_valid([name](int) { return name_rule(name); });
}

int AuthorScreen::read() {
    screen::field_attribute(p.desk.colours.DTA_FG_H);
    name_entry(2, "First Name:", 6, author.first, "Enter the author's first and middle name or initial");
    name_entry(4, "Last Name:", 7, author.last, "Enter the author's last name");
    return screen::read_fields();
}

}  // namespace

int edit_authors(Program& p, int32_t book_code) {
    screen::hold_changes();  // the screen is shown whole when it first waits for a key
    AuthorScreen s(p, book_code);
    if (s.first_author()) s.load();
    const int window = define_entry_window(p.desk.colours, 6, 3, 14, 77, " Book Author Information ");
    app::show_help(p.desk, HELP_ENTRY_SCREEN);

    for (;;) {
        screen::hold_changes();  // the screen drawn anew is shown at the next key
        screen::activate_window(window);
        switch (s.read()) {
            case screen::K_ESC:
                text::cut_trailing_blanks(s.author.last, sizeof s.author.last);
                if (!s.author.last[0]) {
                    close_entry_window(p.desk, window, HELP_BOOK_SCREEN);
                    return 0;
                }
                s.clear();
                break;
            case screen::K_F9: s.clear(); break;
            case screen::K_F5: s.find(); break;
            case screen::K_F6: s.remove(); break;
            case screen::K_F10: s.save(); break;
            case screen::K_PGUP: s.first(true); break;
            case screen::K_PGDN: s.next(); break;
            default: break;
        }
    }
}

}  // namespace catalogue
