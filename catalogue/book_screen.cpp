#include "catalogue/book_screen.h"

#include <cstring>

#include "app/desktop.h"
#include "app/messages.h"
#include "catalogue/author_screen.h"
#include "catalogue/edition_screen.h"
#include "catalogue/entry_screen.h"
#include "catalogue/help.h"
#include "catalogue/lookup_field.h"
#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/lookup_entry.h"
#include "catalogue/rules/messages.h"
#include "catalogue/rules/text_rules.h"
#include "catalogue/search_window.h"
#include "screen/kit.h"
#include "text/blanks.h"

namespace catalogue {

namespace {

namespace ct = tables::catalogue_tables;

constexpr int CATEGORY_SIZE = ct::LOOKUP_KINDS[KIND_CATEGORY].width + 1;

// Texts without trailing blanks once the screen has cut them; they are
// blank-padded to their fields' lengths only while a read shows them.
struct BookScreen {
    explicit BookScreen(Program& program) : p(program) {}
    Program& p;
    BookHeader book;  // title, ISBN, category code, comment
    char category[CATEGORY_SIZE] = {};
    int32_t book_code = 0;
    // Set while the texts and codes are those of a stored book, the loaded
    // book, which is reached again by its code wherever the title view stands.
    bool loaded = false;

    void clear() {
        book = BookHeader{};
        category[0] = '\0';
        book_code = 0;
        loaded = false;
    }
    void trim_all() {
        text::cut_trailing_blanks(book.title, sizeof book.title);
        text::cut_trailing_blanks(book.isbn, sizeof book.isbn);
        text::cut_trailing_blanks(category, sizeof category);
        text::cut_trailing_blanks(book.comment, sizeof book.comment);
    }
    bool empty() const { return !book.title[0] && !book.isbn[0] && !category[0] && !book.comment[0]; }

    void load();
    void load_code(int32_t code);
    void find();
    void remove();
    void save();
    void page(bool up);
    int read();
};

// The title view's current row becomes the loaded book. The reads are not
// examined: the screen shows what they leave, and a code without its entry
// shows "Lookup not on file".
void BookScreen::load() {
    clear();
    tables::unexamined(tables::get_record(p.BOOKHDR_TITLE, p.bookhdr_record));
    tables::unexamined(get_book(p.bookhdr_record, &book_code, &book));
    const LookupTable& l = p.CATLKP();
    tables::unexamined(lookup_description(l.table, l.record, l.desc, &book.category, category, sizeof category));
    loaded = true;
}

// The book of that code, loaded as Find loads it: the title view on it, so
// that PgUp and PgDn go on from there.
void BookScreen::load_code(int32_t code) {
    if (tables::put_long(p.bookhdr_record, p.bookhdr.BOOK_CODE, code) != tables::OK ||
        tables::search_key(p.BOOKHDR, p.bookhdr_record, 1, tables::SEARCH_FIRST) != tables::OK ||
        tables::get_record(p.BOOKHDR, p.bookhdr_record) != tables::OK ||
        tables::search_key(p.BOOKHDR_TITLE, p.bookhdr_record, 2, tables::SEARCH_FIRST) != tables::OK) {
        app::message_box(NO_MATCHING_BOOK);
        return;
    }
    load();
}

// The first book, in title order, whose title begins with the typed one.
void BookScreen::find() {
    text::cut_trailing_blanks(book.title, sizeof book.title);
    if (!book.title[0]) return;
    tables::ErrorCode e = tables::put_alpha(p.bookhdr_record, p.bookhdr.TITLE, book.title);
    if (e == tables::OK)
        e = tables::search_field(p.BOOKHDR_TITLE, p.bookhdr_record, p.bookhdr.TITLE, tables::SEARCH_CLOSEST);
    if (e == tables::ERR_RECORD_NOT_FOUND) {
        // The next title, read without examining the reads: a title that
        // cannot be read leaves the scratch text empty, which matches none.
        char next[ct::TITLE_SIZE] = {};
        tables::unexamined(tables::get_record(p.BOOKHDR_TITLE, p.bookhdr_record));
        tables::unexamined(tables::get_alpha(p.bookhdr_record, p.bookhdr.TITLE, sizeof next, next));
        if (std::strncmp(next, book.title, std::strlen(book.title)) == 0) e = tables::OK;
    }
    if (e != tables::OK) {
        app::message_box(NO_MATCHING_BOOK);
        return;
    }
    load();
}

void BookScreen::remove() {
    if (delete_loaded("Delete this Book,", "Must have book on screen to delete!!", loaded, [this] {
            return change_book(p, &book_code, [this] { return delete_book(book_tables(p), book_code); });
        }))
        clear();
}

void BookScreen::save() {
    text::cut_trailing_blanks(book.title, sizeof book.title);
    if (!book.title[0]) {
        app::message_box("Unable to save without title!!");
        return;
    }
    const BookTables tables = book_tables(p);
    if (loaded) {
        if (change_book(p, &book_code, [&] { return rewrite_book(tables, book_code, book); }) != tables::OK) {
            app::refusal_box(UNABLE_TO_SAVE);
            return;
        }
    } else {
        int32_t code = 0;
        if (const tables::ErrorCode e = change_book(p, &code, [&] { return add_book(tables, book, &code); });
            e != tables::OK) {
            // The engine names what is to blame; a counter that has handed
            // out its last code is the catalogue's own reason.
            if (e == ERR_COUNTER_EXHAUSTED && tables::error_detail().empty())
                app::message_box(UNABLE_TO_SAVE, BOOK_CODE_AT_LIMIT);
            else app::refusal_box(UNABLE_TO_SAVE);
            return;
        }
        edit_authors(p, code);
        edit_editions(p, code);
        app::show_help(p.desk, HELP_BOOK_SCREEN);
    }
    clear();
}

void BookScreen::page(bool up) {
    if (page_through(p.BOOKHDR_TITLE, loaded, up)) load();
}

// The title rule, as the cursor leaves the Title field.
int title_rule(char* title) {
    text::cut_trailing_blanks(title, ct::TITLE_SIZE);
    apply_title_rule(title, ct::TITLE_SIZE);
    return 0;
}

void text_entry(int row, int col, const char* prompt, int prompt_col, char* text, int length, const char* help) {
    screen::write_at(row, prompt_col, prompt);
    screen::text_field(row, col, text);
    screen::field_width(length, length);
    screen::field_help(help);
}

int BookScreen::read() {
    screen::field_attribute(p.desk.colours.DTA_FG_H);
    text_entry(2, 16, "Book Title:", 3, book.title, ct::TITLE_SIZE - 1,
               "Enter the title of the book, as appears on the work");
    char* title = book.title;
    screen::field_valid([title](int) { return title_rule(title); });
    text_entry(4, 16, "ISBN:", 9, book.isbn, ct::ISBN_SIZE - 1,
               "Enter the International Standard Book Number, printed on the cover");
    text_entry(6, 16, "Category:", 5, category, CATEGORY_SIZE - 1,
               "This is a generic classification of the book. Press <F1> for list.");
    attach_lookup_routines(p, KIND_CATEGORY, category, &book.category);
    screen::write_at(8, 3, "Comments:");
    screen::text_field(9, 3, book.comment);
    screen::field_width(ct::COMMENT_SIZE - 1, ct::COMMENT_SIZE - 1);
    screen::field_help("Enter any comments or remarks regarding this book");
    return screen::read_fields();
}

}  // namespace

int edit_books(Program& p) {
    screen::hold_changes();  // the screen is shown whole when it first waits for a key
    BookScreen s(p);
    const int window = define_entry_window(p.desk.colours, 2, 2, 14, 76, " Enter/Edit Books ");
    app::show_help(p.desk, HELP_BOOK_SCREEN);

    for (;;) {
        screen::hold_changes();  // the screen drawn anew is shown at the next key
        screen::activate_window(window);
        switch (s.read()) {
            case screen::K_ESC:
                s.trim_all();
                if (s.empty()) {
                    close_entry_window(p.desk, window, HELP_MENU);
                    return 0;
                }
                s.clear();
                break;
            case screen::K_F9: s.clear(); break;
            case screen::K_F2:
                if (s.loaded) edit_editions(p, s.book_code);
                else app::message_box("Must have a record loaded to edit Editions");
                break;
            case screen::K_F3:
                if (s.loaded) edit_authors(p, s.book_code);
                else app::message_box("Must have a record loaded to edit Authors");
                break;
            case screen::K_F4: {
                int32_t code = 0;
                if (search_books(p, &code)) s.load_code(code);
                app::show_help(p.desk, HELP_BOOK_SCREEN);
                break;
            }
            case screen::K_F5: s.find(); break;
            case screen::K_F6: s.remove(); break;
            case screen::K_F10: s.save(); break;
            case screen::K_PGUP: s.page(true); break;
            case screen::K_PGDN: s.page(false); break;
            default: break;
        }
    }
}

}  // namespace catalogue
