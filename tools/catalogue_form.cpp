#include "catalogue_form.h"

namespace tool {

const char* const CATALOGUE_COLUMNS[COLUMN_COUNT] = {"Title",      "ISBN",        "Category",  "Comment",
                                                     "Authors",    "Edition",     "Copyright", "Publisher",
                                                     "Cover Type", "Cover Price", "Copies",    "Location"};

namespace {

void append_escaped(std::string& out, const std::string& name) {
    for (char c : name) {
        if (c == ';' || c == ',' || c == '\\') out += '\\';
        out += c;
    }
}

}  // namespace

std::string join_authors(const std::vector<AuthorName>& authors) {
    std::string out;
    for (size_t i = 0; i < authors.size(); ++i) {
        if (i) out += "; ";
        append_escaped(out, authors[i].last);
        if (!authors[i].first.empty()) {
            out += ", ";
            append_escaped(out, authors[i].first);
        }
    }
    return out;
}

bool split_authors(const std::string& column, std::vector<AuthorName>* authors) {
    authors->clear();
    AuthorName name;
    std::string part;
    bool in_first = false;
    auto trim = [](std::string s) {
        const size_t a = s.find_first_not_of(' ');
        if (a == std::string::npos) return std::string();
        return s.substr(a, s.find_last_not_of(' ') - a + 1);
    };
    auto end_name = [&] {
        (in_first ? name.first : name.last) = trim(part);
        if (!name.last.empty() || !name.first.empty()) authors->push_back(name);
        name = AuthorName{};
        part.clear();
        in_first = false;
    };
    for (size_t i = 0; i < column.size(); ++i) {
        const char c = column[i];
        if (c == '\\') {
            if (++i == column.size()) return false;
            part += column[i];
        } else if (c == ';') {
            end_name();
        } else if (c == ',' && !in_first) {
            name.last = trim(part);
            part.clear();
            in_first = true;
        } else {
            part += c;
        }
    }
    end_name();
    return true;
}

}  // namespace tool
