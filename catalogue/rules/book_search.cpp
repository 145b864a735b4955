#include "catalogue/rules/book_search.h"

#include <algorithm>
#include <cstring>

#include "tables/catalogue_tables.h"
#include "text/search_fold.h"

namespace catalogue {

namespace {

namespace ct = tables::catalogue_tables;
using tables::ErrorCode;
using tables::OK;

// Folded text: letters and digits (bytes from 0x80 on are letters of other
// scripts in UTF-8), and the characters that bind two runs of them.
bool word_character(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u >= 0x80;
}
bool binder(char c) { return c == '\'' || c == '-' || c == '.'; }

// One word of folded text from `at` on: its runs of word characters with
// the binders between them, [*begin, *end); false when no word follows.
bool next_word(std::string_view folded, size_t* at, size_t* begin, size_t* end, int* runs) {
    size_t i = *at;
    const size_t n = folded.size();
    while (i < n && !word_character(folded[i])) ++i;
    if (i == n) return false;
    *begin = i;
    *runs = 0;
    for (;;) {
        while (i < n && word_character(folded[i])) ++i;
        ++*runs;
        size_t j = i;
        while (j < n && binder(folded[j])) ++j;
        if (j == i || j == n || !word_character(folded[j])) break;
        i = j;
    }
    *end = *at = i;
    return true;
}

// Calls run(from, to) for each run of word characters in folded[begin, end).
template <typename Run>
void each_run(std::string_view folded, size_t begin, size_t end, Run run) {
    for (size_t i = begin; i < end;) {
        size_t j = i;
        while (j < end && word_character(folded[j])) ++j;
        run(i, j);
        while (j < end && !word_character(folded[j])) ++j;
        i = j;
    }
}

// The word characters of folded[begin, end), appended: the runs joined.
void append_joined(std::string& out, std::string_view folded, size_t begin, size_t end) {
    each_run(folded, begin, end, [&](size_t i, size_t j) { out.append(folded, i, j - i); });
}

// The words of folded text as the search knows them, each after a blank: a
// bound word by each of its runs and by the runs joined.
void add_words(std::string& out, std::string_view folded) {
    size_t at = 0, begin = 0, end = 0;
    int runs = 0;
    while (next_word(folded, &at, &begin, &end, &runs)) {
        if (runs > 1)
            each_run(folded, begin, end, [&](size_t i, size_t j) {
                out += ' ';
                out.append(folded, i, j - i);
            });
        out += ' ';
        append_joined(out, folded, begin, end);
    }
}

// Stored code page 437 text, folded, as words.
void add_text(std::string& out, std::string& scratch, const char* cp437) {
    scratch.clear();
    text::append_fold_cp437(scratch, cp437);
    add_words(out, scratch);
}

// An ISBN's words, and the ISBN as one word without its hyphens and blanks.
void add_isbn(std::string& out, std::string& scratch, const char* cp437) {
    scratch.clear();
    text::append_fold_cp437(scratch, cp437);
    add_words(out, scratch);
    out += ' ';
    append_joined(out, scratch, 0, scratch.size());
}

// Each row of the handle's order, read into the buffer, to `visit`, which
// may stop the walk with an error.
template <typename Visit>
ErrorCode each_row(tables::TableHandle table, tables::RecordHandle record, Visit visit) {
    ErrorCode e;
    for (e = tables::first_record(table); e == OK; e = tables::next_record(table)) {
        if ((e = tables::get_record(table, record)) != OK) return e;
        if ((e = visit()) != OK) return e;
    }
    return e == tables::ERR_END_OF_TABLE || e == tables::ERR_EMPTY_TABLE ? OK : e;
}

// The book, in code order, of a row that names it; `from` is where the
// previous row's book was (rows come in code order too). npos for a code
// no book has.
size_t book_of(const std::vector<int32_t>& codes, size_t* from, int32_t code) {
    while (*from < codes.size() && codes[*from] < code) ++*from;
    return *from < codes.size() && codes[*from] == code ? *from : std::string::npos;
}

size_t count_bits(const std::vector<uint64_t>& bits) {
    size_t n = 0;
    for (uint64_t w : bits) n += static_cast<size_t>(__builtin_popcountll(w));
    return n;
}

}  // namespace

std::vector<std::string> query_words(std::string_view folded) {
    std::vector<std::string> words;
    size_t at = 0, begin = 0, end = 0;
    int runs = 0;
    while (next_word(folded, &at, &begin, &end, &runs)) {
        std::string word;
        append_joined(word, folded, begin, end);
        words.push_back(std::move(word));
    }
    return words;
}

void BookSearch::Words::reach(size_t book) {
    while (start.size() <= book) start.push_back(text.size());
}

void BookSearch::Words::clear(size_t books) {
    text.clear();
    start.clear();
    start.reserve(books + 1);
}

ErrorCode BookSearch::read_headers(const BookTables& t) {
    long count = 0;
    if (ErrorCode e = tables::record_count(t.bookhdr_by_code, &count)) return e;
    const size_t expected = static_cast<size_t>(count);
    codes_.clear();
    codes_.reserve(expected);
    Words& head = words_[0];
    head.clear(expected);
    std::string titles;  // each with its terminator
    std::vector<size_t> title_at;
    title_at.reserve(expected);
    std::string scratch;
    const tables::RecordHandle r = t.bookhdr_record;
    const ErrorCode e = each_row(t.bookhdr_by_code, r, [&]() -> ErrorCode {
        int32_t code = 0;
        BookHeader book;
        ErrorCode g = tables::get_long(r, ct::BOOKHDR_BOOK_CODE, &code);
        if (g == OK) g = tables::get_alpha(r, ct::BOOKHDR_TITLE, sizeof book.title, book.title);
        if (g == OK) g = tables::get_alpha(r, ct::BOOKHDR_ISBN, sizeof book.isbn, book.isbn);
        if (g == OK) g = tables::get_alpha(r, ct::BOOKHDR_COMMENT, sizeof book.comment, book.comment);
        if (g != OK) return g;
        head.reach(codes_.size());
        codes_.push_back(code);
        title_at.push_back(titles.size());
        titles.append(book.title, std::strlen(book.title) + 1);
        add_text(head.text, scratch, book.title);
        add_isbn(head.text, scratch, book.isbn);
        add_text(head.text, scratch, book.comment);
        return OK;
    });
    const size_t n = codes_.size();
    head.reach(n);
    if (e != OK) return e;

    // Title order, as the title index has it: the titles as bytes, a shorter
    // one before a longer one it begins, then the codes. Most comparisons
    // end in the first sixteen bytes, compared as two numbers.
    struct Key {
        uint64_t first[2];
        uint32_t book;
    };
    std::vector<Key> keys(n);
    for (size_t i = 0; i < n; ++i) {
        const char* title = titles.data() + title_at[i];
        Key& key = keys[i];
        key.book = static_cast<uint32_t>(i);
        bool ended = false;
        for (int k = 0; k < 16; ++k) {
            ended = ended || title[k] == '\0';
            key.first[k / 8] = key.first[k / 8] << 8 | (ended ? 0 : static_cast<unsigned char>(title[k]));
        }
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.first[0] != b.first[0]) return a.first[0] < b.first[0];
        if (a.first[1] != b.first[1]) return a.first[1] < b.first[1];
        if ((a.first[1] & 0xFF) != 0) {  // both go on past sixteen bytes
            const int c = std::strcmp(titles.data() + title_at[a.book] + 16, titles.data() + title_at[b.book] + 16);
            if (c != 0) return c < 0;
        }
        return codes_[a.book] < codes_[b.book];
    });
    by_title_.resize(n);
    place_.resize(n);
    for (size_t p = 0; p < n; ++p) {
        by_title_[p] = keys[p].book;
        place_[keys[p].book] = static_cast<uint32_t>(p);
    }
    return OK;
}

ErrorCode BookSearch::read_authors(const BookTables& t) {
    Words& authors = words_[1];
    authors.clear(codes_.size());
    std::string scratch;
    size_t at = 0;
    const ErrorCode e = each_row(t.bookauth, t.bookauth_record, [&]() -> ErrorCode {
        int32_t code = 0;
        Author author;
        if (ErrorCode g = get_author(t.bookauth_record, &code, &author)) return g;
        const size_t book = book_of(codes_, &at, code);
        if (book == std::string::npos) return OK;
        authors.reach(book);
        add_text(authors.text, scratch, author.first);
        add_text(authors.text, scratch, author.last);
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
    // Only the fields searched: the price and the copies are not.
    const tables::RecordHandle r = t.bookdet_record;
    const ErrorCode e = each_row(t.bookdet, r, [&]() -> ErrorCode {
        int32_t code = 0;
        char copyright[ct::COPYRIGHT_SIZE];
        EditionCodes codes{};
        ErrorCode g = tables::get_long(r, ct::BOOKDET_BOOKCODE, &code);
        if (g == OK) g = tables::get_alpha(r, ct::BOOKDET_COPYRIGHT, sizeof copyright, copyright);
        if (g == OK) g = tables::get_long(r, ct::BOOKDET_PUB_CODE, &codes.code[0]);
        if (g == OK) g = tables::get_long(r, ct::BOOKDET_COV_CODE, &codes.code[1]);
        if (g == OK) g = tables::get_long(r, ct::BOOKDET_LOC_CODE, &codes.code[2]);
        if (g != OK) return g;
        const size_t book = book_of(codes_, &at, code);
        if (book == std::string::npos) return OK;
        copyrights.reach(book);
        while (edition_start_.size() <= book) edition_start_.push_back(editions_.size());
        add_text(copyrights.text, scratch, copyright);
        editions_.push_back(codes);
        return OK;
    });
    copyrights.reach(codes_.size());
    while (edition_start_.size() <= codes_.size()) edition_start_.push_back(editions_.size());
    return e;
}

ErrorCode BookSearch::read_lookups(const LookupHandles (&lookups)[4]) {
    std::string scratch;
    for (int k = 0; k < 3; ++k) {
        const LookupHandles& l = lookups[k + 1];
        std::vector<Entry>& entries = entries_[k];
        entries.clear();
        const ErrorCode e = each_row(l.table, l.record, [&]() -> ErrorCode {
            char description[ct::LOOKUP_KINDS[1].width + 1] = {};
            Entry entry{0, {}};
            if (ErrorCode g = tables::get_alpha(l.record, l.desc_field, sizeof description, description)) return g;
            if (ErrorCode g = tables::get_long(l.record, ct::LOOKUP_CODE_FIELD, &entry.code)) return g;
            add_text(entry.words, scratch, description);
            entries.push_back(std::move(entry));
            return OK;
        });
        if (e != OK) return e;
    }
    return OK;
}

std::vector<uint64_t> BookSearch::matching(const std::string& w) const {
    const size_t n = codes_.size();
    std::vector<uint64_t> bits((n + 63) / 64, 0);
    auto mark = [&](size_t book) {
        const uint32_t p = place_[book];
        bits[p / 64] |= uint64_t{1} << (p % 64);
    };
    const std::string pattern = ' ' + w;
    for (const Words& words : words_) {
        const char* const text = words.text.data();
        const size_t size = words.text.size();
        size_t book = 0;
        for (size_t at = 0; at < size;) {
            const void* hit = memmem(text + at, size - at, pattern.data(), pattern.size());
            if (!hit) break;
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
        std::sort(named[k].begin(), named[k].end());
        any = any || !named[k].empty();
    }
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
    uint64_t stamps[3] = {}, lookup_stamps[3] = {};
    const tables::TableHandle book_tables[3] = {books.bookhdr_by_code, books.bookdet, books.bookauth};
    ErrorCode e = OK;
    for (int i = 0; i < 3 && e == OK; ++i) e = tables::table_stamp(book_tables[i], &stamps[i]);
    for (int i = 0; i < 3 && e == OK; ++i) e = tables::table_stamp(lookups[i + 1].table, &lookup_stamps[i]);
    // The authors and the editions are read again alone when BOOKHDR, which
    // gives the books their places, is as it was.
    const bool headers = e == OK && stamps[0] != book_stamps_[0];
    if (headers) {
        book_stamps_[0] = 0;
        if ((e = read_headers(books)) == OK) book_stamps_[0] = stamps[0];
    }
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
    if (e != OK || words.empty()) return e;

    std::vector<uint64_t> found;
    for (const std::string& w : words) {
        std::vector<uint64_t> bits = matching(w);
        if (found.empty()) found = std::move(bits);
        else
            for (size_t i = 0; i < found.size(); ++i) found[i] &= bits[i];
        if (count_bits(found) == 0) return OK;
    }
    for (size_t r = 0; r < codes_.size(); ++r)
        if (found[r / 64] >> (r % 64) & 1) codes->push_back(codes_[by_title_[r]]);
    return OK;
}

}  // namespace catalogue
