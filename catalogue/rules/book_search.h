// The search of the catalogue by any word, without any screen: TKR's search
// window (F4 on the book screen) and `tkr-tool find` both ask it.
//
// The rule. A query is one or more words (search_words.h: folded text, its
// runs of letters and digits and the words they bind); a book matches when
// every query word begins a word of the book: of its title, ISBN (which is
// also one word with its hyphens and blanks left out, so that 0261102214
// finds 0-261-10221-4), comment, its authors' first and last names, or its
// editions' copyright, publisher, cover type and location. The category is not searched. The matching books come in
// title order, as the book screen's PgUp and PgDn and the Books by Title
// report have them (title, then book code), whatever field matched.
//
// The words of the books are kept in memory. They are read from the tables
// when a search finds that a table has changed since they were read (its
// stamp, tables/engine.h): BOOKHDR's change reads them all, BOOKDET's or
// BOOKAUTH's alone theirs; the lookup descriptions likewise. A program that
// changes one book's rows tells the search (book_changed), which then reads
// that book alone. Nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/lookup_entry.h"
#include "catalogue/rules/search_words.h"
#include "tables/engine.h"

namespace catalogue {

// What every call takes: BOOKHDR is read through books.bookhdr_by_code,
// BOOKDET and BOOKAUTH on their primary keys, and the lookup tables of kinds
// 1 to 3 (publisher, cover type, location) in any order. A read moves those
// handles' current rows and fills their record buffers; no other handle's
// (the title view stays where it is). On an engine error the error is
// returned and the next call reads the tables again.
class BookSearch {
public:
    // The words brought up to date with the tables, as find does first.
    tables::ErrorCode refresh(const BookTables& books, const LookupHandles (&lookups)[4]);

    // The codes of the books that match every word, in title order, into
    // *codes (empty on an error). No words: no books.
    tables::ErrorCode find(const BookTables& books, const LookupHandles (&lookups)[4],
                           const std::vector<std::string>& words, std::vector<int32_t>* codes);

    // For a change about to be made to the rows of one book: whether the
    // words in memory are those of the book tables as they stand.
    bool up_to_date(const BookTables& books) const;
    // After that change (the book added, rewritten or deleted; an edition or
    // author of it added, rewritten or deleted; or a change that failed),
    // given what up_to_date said before it: the words of that book alone are
    // read again, so that the next search need not read the tables. When
    // they were not up to date, nothing is done.
    tables::ErrorCode book_changed(const BookTables& books, int32_t code, bool was_up_to_date);

    // The books known, after the last search.
    size_t books() const { return codes_.size(); }

private:
    // A lookup entry: its code and its words.
    struct Entry {
        int32_t code;
        std::string words;
    };
    // The publisher, cover type and location of one edition.
    struct EditionCodes {
        int32_t code[3];
    };
    // Texts of the books in code order: book i's at text[start[i],
    // start[i + 1]).
    struct Words {
        std::string text;
        std::vector<size_t> start;
        std::string_view of(size_t book) const {
            return std::string_view(text).substr(start[book], start[book + 1] - start[book]);
        }
        void reach(size_t book);  // appends to that book from here on
        void clear(size_t books);
        void replace(size_t book, const std::string& words);
        void insert(size_t book);  // an empty one
        void erase(size_t book);
    };

    // Each reads its table again; the authors and the editions need the
    // books as read_headers left them.
    tables::ErrorCode read_headers(const BookTables& books);
    tables::ErrorCode read_authors(const BookTables& books);
    tables::ErrorCode read_editions(const BookTables& books);
    tables::ErrorCode read_lookups(const LookupHandles (&lookups)[4]);
    // The stamps of BOOKHDR, BOOKDET and BOOKAUTH now.
    tables::ErrorCode book_stamps(const BookTables& books, uint64_t (&stamps)[3]) const;
    // Reads the book at code-order place `book` (its code there) again.
    tables::ErrorCode read_book(const BookTables& books, size_t book);
    // The title order made afresh, and one book put in its place in it.
    void sort_titles();
    void place_book(size_t book);
    bool before(uint32_t a, uint32_t b) const;  // in title order
    // One bit a book, in title order: those with a word that begins with w.
    std::vector<uint64_t> matching(const std::string& w) const;

    // The books in code order, as BOOKHDR holds them: their codes and
    // titles; their places in title order (title, then code) and the books
    // in that order.
    std::vector<int32_t> codes_;
    Words titles_;
    std::vector<uint32_t> place_;
    std::vector<uint32_t> by_title_;
    // Their words, each after a blank: of title, ISBN and comment; of
    // authors; of copyrights.
    Words words_[3];
    // Their editions' lookup codes: book i's at editions_[edition_start_[i],
    // edition_start_[i + 1]).
    std::vector<EditionCodes> editions_;
    std::vector<size_t> edition_start_;
    std::vector<Entry> entries_[3];  // publishers, cover types, locations

    // The stamps of BOOKHDR, BOOKDET, BOOKAUTH and of the three lookup tables
    // as last read; 0 when not read (or a read failed).
    uint64_t book_stamps_[3] = {};
    uint64_t lookup_stamps_[3] = {};
};

}  // namespace catalogue
