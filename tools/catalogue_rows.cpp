#include "catalogue_rows.h"

#include "catalogue/reports/report.h"
#include "catalogue/rules/lookup_entry.h"
#include "catalogue_form.h"
#include "tables/catalogue_tables.h"
#include "text/cp437.h"

namespace tool {

namespace {

namespace ct = tables::catalogue_tables;

std::string trimmed(const char* text) {
    std::string s(text);
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a);
}

}  // namespace

const std::string& Descriptions::of(int kind, int32_t code) {
    auto [it, added] = known_[kind].try_emplace(code);
    if (!added || code == 0) return it->second;
    const catalogue::LookupHandles& l = c_.by_code[kind];
    char text[ct::LOOKUP_KINDS[1].width + 2] = {};
    if (catalogue::lookup_description(l.table, l.record, l.desc_field, &code, text, sizeof text) == tables::OK)
        it->second = text::text_to_utf8(text);
    return it->second;
}

std::vector<CsvRecord> book_rows(const Catalogue& c, Descriptions& descriptions, int32_t code,
                                 const catalogue::BookHeader& book) {
    const catalogue::BookTables& b = c.books;
    std::vector<AuthorName> authors;
    catalogue::for_each_match(b.bookauth, b.bookauth_record, ct::BOOKAUTH_BOOK_CODE, code, [&] {
        catalogue::Author author;
        int32_t of = 0;
        catalogue::get_author(b.bookauth_record, &of, &author);
        authors.push_back({text::text_to_utf8(author.last), text::text_to_utf8(author.first)});
    });
    const CsvRecord book_fields = {text::text_to_utf8(book.title), text::text_to_utf8(book.isbn),
                                   descriptions.of(0, book.category),
                                   text::text_to_utf8(book.comment), join_authors(authors)};
    std::vector<CsvRecord> rows;
    catalogue::for_each_match(b.bookdet, b.bookdet_record, ct::BOOKDET_BOOKCODE, code, [&] {
        catalogue::Edition ed;
        int32_t of = 0;
        catalogue::get_edition(b.bookdet_record, &of, &ed);
        CsvRecord row = book_fields;
        row.insert(row.end(), {std::to_string(ed.edition), text::text_to_utf8(ed.copyright),
                               descriptions.of(1, ed.publisher),
                               descriptions.of(2, ed.cover), trimmed(ed.price), std::to_string(ed.copies),
                               descriptions.of(3, ed.location)});
        rows.push_back(std::move(row));
    });
    if (rows.empty()) {
        rows.push_back(book_fields);
        rows.back().resize(COLUMN_COUNT);
    }
    return rows;
}

}  // namespace tool
