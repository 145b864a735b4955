/*
 * Answers word searches from a copy of the books' words in memory, reading the tables again when
 * their stamps have changed. find calls refresh, gets one set of bits per query word from
 * matching, intersects the sets and turns the bits left into book codes. The arrays run in
 * parallel: a book's place in codes_ also indexes its words, its editions and place_, so
 * read_headers has to run before read_authors and read_editions. The bits are numbered by title
 * place instead, which puts the results in order without a sort. A program that changes a book
 * calls up_to_date before the change and book_changed after it.
 */
#include "catalogue/rules/book_search.h"

#include <algorithm>
#include <cstring>

#include "catalogue/rules/search_words.h"
#include "tables/catalogue_tables.h"

namespace catalogue {

namespace {

namespace ct = tables::catalogue_tables;
using tables::ErrorCode;
using tables::OK;

// Each row of the handle's order, read into the buffer, to `visit`, which
// may stop the walk with an error.
template <typename Visit>
ErrorCode each_row(tables::TableHandle table, tables::RecordHandle record, Visit visit) {
    ErrorCode e;
    for (e = tables::first_record(table); e == OK; e = tables::next_record(table)) {
        if ((e = tables::get_record(table, record)) != OK) return e;
        if ((e = visit()) != OK) return e;
    }
    // Running out of rows, or having none, is the normal end of the walk and becomes OK; another
    // error from the engine goes to the caller.
    return e == tables::ERR_END_OF_TABLE || e == tables::ERR_EMPTY_TABLE ? OK : e;
}

// The book, in code order, of a row that names it; `from` is where the
// previous row's book was (rows come in code order too). npos for a code
// no book has.
size_t book_of(const std::vector<int32_t>& codes, size_t* from, int32_t code) {
    while (*from < codes.size() && codes[*from] < code) ++*from;
    // The cursor stays on a match, because the next row may belong to the same book. With codes 3,
    // 7, 9 a row of 7 moves it to place 1; a row of 8 moves it to place 2 and gives npos; a row of
    // 9 then still finds place 2.
    return *from < codes.size() && codes[*from] == code ? *from : std::string::npos;
}

size_t count_bits(const std::vector<uint64_t>& bits) {
    size_t n = 0;
    for (uint64_t w : bits) n += static_cast<size_t>(__builtin_popcountll(w));
    return n;
}

// The fields of a BOOKHDR row in the buffer that the search reads.
ErrorCode get_header(tables::RecordHandle r, int32_t* code, BookHeader* book) {
    ErrorCode e = tables::get_long(r, ct::BOOKHDR_BOOK_CODE, code);
    if (e == OK) e = tables::get_alpha(r, ct::BOOKHDR_TITLE, sizeof book->title, book->title);
    if (e == OK) e = tables::get_alpha(r, ct::BOOKHDR_ISBN, sizeof book->isbn, book->isbn);
    if (e == OK) e = tables::get_alpha(r, ct::BOOKHDR_COMMENT, sizeof book->comment, book->comment);
    return e;
}

// Shared by read_headers and read_book, so that a book read again alone gets the same words as in
// a full read.
void add_header(std::string& out, std::string& scratch, const BookHeader& book) {
    add_text_words(out, scratch, book.title);
    add_isbn_words(out, scratch, book.isbn);
    add_text_words(out, scratch, book.comment);
}

void add_author(std::string& out, std::string& scratch, const Author& author) {
    add_text_words(out, scratch, author.first);
    add_text_words(out, scratch, author.last);
}

// The fields of a BOOKDET row in the buffer that the search reads (not the
// price, nor the copies): the book's code, the copyright, and the
// publisher's, cover type's and location's codes.
ErrorCode get_edition_fields(tables::RecordHandle r, int32_t* code, char (&copyright)[ct::COPYRIGHT_SIZE],
                             int32_t (&lookups)[3]) {
    ErrorCode e = tables::get_long(r, ct::BOOKDET_BOOKCODE, code);
    if (e == OK) e = tables::get_alpha(r, ct::BOOKDET_COPYRIGHT, sizeof copyright, copyright);
    if (e == OK) e = tables::get_long(r, ct::BOOKDET_PUB_CODE, &lookups[0]);
    if (e == OK) e = tables::get_long(r, ct::BOOKDET_COV_CODE, &lookups[1]);
    if (e == OK) e = tables::get_long(r, ct::BOOKDET_LOC_CODE, &lookups[2]);
    return e;
}

}  // namespace

// --- the words of the books ----------------------------------------------------

void BookSearch::Words::reach(size_t book) {
    while (start.size() <= book) start.push_back(text.size());
}

// Begins a fresh fill. After it, reach is called with rising places, before each book's text is
// appended, and last with the number of books, which stores the closing offset (hence books + 1).
// Places passed over get the same offset and so an empty text: after 5 bytes for book 0, reach(2)
// makes start 0, 5, 5.
void BookSearch::Words::clear(size_t books) {
    text.clear();
    start.clear();
    start.reserve(books + 1);
}

// Later offsets move by the difference in length, the closing one too. With start 0, 4, 9, giving
// book 0 six bytes makes it 0, 6, 11.
void BookSearch::Words::replace(size_t book, const std::string& words) {
    const size_t from = start[book], length = start[book + 1] - from;
    text.replace(from, length, words);
    for (size_t i = book + 1; i < start.size(); ++i) start[i] = start[i] - length + words.size();
}

// Doubling the offset gives the new book an empty range and moves the later books up one place. At
// the end of the list it is the closing offset that is doubled.
void BookSearch::Words::insert(size_t book) { start.insert(start.begin() + static_cast<long>(book), start[book]); }

// The text has to go first: replace needs both offsets of the book, and it leaves the range empty
// so that one of them can be taken out.
void BookSearch::Words::erase(size_t book) {
    replace(book, "");
    start.erase(start.begin() + static_cast<long>(book));
}

// Takes places in code order, not codes. The titles compare as unsigned bytes; two books with the
// same title, codes 4 and 9, come in that order.
bool BookSearch::before(uint32_t a, uint32_t b) const {
    const int c = titles_.of(a).compare(titles_.of(b));
    return c != 0 ? c < 0 : codes_[a] < codes_[b];
}

void BookSearch::sort_titles() {
    // Title order, as the title index has it: the titles as bytes, a shorter
    // one before a longer one it begins, then the codes. Most comparisons
    // end in the first sixteen bytes, compared as two numbers.
    const size_t n = codes_.size();
    struct Key {
        uint64_t first[2];
        uint32_t book;
    };
    std::vector<Key> keys(n);
    for (size_t i = 0; i < n; ++i) {
        const std::string_view title = titles_.of(i);
        Key& key = keys[i];
        key = {{0, 0}, static_cast<uint32_t>(i)};
        // The first byte ends up highest, so comparing the numbers compares the bytes in order:
        // "AB" gives 0x41, 0x42 and then zeros. The zero fill sorts below every byte of a title,
        // which puts a shorter title before one it begins. Titles alike in all sixteen bytes are
        // left to before.
        for (size_t k = 0; k < 16; ++k)
            key.first[k / 8] = key.first[k / 8] << 8 | (k < title.size() ? static_cast<unsigned char>(title[k]) : 0);
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.first[0] != b.first[0]) return a.first[0] < b.first[0];
        if (a.first[1] != b.first[1]) return a.first[1] < b.first[1];
        return before(a.book, b.book);
    });
    // by_title_ and place_ are inverses: place_[by_title_[p]] is p. Whatever changes one has to
    // renumber the other.
    by_title_.resize(n);
    place_.resize(n);
    for (size_t p = 0; p < n; ++p) {
        by_title_[p] = keys[p].book;
        place_[keys[p].book] = static_cast<uint32_t>(p);
    }
}

// Needs the book absent from by_title_, its new title already in titles_, and place_ already as
// long as codes_. The binary search relies on the remaining books being in title order.
void BookSearch::place_book(size_t book) {
    const uint32_t b = static_cast<uint32_t>(book);
    const auto at =
        std::lower_bound(by_title_.begin(), by_title_.end(), b, [&](uint32_t x, uint32_t y) { return before(x, y); });
    by_title_.insert(at, b);
    for (size_t p = 0; p < by_title_.size(); ++p) place_[by_title_[p]] = static_cast<uint32_t>(p);
}

ErrorCode BookSearch::read_headers(const BookTables& t) {
    long count = 0;
    if (ErrorCode e = tables::record_count(t.bookhdr_by_code, &count)) return e;
    // The count serves only to reserve space; the rows walked decide how many books there are.
    const size_t expected = static_cast<size_t>(count);
    codes_.clear();
    codes_.reserve(expected);
    titles_.clear(expected);
    Words& head = words_[0];
    head.clear(expected);
    std::string scratch;
    const ErrorCode e = each_row(t.bookhdr_by_code, t.bookhdr_record, [&]() -> ErrorCode {
        int32_t code = 0;
        BookHeader book;
        if (ErrorCode g = get_header(t.bookhdr_record, &code, &book)) return g;
        // codes_.size() is the place of the book being added, and after the push it is one more,
        // hence the - 1 for the titles.
        head.reach(codes_.size());
        codes_.push_back(code);
        titles_.reach(codes_.size() - 1);
        titles_.text += book.title;
        add_header(head.text, scratch, book);
        return OK;
    });
    // Closes the last book's range. It is done after a failed walk too, because sort_titles reads
    // the end offset of each title.
    head.reach(codes_.size());
    titles_.reach(codes_.size());
    sort_titles();
    return e;
}

ErrorCode BookSearch::read_authors(const BookTables& t) {
    Words& authors = words_[1];
    authors.clear(codes_.size());
    std::string scratch;
    // The cursor for book_of; it only moves forward, so the rows have to come in the order of
    // codes_.
    size_t at = 0;
    const ErrorCode e = each_row(t.bookauth, t.bookauth_record, [&]() -> ErrorCode {
        int32_t code = 0;
        Author author;
        if (ErrorCode g = get_author(t.bookauth_record, &code, &author)) return g;
        const size_t book = book_of(codes_, &at, code);
        // A row whose book has no header is passed over: it has no place to put words at.
        if (book == std::string::npos) return OK;
        authors.reach(book);
        add_author(authors.text, scratch, author);
        return OK;
    });
    authors.reach(codes_.size());
    return e;
}

ErrorCode BookSearch::read_editions(const BookTables& t) {
    Words& copyrights = words_[2];
    copyrights.clear(codes_.size());
    editions_.clear();
    edition_start_.clear();
    edition_start_.reserve(codes_.size() + 1);
    std::string scratch;
    size_t at = 0;
    const ErrorCode e = each_row(t.bookdet, t.bookdet_record, [&]() -> ErrorCode {
        int32_t code = 0;
        char copyright[ct::COPYRIGHT_SIZE];
        EditionCodes codes{};
        if (ErrorCode g = get_edition_fields(t.bookdet_record, &code, copyright, codes.code)) return g;
        const size_t book = book_of(codes_, &at, code);
        if (book == std::string::npos) return OK;
        copyrights.reach(book);
        while (edition_start_.size() <= book) edition_start_.push_back(editions_.size());
        add_text_words(copyrights.text, scratch, copyright);
        editions_.push_back(codes);
        return OK;
    });
    copyrights.reach(codes_.size());
    while (edition_start_.size() <= codes_.size()) edition_start_.push_back(editions_.size());
    return e;
}

// Needs the book to have a place in the arrays already, even an empty one. Each part is replaced
// only after its rows were read; an error part way leaves old and new parts mixed, and
// book_changed then clears the stamps.
ErrorCode BookSearch::read_book(const BookTables& t, size_t book) {
    const int32_t code = codes_[book];
    BookHeader header;
    int32_t found = 0;
    ErrorCode e = tables::put_long(t.bookhdr_record, ct::BOOKHDR_BOOK_CODE, code);
    if (e == OK) e = tables::search_key(t.bookhdr_by_code, t.bookhdr_record, 1, tables::SEARCH_FIRST);
    if (e == OK) e = tables::get_record(t.bookhdr_by_code, t.bookhdr_record);
    if (e == OK) e = get_header(t.bookhdr_record, &found, &header);
    if (e != OK) return e;
    std::string words, scratch;
    add_header(words, scratch, header);
    words_[0].replace(book, words);
    titles_.replace(book, header.title);

    words.clear();
    e = for_each_match(t.bookauth, t.bookauth_record, ct::BOOKAUTH_BOOK_CODE, code, [&] {
        Author author;
        if (get_author(t.bookauth_record, &found, &author) == OK) add_author(words, scratch, author);
    });
    if (e != OK) return e;
    words_[1].replace(book, words);

    words.clear();
    std::vector<EditionCodes> editions;
    e = for_each_match(t.bookdet, t.bookdet_record, ct::BOOKDET_BOOKCODE, code, [&] {
        char copyright[ct::COPYRIGHT_SIZE];
        EditionCodes codes{};
        if (get_edition_fields(t.bookdet_record, &found, copyright, codes.code) != OK) return;
        add_text_words(words, scratch, copyright);
        editions.push_back(codes);
    });
    if (e != OK) return e;
    words_[2].replace(book, words);
    // The old range is cut out and the new editions put at the same point. With edition_start_ 0,
    // 2, 5 and three editions now for book 0, the offsets become 0, 3, 6.
    const long from = static_cast<long>(edition_start_[book]), to = static_cast<long>(edition_start_[book + 1]);
    editions_.erase(editions_.begin() + from, editions_.begin() + to);
    editions_.insert(editions_.begin() + from, editions.begin(), editions.end());
    for (size_t i = book + 1; i < edition_start_.size(); ++i)
        edition_start_[i] = edition_start_[i] - static_cast<size_t>(to - from) + editions.size();
    return OK;
}

ErrorCode BookSearch::read_lookups(const LookupHandles (&lookups)[4]) {
    std::string scratch;
    // lookups[0] is left out, so entries_[k] comes from lookups[k + 1] and belongs to
    // EditionCodes::code[k]; matching relies on the two having the same k.
    for (int k = 0; k < 3; ++k) {
        const LookupHandles& l = lookups[k + 1];
        std::vector<Entry>& entries = entries_[k];
        entries.clear();
        const ErrorCode e = each_row(l.table, l.record, [&]() -> ErrorCode {
            char description[ct::LOOKUP_KINDS[1].width + 1] = {};
            Entry entry{0, {}};
            if (ErrorCode g = tables::get_alpha(l.record, l.desc_field, sizeof description, description)) return g;
            if (ErrorCode g = tables::get_long(l.record, ct::LOOKUP_CODE_FIELD, &entry.code)) return g;
            add_text_words(entry.words, scratch, description);
            entries.push_back(std::move(entry));
            return OK;
        });
        if (e != OK) return e;
    }
    return OK;
}

ErrorCode BookSearch::book_stamps(const BookTables& t, uint64_t (&stamps)[3]) const {
    const tables::TableHandle handles[3] = {t.bookhdr_by_code, t.bookdet, t.bookauth};
    for (int i = 0; i < 3; ++i)
        if (ErrorCode e = tables::table_stamp(handles[i], &stamps[i])) return e;
    return OK;
}

ErrorCode BookSearch::refresh(const BookTables& books, const LookupHandles (&lookups)[4]) {
    // The stamps are taken before the reading, so a change made to a table while it is read still
    // shows as a difference at the next call.
    uint64_t stamps[3] = {}, lookup_stamps[3] = {};
    ErrorCode e = book_stamps(books, stamps);
    for (int i = 0; i < 3 && e == OK; ++i) e = tables::table_stamp(lookups[i + 1].table, &lookup_stamps[i]);
    // The authors and the editions are read again alone when BOOKHDR, which
    // gives the books their places, is as it was.
    const bool headers = e == OK && stamps[0] != book_stamps_[0];
    if (headers) {
        // Cleared before the read and set only after it succeeds, so a failed read is not taken
        // for a current one. The blocks below do the same.
        book_stamps_[0] = 0;
        if ((e = read_headers(books)) == OK) book_stamps_[0] = stamps[0];
    }
    // New headers may move books to other places, and the edition and author data are stored by
    // place, so they are read again even when their own stamps are unchanged.
    if (e == OK && (headers || stamps[1] != book_stamps_[1])) {
        book_stamps_[1] = 0;
        if ((e = read_editions(books)) == OK) book_stamps_[1] = stamps[1];
    }
    if (e == OK && (headers || stamps[2] != book_stamps_[2])) {
        book_stamps_[2] = 0;
        if ((e = read_authors(books)) == OK) book_stamps_[2] = stamps[2];
    }
    if (e == OK && !std::equal(lookup_stamps, lookup_stamps + 3, lookup_stamps_)) {
        std::fill(lookup_stamps_, lookup_stamps_ + 3, 0);
        if ((e = read_lookups(lookups)) == OK) std::copy(lookup_stamps, lookup_stamps + 3, lookup_stamps_);
    }
    return e;
}

// The lookup tables are left out, as a change to one book's rows does not touch them.
bool BookSearch::up_to_date(const BookTables& books) const {
    uint64_t stamps[3] = {};
    return book_stamps(books, stamps) == OK && book_stamps_[0] != 0 && std::equal(stamps, stamps + 3, book_stamps_);
}

ErrorCode BookSearch::book_changed(const BookTables& t, int32_t code, bool was_up_to_date) {
    if (!was_up_to_date) return OK;
    uint64_t stamps[3] = {};
    // The book's place if it is known, otherwise the place where its code belongs in codes_.
    const size_t book = static_cast<size_t>(std::lower_bound(codes_.begin(), codes_.end(), code) - codes_.begin());
    const bool known = book < codes_.size() && codes_[book] == code;
    ErrorCode e = tables::put_long(t.bookhdr_record, ct::BOOKHDR_BOOK_CODE, code);
    if (e == OK) e = tables::search_key(t.bookhdr_by_code, t.bookhdr_record, 1, tables::SEARCH_FIRST);
    // The table, not the caller, tells what happened: no row and a known code is a deletion, and
    // no row for an unknown code leaves nothing to change but the stamps.
    if (e == tables::ERR_RECORD_NOT_FOUND) {
        e = OK;
        if (known) {  // deleted
            const auto at = by_title_.begin() + place_[book];
            by_title_.erase(at);
            // The places above the deleted one drop by one. Deleting book 0 from the title order
            // 2, 0, 1 leaves 2, 1, which becomes 1, 0.
            for (uint32_t& b : by_title_) b -= b > book ? 1 : 0;
            codes_.erase(codes_.begin() + static_cast<long>(book));
            titles_.erase(book);
            for (Words& w : words_) w.erase(book);
            // Both offsets are read before one is erased. From 0, 2, 5, deleting book 0 leaves 2,
            // 5, and taking off its two editions gives 0, 3.
            const long from = static_cast<long>(edition_start_[book]), to = static_cast<long>(edition_start_[book + 1]);
            editions_.erase(editions_.begin() + from, editions_.begin() + to);
            edition_start_.erase(edition_start_.begin() + static_cast<long>(book));
            for (size_t i = book; i < edition_start_.size(); ++i) edition_start_[i] -= static_cast<size_t>(to - from);
            place_.pop_back();
            for (size_t p = 0; p < by_title_.size(); ++p) place_[by_title_[p]] = static_cast<uint32_t>(p);
        }
    } else if (e == OK) {
        if (known) {
            // Taken out while place_ still points at it and before read_book changes its title;
            // left in, it could break the order place_book searches.
            by_title_.erase(by_title_.begin() + place_[book]);
        } else {  // added
            // Makes room at the new place in every array kept by code order, with empty ranges
            // that read_book then fills. A new book 1 turns the title order 1, 0 into 2, 0.
            for (uint32_t& b : by_title_) b += b >= book ? 1 : 0;
            codes_.insert(codes_.begin() + static_cast<long>(book), code);
            titles_.insert(book);
            for (Words& w : words_) w.insert(book);
            edition_start_.insert(edition_start_.begin() + static_cast<long>(book), edition_start_[book]);
            // Only the length matters here; place_book writes all the values.
            place_.push_back(0);
        }
        e = read_book(t, book);
        if (e == OK) place_book(book);
    }
    // Taken after the change, so that the next refresh does not read the tables again because of
    // it.
    if (e == OK) e = book_stamps(t, stamps);
    if (e != OK) {
        std::fill(book_stamps_, book_stamps_ + 3, 0);  // read them all at the next search
        return e;
    }
    std::copy(stamps, stamps + 3, book_stamps_);
    return OK;
}

// --- searching -------------------------------------------------------------------
std::vector<uint64_t> BookSearch::matching(const std::string& w) const {
    const size_t n = codes_.size();
    // Rounded up to whole 64-bit numbers: 64 books need one, 65 need two.
    std::vector<uint64_t> bits((n + 63) / 64, 0);
    auto mark = [&](size_t book) {
        const uint32_t p = place_[book];
        bits[p / 64] |= uint64_t{1} << (p % 64);
    };
    // The words are stored each after a blank, so a leading blank in the pattern lets it match
    // only where a word begins: "ring" finds "rings" but not "string".
    const std::string pattern = ' ' + w;
    for (const Words& words : words_) {
        const char* const text = words.text.data();
        const size_t size = words.text.size();
        size_t book = 0;
        for (size_t at = 0; at < size;) {
            const void* hit = memmem(text + at, size - at, pattern.data(), pattern.size());
            if (!hit) break;
            // The hit is an offset in the joined text, and the next loop moves on to the book that
            // holds it, past books with empty ranges. With start 0, 6, 6, 12 a hit at 8 is in book
            // 2. The closing offset is beyond any hit, which ends the loop.
            const size_t where = static_cast<size_t>(static_cast<const char*>(hit) - text);
            while (words.start[book + 1] <= where) ++book;
            mark(book);
            at = words.start[++book];  // the rest of that book's words need not be looked at
        }
    }

    // Books whose editions name a publisher, cover type or location with it.
    std::vector<int32_t> named[3];
    bool any = false;
    for (int k = 0; k < 3; ++k) {
        for (const Entry& entry : entries_[k])
            if (entry.words.find(pattern) != std::string::npos) named[k].push_back(entry.code);
        // Sorted for the binary search in names, since the entries may come in any order.
        std::sort(named[k].begin(), named[k].end());
        any = any || !named[k].empty();
    }
    // The walk through all the editions is needed only when some lookup description matched.
    if (!any) return bits;
    auto names = [&](int k, int32_t code) { return std::binary_search(named[k].begin(), named[k].end(), code); };
    for (size_t b = 0; b < n; ++b)
        for (size_t i = edition_start_[b]; i < edition_start_[b + 1]; ++i) {
            const EditionCodes& e = editions_[i];
            if (names(0, e.code[0]) || names(1, e.code[1]) || names(2, e.code[2])) {
                mark(b);
                break;
            }
        }
    return bits;
}

ErrorCode BookSearch::find(const BookTables& books, const LookupHandles (&lookups)[4],
                           const std::vector<std::string>& words, std::vector<int32_t>* codes) {
    codes->clear();
    const ErrorCode e = refresh(books, lookups);
    // With no words the tables have still been brought up to date, so books() is current.
    if (e != OK || words.empty()) return e;
    std::vector<uint64_t> found;
    for (size_t i = 0; i < words.size(); ++i) {
        std::vector<uint64_t> bits = matching(words[i]);
        if (i == 0) found = std::move(bits);
        else
            for (size_t k = 0; k < found.size(); ++k) found[k] &= bits[k];
        // Further words can only remove books, so an empty set ends the search.
        if (count_bits(found) == 0) return OK;
    }
    // p runs through the title places, so the codes come out in title order; by_title_ leads from
    // the place to the book and codes_ to its code.
    for (size_t p = 0; p < codes_.size(); ++p)
        if (found[p / 64] >> (p % 64) & 1) codes->push_back(codes_[by_title_[p]]);
    return OK;
}

}  // namespace catalogue
