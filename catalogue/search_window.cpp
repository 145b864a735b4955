#include "catalogue/search_window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/messages.h"
#include "catalogue/help.h"
#include "screen/kit.h"
#include "tables/catalogue_tables.h"
#include "text/blanks.h"
#include "text/search_fold.h"

namespace catalogue {

namespace {

namespace ct = tables::catalogue_tables;

// The window, rows 3 to 19 and columns 1 to 78 with its frame: the query on
// inner row 0, the column names on row 1, the list below.
constexpr int TOP = 3, LEFT = 1, BOTTOM = 19, RIGHT = 78;
constexpr int QUERY_ROW = 0, QUERY_COL = 9, QUERY_SHOWN = 50;
constexpr int COUNT_END = 75;  // the number of books found ends in this column
constexpr int HEADING_ROW = 1;
constexpr int FIRST_ROW = 2;
constexpr int ROWS = BOTTOM - TOP - 1 - FIRST_ROW;  // 13 books a page
struct Column {
    int col, width;
};
constexpr Column TITLE{1, 36}, AUTHOR{38, 18}, LOCATION{57, 19};

constexpr const char* QUERY_HELP = "Words of a title, author, ISBN, comment, publisher, cover or location";
constexpr const char* NO_MATCH = "No book matches";
constexpr const char* UNABLE_TO_SEARCH = "Unable to search the books, check database";

// A book's line: its title, first author (in key order: by last name) and
// the location of its first edition, as code page 437 text.
struct Line {
    char title[ct::TITLE_SIZE] = {};
    std::string author;
    char location[ct::LOOKUP_KINDS[KIND_LOCATION].width + 1] = {};
};

Line line_of(Program& p, int32_t code) {
    // What cannot be read stays empty on the line.
    Line line;
    if (tables::put_long(p.bookhdr_record, p.bookhdr.BOOK_CODE, code) == tables::OK &&
        tables::search_key(p.BOOKHDR, p.bookhdr_record, 1, tables::SEARCH_FIRST) == tables::OK &&
        tables::get_record(p.BOOKHDR, p.bookhdr_record) == tables::OK)
        tables::unexamined(tables::get_alpha(p.bookhdr_record, p.bookhdr.TITLE, sizeof line.title, line.title));

    Author author;
    int32_t of = 0;
    if (tables::put_long(p.bookauth_record, p.bookauth.BOOK_CODE, code) == tables::OK &&
        tables::search_key(p.BOOKAUTH, p.bookauth_record, 1, tables::SEARCH_FIRST) == tables::OK &&
        tables::get_record(p.BOOKAUTH, p.bookauth_record) == tables::OK &&
        get_author(p.bookauth_record, &of, &author) == tables::OK) {
        line.author = author.last;
        if (author.first[0]) line.author += std::string(", ") + author.first;
    }

    Edition edition;
    if (tables::put_long(p.bookdet_record, p.bookdet.BOOKCODE, code) == tables::OK &&
        tables::search_key(p.BOOKDET, p.bookdet_record, 1, tables::SEARCH_FIRST) == tables::OK &&
        tables::get_record(p.BOOKDET, p.bookdet_record) == tables::OK &&
        get_edition(p.bookdet_record, &of, &edition) == tables::OK && edition.location != 0) {
        const LookupTable& l = p.LOCLKP();
        if (lookup_description(l.table, l.record, l.desc, &edition.location, line.location, sizeof line.location) !=
            tables::OK)
            line.location[0] = '\0';
    }
    return line;
}

// The text cut or blank-padded to the column.
void write_column(int row, const Column& column, const std::string& text) {
    std::string shown = text.substr(0, static_cast<size_t>(column.width));
    shown.resize(static_cast<size_t>(column.width), ' ');
    screen::write_at(row, column.col, shown.c_str());
}

// The lookup tables as the search takes them.
struct Lookups {
    explicit Lookups(const Program& p) {
        for (int k = 0; k < LOOKUP_KIND_COUNT; ++k) handles[k] = lookup_handles(p.lookups[k]);
    }
    LookupHandles handles[LOOKUP_KIND_COUNT];
};

struct SearchWindow {
    explicit SearchWindow(Program& program) : p(program) {}
    Program& p;
    std::vector<int32_t> found;  // the books of the query shown, in title order
    std::string shown_query;     // "" while no list is shown
    int top = 0;                 // the first book on the page
    int highlighted = 0;

    void draw_list();
    void move(int by);
    int call(char* edit_text);
    void search(const char* query);
    int read();
};

void SearchWindow::draw_list() {
    const app::Colours& c = p.desk.colours;
    screen::set_attribute(c.SMN_FG);
    screen::clear_from_row(HEADING_ROW);
    write_column(HEADING_ROW, TITLE, "Title");
    write_column(HEADING_ROW, AUTHOR, "Author");
    write_column(HEADING_ROW, LOCATION, "Location");
    std::string count;
    if (!found.empty()) count = std::to_string(found.size()) + (found.size() == 1 ? " book" : " books");
    screen::repeat_char(QUERY_ROW, QUERY_COL + QUERY_SHOWN + 1, ' ', COUNT_END - QUERY_COL - QUERY_SHOWN);
    screen::write_at(QUERY_ROW, COUNT_END + 1 - static_cast<int>(count.size()), count.c_str());
    const int shown = std::min(ROWS, static_cast<int>(found.size()) - top);
    for (int i = 0; i < shown; ++i) {
        const int row = FIRST_ROW + i;
        const Line line = line_of(p, found[static_cast<size_t>(top + i)]);
        // The highlighted book as a bar over the window's inner width.
        screen::set_attribute(top + i == highlighted ? c.MNU_FG_H : c.SMN_FG);
        screen::clear_from_row(row);
        write_column(row, TITLE, line.title);
        write_column(row, AUTHOR, line.author);
        write_column(row, LOCATION, line.location);
    }
    screen::set_attribute(c.SMN_FG);
    if (shown < ROWS) screen::clear_from_row(FIRST_ROW + std::max(shown, 0));
}

// The highlight `by` books on, within the list; the page follows it.
void SearchWindow::move(int by) {
    const int count = static_cast<int>(found.size());
    if (count == 0) return;
    highlighted = std::clamp(highlighted + by, 0, count - 1);
    if (by == ROWS || by == -ROWS) top = std::clamp(top + by, 0, std::max(count - ROWS, 0));
    top = std::clamp(top, highlighted - ROWS + 1, highlighted);
    draw_list();
}

// Before every key of the query field: the keys that move through the list.
int SearchWindow::call(char* /*edit_text*/) {
    const int key = screen::read_key();
    switch (key) {
        case screen::K_UP: move(-1); return -1;
        case screen::K_DOWN: move(1); return -1;
        case screen::K_PGUP: move(-ROWS); return -1;
        case screen::K_PGDN: move(ROWS); return -1;
        default: return key;
    }
}

void SearchWindow::search(const char* query) {
    found.clear();
    shown_query.clear();
    top = highlighted = 0;
    Lookups lookups(p);
    const tables::ErrorCode e =
        p.search.find(book_tables(p), lookups.handles, query_words(text::fold_cp437(query)), &found);
    if (e != tables::OK) found.clear();
    if (!found.empty()) shown_query = query;
    draw_list();
    if (e != tables::OK) app::message_box(UNABLE_TO_SEARCH);
    else if (found.empty()) app::message_box(NO_MATCH);
}

int SearchWindow::read() {
    screen::set_attribute(p.desk.colours.SMN_FG);
    screen::write_at(QUERY_ROW, 1, "Search:");
    screen::field_attribute(p.desk.colours.DTA_FG_H);
    screen::text_field(QUERY_ROW, QUERY_COL, p.search_query);
    screen::field_width(SEARCH_QUERY_LENGTH, QUERY_SHOWN);
    screen::field_help(QUERY_HELP);
    screen::field_call([this](int, char* edit_text, int) { return call(edit_text); }, 0);
    return screen::read_fields();
}

}  // namespace

bool search_books(Program& p, int32_t* code) {
    const int previous = screen::select_window(-1);
    const app::Colours& c = p.desk.colours;
    const int window = screen::define_window(TOP, LEFT, BOTTOM, RIGHT);
    screen::set_attribute(c.SMN_FG);
    screen::window_border(screen::SINGLE_FRAME, c.SMN_FG);
    screen::save_beneath();
    app::show_help(p.desk, HELP_SEARCH);
    screen::activate_window(window);

    SearchWindow w(p);
    w.draw_list();
    // The words of the books are read as the window opens, before the query
    // is typed (the first time, and after changes the search was not told
    // of); a failure shows at the search.
    tables::unexamined(p.search.refresh(book_tables(p), Lookups(p).handles));
    bool chosen = false;
    for (;;) {
        const int key = w.read();
        text::cut_trailing_blanks(p.search_query, SEARCH_QUERY_SIZE);
        if (key == screen::K_ESC) break;
        if (key != screen::K_ENTER || !p.search_query[0]) continue;
        if (!w.found.empty() && w.shown_query == p.search_query) {
            *code = w.found[static_cast<size_t>(w.highlighted)];
            chosen = true;
            break;
        }
        w.search(p.search_query);
    }
    screen::deactivate_window(window);
    screen::close_window(window);
    screen::select_window(previous);
    return chosen;
}

}  // namespace catalogue
