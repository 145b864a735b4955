#include "program_crash.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "book_screens.h"
#include "startup_library.h"
#include "support/formatted.h"

namespace crash_test {

namespace {

using namespace book_test;
using harness::Key;
using Rows = std::vector<std::vector<std::string>>;

// One step of a script: the keys it sends, the screen that shows it done,
// and what that screen proves stored.
struct Step {
    std::function<void(harness::Terminal&)> keys;
    std::function<bool(harness::Terminal&)> done;
    std::function<void()> confirmed;
};

struct Lookup {
    const char* item;  // in the lookup files menu
    const char* label;
    const char* table;
    int counter;    // index in the settings' counters
    int field_col;  // the editor's field, on screen row 10
};
constexpr Lookup LOOKUPS[] = {{"1", "Category", "CATLKP", 1, 32},
                              {"2", "Publisher", "PUBLKP", 2, 25},
                              {"3", "Cover Type", "COVLKP", 3, 33},
                              {"4", "Location", "LOCLKP", 4, 30}};

// What finished saves put on disk; the kills may add more, never less.
struct Expected {
    std::map<std::string, std::set<std::string>> lookups;   // table: descriptions
    std::set<std::string> books;                            // titles
    std::set<std::pair<std::string, std::string>> authors;  // title, last name
    std::set<std::string> editions;                         // titles with edition 1
};

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
// The name as the screens store it: "kind r3 n1" becomes "Kind R3 N1".
std::string capitalised(std::string s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (i == 0 || s[i - 1] == ' ') s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    return s;
}

void add_lookup_steps(std::vector<Step>& steps, Expected& e, const Lookup& k, const std::string& name) {
    const std::string prompt = std::string(k.label) + ":";
    steps.push_back(
        {[](auto& t) { t.type("3"); }, [](auto& t) { return t.contains("\u2524 Lookup Files \u251c"); }, {}});
    steps.push_back({[&k](auto& t) { t.type(k.item); },
                     [prompt](auto& t) { return t.contains(prompt) && t.cursor_row() == 10; },
                     {}});
    // Typed, then saved: the field goes blank only once the save is done.
    steps.push_back({[name](auto& t) { t.type(name); },
                     [&k, name](auto& t) { return t.text_at(10, k.field_col, static_cast<int>(name.size())) == name; },
                     {}});
    steps.push_back({[](auto& t) { t.press(Key::F10); },
                     [&k](auto& t) { return blank(t.text_at(10, k.field_col, 25)); },
                     [&e, &k, name] { e.lookups[k.table].insert(capitalised(name)); }});
    steps.push_back({[](auto& t) { t.press(Key::Esc); }, [prompt](auto& t) { return !t.contains(prompt); }, {}});
    steps.push_back(
        {[](auto& t) { t.press(Key::Esc); }, [](auto& t) { return !t.contains("\u2524 Lookup Files \u251c"); }, {}});
}

void add_book_steps(std::vector<Step>& steps, Expected& e, const std::string& tag) {
    const std::string title = "book " + tag, category = "cat " + tag, publisher = "pub " + tag, last = "last " + tag;
    steps.push_back({[](auto& t) { t.type("1"); }, [](auto& t) { return t.contains(BOOK_TITLE); }, {}});
    steps.push_back({[=](auto& t) {
                         t.type(title);
                         t.press(Key::Tab, 2);
                         t.type(category);
                         t.press(Key::F10);
                     },
                     [](auto& t) { return t.contains("could not be found."); },
                     {}});
    steps.push_back({[](auto& t) { t.type("y"); }, [](auto& t) { return t.contains(AUTHOR_TITLE); },
                     [&e, title, category] {
                         e.books.insert(upper(title));
                         e.lookups["CATLKP"].insert(capitalised(category));
                     }});
    steps.push_back({[=](auto& t) {
                         t.type("first");
                         t.press(Key::Tab);
                         t.type(last);
                     },
                     [=](auto& t) { return shown(t, LAST_NAME).substr(0, last.size()) == last; },
                     {}});
    steps.push_back({[](auto& t) { t.press(Key::F10); },
                     [](auto& t) { return blank(shown(t, LAST_NAME)) && t.cursor_row() == FIRST_NAME.row; },
                     [&e, title, last] {
                         e.authors.insert({upper(title), capitalised(last)});
                     }});
    steps.push_back({[](auto& t) { t.press(Key::Esc); }, [](auto& t) { return t.contains(EDITION_TITLE); }, {}});
    steps.push_back({[=](auto& t) {
                         t.type("1");
                         t.press(Key::Tab, 2);
                         t.type(publisher);
                         t.press(Key::F10);
                     },
                     [](auto& t) { return t.contains("could not be found."); },
                     {}});
    steps.push_back({[](auto& t) { t.type("y"); },
                     [](auto& t) { return blank(shown(t, EDITION)) && !t.contains("could not be found."); },
                     [&e, title, publisher] {
                         e.editions.insert(upper(title));
                         e.lookups["PUBLKP"].insert(capitalised(publisher));
                     }});
    steps.push_back({[](auto& t) { t.press(Key::Esc); },
                     [](auto& t) { return !t.contains(EDITION_TITLE) && t.contains("<F2> Edition Screen"); },
                     {}});
    steps.push_back({[](auto& t) { t.press(Key::Esc); }, [](auto& t) { return !t.contains(BOOK_TITLE); }, {}});
}

// Checks what the last kill left against what was confirmed.
void check(tk_test::Library& lib, const Expected& e, int round, CrashReport& report) {
    auto fault = [&](const std::string& what) {
        report.faults.push_back("round " + std::to_string(round) + ": " + what);
    };
    const auto settings = lib.settings();  // the start that rolls back a torn change
    std::map<std::string, std::string> title_of;
    int32_t highest_book = 0;
    for (const auto& row : lib.rows("BOOKHDR")) {
        title_of[row[0]] = row[1];
        highest_book = std::max(highest_book, static_cast<int32_t>(std::stol(row[0])));
    }
    if (settings.counters[0] < highest_book) fault("BOOK_CODE counter below a book's code");
    for (const std::string& title : e.books) {
        bool found = false;
        for (const auto& [code, t] : title_of) found = found || t == title;
        if (!found) fault("book " + title + " lost");
    }
    std::set<std::pair<std::string, std::string>> authors;
    for (const auto& row : lib.rows("BOOKAUTH")) authors.insert({title_of[row[0]], row[1]});
    for (const auto& a : e.authors)
        if (!authors.count(a)) fault("author " + a.second + " of " + a.first + " lost");
    std::set<std::string> editions;
    for (const auto& row : lib.rows("BOOKDET"))
        if (row[1] == "1") editions.insert(title_of[row[0]]);
    for (const std::string& title : e.editions)
        if (!editions.count(title)) fault("edition of " + title + " lost");
    for (const Lookup& k : LOOKUPS) {
        std::set<std::string> names, codes;
        int32_t highest = 0;
        for (const auto& row : lib.rows(k.table)) {
            names.insert(row[0]);
            if (!codes.insert(row[1]).second) fault(std::string(k.table) + " code " + row[1] + " shared");
            highest = std::max(highest, static_cast<int32_t>(std::stol(row[1])));
        }
        if (settings.counters[k.counter] < highest) fault(std::string(k.table) + " counter below a code in use");
        if (auto it = e.lookups.find(k.table); it != e.lookups.end())
            for (const std::string& name : it->second)
                if (!names.count(name)) fault(std::string(k.table) + " entry " + name + " lost");
    }
}

}  // namespace

CrashReport run_program_crashes(int rounds, uint64_t seed) {
    CrashReport report;
    tk_test::Library lib;
    Expected expected;
    std::mt19937_64 random(seed);
    for (int round = 0; round < rounds; ++round) {
        std::vector<Step> steps;
        const int actions = 1 + static_cast<int>(random() % 3);
        for (int a = 0; a < actions; ++a) {
            const std::string tag = tk_test::formatted("r%d n%d", round, a);
            if (random() % 3 == 0) add_book_steps(steps, expected, tag);
            else add_lookup_steps(steps, expected, LOOKUPS[random() % 4], "kind " + tag);
        }
        // Most kills fall on a save, where a torn change would show.
        std::vector<size_t> saves;
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i].confirmed) saves.push_back(i);
        const size_t kill_at = random() % 3 != 0 ? saves[random() % saves.size()] : random() % steps.size();
        const auto delay = std::chrono::microseconds(random() % 6000);

        auto t = lib.start();
        if (!t->contains("Main Menu")) report.faults.push_back("round " + std::to_string(round) + ": no start");
        for (size_t i = 0; i < kill_at; ++i) {
            steps[i].keys(*t);
            if (!t->wait_until([&] { return steps[i].done(*t); }, "step " + std::to_string(i))) {
                report.faults.push_back("round " + std::to_string(round) + ": step " + std::to_string(i) +
                                        " did not finish\n" + t->screen_text());
                break;
            }
            if (steps[i].confirmed) {
                steps[i].confirmed();
                ++report.confirmed;
            }
        }
        steps[kill_at].keys(*t);
        std::this_thread::sleep_for(delay);
        t->signal(SIGKILL);
        t->wait_exit();
        t.reset();
        ++report.kills;
        ++report.rounds;
        check(lib, expected, round, report);
    }
    return report;
}

}  // namespace crash_test
