// The search of the catalogue by any word, without any screen: TKR's search
// window (F4 on the book screen) and `tkr-tool find` both ask it.
//
// The rule. Texts are folded first (text/search_fold.h: case and accents
// ignored). A word is a run of letters and digits; an apostrophe, a hyphen
// or a full stop between two runs binds them into one word that is also
// known by its runs, so that MOBY-DICK is found by "moby", "dick",
// "mobydick" and "moby-dick", and TESS OF THE D'URBERVILLES by
// "urbervilles" and "d'urbervilles". A query is one or more such words; a
// book matches when every query word begins a word of the book: of its
// title, ISBN (which is also one word with its hyphens and blanks left
// out, so that 0261102214 finds 0-261-10221-4), comment, its authors'
// first and last names, or its editions' copyright, publisher, cover type
// and location. The category is not searched. The matching books come in
// title order, as the book screen's PgUp and PgDn and the Books by Title
// report have them (title, then book code), whatever field matched.
//
// The words of the books are kept in memory between searches and read
// again from the tables only when one of them has changed since (their
// stamps, tables/engine.h); the lookup descriptions likewise. Nothing is
// written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/lookup_entry.h"
#include "tables/engine.h"

namespace catalogue {

// The query's words from its folded text (text::fold_cp437 or fold_utf8),
// each as the search looks for it (its runs joined). None when the text
// holds no letter or digit.
std::vector<std::string> query_words(std::string_view folded);

class BookSearch {
public:
    // The codes of the books that match every word, in title order, into
    // *codes. Reads BOOKHDR through books.bookhdr_by_code, BOOKDET and
    // BOOKAUTH on their primary keys, and the lookup tables of kinds 1 to 3
    // (publisher, cover type, location) in any order, when they have changed
    // since the last search: the handles' current rows and their record
    // buffers are then changed, no other handle's (the title view stays
    // where it is). No words: no books. On an engine error *codes is empty,
    // the error is returned and the next search reads the tables again.
    tables::ErrorCode find(const BookTables& books, const LookupHandles (&lookups)[4],
                           const std::vector<std::string>& words, std::vector<int32_t>* codes);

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
    // Words of the books, each after a blank: book i's at text[start[i],
    // start[i + 1]).
    struct Words {
        std::string text;
        std::vector<size_t> start;
        void reach(size_t book);  // appends to that book from here on
        void clear(size_t books);
    };

    // Each reads its table again; the authors and the editions need the
    // books as read_headers left them.
    tables::ErrorCode read_headers(const BookTables& books);
    tables::ErrorCode read_authors(const BookTables& books);
    tables::ErrorCode read_editions(const BookTables& books);
    tables::ErrorCode read_lookups(const LookupHandles (&lookups)[4]);
    // One bit a book, in title order: those with a word that begins with w.
    std::vector<uint64_t> matching(const std::string& w) const;

    // The books in code order, as BOOKHDR holds them: their codes, their
    // places in title order (title, then code) and the books in that order.
    std::vector<int32_t> codes_;
    std::vector<uint32_t> place_;
    std::vector<uint32_t> by_title_;
    // Their words: of title, ISBN and comment; of authors; of copyrights.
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
