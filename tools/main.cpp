// tkr-tool: the catalogue's command-line companion. Works on the data
// directory of TKR and install (-C DIR, else the current directory) under
// the same lock, so that it never works beside a running program.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "diagnostics.h"
#include "interrupt.h"
#include "output.h"

namespace {

using tool::EXIT_OK;
using tool::EXIT_USAGE;

constexpr const char* VERSION = "tkr-tool (Tomekeeper) 2.0";

// The options of the commands; each command's entry says which it takes.
enum Option : unsigned {
    OUTPUT = 1u << 0,       // -o FILE
    TABLE = 1u << 1,        // --table NAME
    CATALOGUE = 1u << 2,    // --catalogue
    DRY_RUN = 1u << 3,      // --dry-run
    TAR = 1u << 4,          // --tar
    BOM = 1u << 5,          // --bom
    UNPROTECTED = 1u << 6,  // --unprotected
    PRINT = 1u << 7,        // --print
};

struct OptionSpelling {
    const char* spelling;
    Option option;
    bool takes_value;
};

constexpr OptionSpelling OPTIONS[] = {
    {"-o", OUTPUT, true},
    {"--table", TABLE, true},
    {"--catalogue", CATALOGUE, false},
    {"--dry-run", DRY_RUN, false},
    {"--tar", TAR, false},
    {"--bom", BOM, false},
    {"--unprotected", UNPROTECTED, false},
    {"--print", PRINT, false},
};

// A command's part of the command line: its words as given, and read by the
// option table: the options given, with their values, and the operands in
// their order. Options may stand anywhere among the operands.
struct Arguments {
    std::string dir;
    std::vector<std::string> words;
    unsigned given = 0;
    std::map<Option, std::string> values;
    std::vector<std::string> operands;

    bool has(Option option) const { return (given & option) != 0; }
    std::string value(Option option) const {
        const auto it = values.find(option);
        return it == values.end() ? "" : it->second;
    }
};

// One command: how usage shows it, what it takes, and how it runs. A line
// that gives an option the command does not take, another number of
// operands, or that `fits` refuses is bad usage, answered with `takes`. A
// command with `takes` nullptr reads its words itself (find: a query).
struct Command {
    const char* name;
    const char* synopsis;
    const char* help;
    unsigned options;                // the Options it takes
    size_t operands;                 // exactly this many
    bool (*fits)(const Arguments&);  // the rules beyond those two; nullptr: none
    const char* takes;
    int (*run)(const Arguments&);
};

// In the order usage lists them.
const Command COMMANDS[] = {
    {"backup", "backup DEST | backup --tar FILE",
     "Copies the catalogue's own files (its tables and their index files) into a new\n"
     "directory DEST, or into one new tar archive FILE whose files lie in one folder\n"
     "named after it (books.tar: books/), or to standard output when FILE is -. It works\n"
     "under the lock, refuses a table file that is a symbolic link, reads the copy back\n"
     "to check it, and makes it as DEST.part or FILE.part, renamed when it is whole: a\n"
     "backup that fails or is interrupted leaves nothing under its name. The copies are\n"
     "no more readable than the tables. Restore by copying the files back while no\n"
     "program runs.\n",
     TAR, 1, [](const Arguments& a) { return a.has(TAR) || a.operands[0] != tool::STANDARD_STREAM; },
     "takes one new directory, or --tar and one new archive (- for standard output)",
     [](const Arguments& a) { return tool::run_backup(a.dir, a.operands[0], a.has(TAR)); }},
    {"check", "check",
     "Reads every table and reports, changing nothing: damaged files, editions and\n"
     "authors without their book, codes no lookup entry has, lookup codes given twice,\n"
     "counters below a code in use, ISBNs with a wrong check digit. One finding a line on\n"
     "standard output; exit code 1 when it found something. A log a crash left is read\n"
     "through as the next start of TKR or install will apply it, and left in place; a log\n"
     "that no longer belongs to the tables is a finding. No lock file is made.\n",
     0, 0, nullptr, "takes no arguments", [](const Arguments& a) { return tool::run_check(a.dir); }},
    {"demo", "demo",
     "As init, then fills the empty catalogue with the demo library: some fifty books out\n"
     "of copyright, with their authors, editions and lookup entries. Refuses a catalogue\n"
     "that holds books.\n",
     0, 0, nullptr, "takes no arguments", [](const Arguments& a) { return tool::run_demo(a.dir); }},
    {"export", "export [--table NAME | --catalogue] [--bom] [--unprotected] [-o FILE]",
     "Writes CSV (RFC 4180, UTF-8, a header line) to FILE, or to standard output when\n"
     "FILE is - or not given. An existing FILE is written in place (it keeps its mode\n"
     "and links); a device, FIFO or link is written through.\n"
     "  --table NAME   any Paradox table of the directory, field by field\n"
     "  --catalogue    one row per edition (a book without editions: one row), with the\n"
     "                 book's fields, its authors (\"Last, First; Last, First\") and the\n"
     "                 lookup descriptions; the default\n"
     "  --bom          the UTF-8 byte order mark first, by which spreadsheets know UTF-8\n"
     "  --unprotected  cells as they are: by default a cell that begins with =, +, -, @,\n"
     "                 a tab or a carriage return gets an apostrophe before it, so that a\n"
     "                 spreadsheet shows it as text instead of running it as a formula;\n"
     "                 a number field's numbers (-5) are never changed\n",
     OUTPUT | TABLE | CATALOGUE | BOM | UNPROTECTED, 0,
     [](const Arguments& a) { return !(a.has(TABLE) && a.has(CATALOGUE)); },
     "takes --table NAME or --catalogue, --bom, --unprotected and -o FILE",
     [](const Arguments& a) {
         tool::ExportOptions options;
         options.table = a.value(TABLE);
         options.output = a.value(OUTPUT);
         options.bom = a.has(BOM);
         options.unprotected = a.has(UNPROTECTED);
         return tool::run_export(a.dir, options);
     }},
    {"find", "find [--csv] WORD...",
     "Lists the books where every WORD begins a word of the title, ISBN (also without\n"
     "its hyphens), comment, authors' names, or an edition's copyright, publisher, cover\n"
     "type or location, as the search of TKR's book screen (F4) finds them: case and\n"
     "accents ignored, in title order. One book a line: title | authors | ISBN | each\n"
     "edition's location and copies. Exit code 0 when a book matched, 1 when none did.\n"
     "  --csv         the books' rows in the form of export --catalogue\n",
     0, 0, nullptr, nullptr, [](const Arguments& a) { return tool::run_find(a.dir, a.words); }},
    {"import", "import [--dry-run] FILE.csv",
     "Reads the --catalogue form of export back in (from standard input when FILE.csv\n"
     "is -), as the screens would store it: the title and name rules, lookup\n"
     "descriptions found or added with codes from the settings' counters, new book codes\n"
     "likewise. A book with the same title and ISBN gains the editions and authors it\n"
     "lacks. Every row is checked first; one bad row (named by its line) and nothing is\n"
     "stored. All of it is one change. The apostrophe export puts before a cell that a\n"
     "spreadsheet would run as a formula is taken away again; a byte order mark is\n"
     "skipped; a price may have a decimal comma (12,50).\n"
     "  --dry-run     checks and counts, stores nothing\n",
     DRY_RUN, 1, nullptr, "takes one CSV file (- for standard input), and --dry-run",
     [](const Arguments& a) { return tool::run_import(a.dir, a.operands[0], a.has(DRY_RUN)); }},
    {"init", "init",
     "Creates what \"1. Install Data Files\" of the setup program (install, or tkr-setup\n"
     "where installed) creates: the settings table when it is missing, and the seven\n"
     "catalogue tables with their keys and indexes; tables that exist keep their rows and\n"
     "get their keys and indexes built again.\n",
     0, 0, nullptr, "takes no arguments", [](const Arguments& a) { return tool::run_init(a.dir); }},
    {"report", "report title|investment|category|author [-o FILE | --print]",
     "Prints a report of the Reports Menu, Books by Title (Long), Library Investment,\n"
     "Books by Category or Books by Author, to FILE (written as export writes it) or to\n"
     "standard output (FILE - or not given), byte for byte as\n"
     "TKR prints it to a file: UTF-8 text, lines ended by a line feed, a form feed\n"
     "between two pages; or its raw bytes (code page 437, lines ended by a line feed\n"
     "and a carriage return, a form feed line before each page and at the end) when\n"
     "TOMEKEEPER_PRINTER_OUTPUT=raw or FILE is a device.\n"
     "  --print   to the printer TKR prints to, as one job (the port install chose,\n"
     "            mapped as TKR maps it: by default the system's default printer)\n",
     OUTPUT | PRINT, 1,
     [](const Arguments& a) {
         return tool::report_names().count(a.operands[0]) > 0 && !(a.has(OUTPUT) && a.has(PRINT));
     },
     "takes one of title, investment, category, author, and -o FILE or --print",
     [](const Arguments& a) { return tool::run_report(a.dir, a.operands[0], a.value(OUTPUT), a.has(PRINT)); }},
};

const Command* find_command(const std::string& name) {
    for (const Command& c : COMMANDS)
        if (name == c.name) return &c;
    return nullptr;
}

void usage(FILE* to) {
    std::fprintf(to, "usage: tkr-tool [-C DIR] COMMAND [ARGUMENTS]\n"
                     "       tkr-tool --help | --version | help COMMAND | COMMAND --help\n\ncommands:\n");
    for (const Command& command : COMMANDS) std::fprintf(to, "  %s\n", command.synopsis);
    std::fprintf(to, "\n  -C DIR   the data directory (default: the current directory)\n"
                     "exit codes: 0 done, 1 failed or found problems, 2 bad usage\n");
}

int command_help(const Command& c) {
    std::printf("usage: tkr-tool [-C DIR] %s\n\n%s", c.synopsis, c.help);
    return EXIT_OK;
}

int bad_usage(const std::string& why) {
    tool::warn(why);
    usage(stderr);
    return EXIT_USAGE;
}

const OptionSpelling* find_option(const std::string& word) {
    for (const OptionSpelling& o : OPTIONS)
        if (word == o.spelling) return &o;
    return nullptr;
}

// The command's words read into *a: EXIT_OK, or the bad usage reported.
int read_arguments(const Command& command, const std::vector<std::string>& words, Arguments* a) {
    a->words = words;
    if (!command.takes) return EXIT_OK;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (const OptionSpelling* o = find_option(word)) {
            if (o->takes_value) {
                if (i + 1 == words.size()) return bad_usage(word + " needs a value");
                a->values[o->option] = words[++i];
            }
            a->given |= o->option;
        } else if (!word.empty() && word[0] == '-' && word != tool::STANDARD_STREAM) {
            return bad_usage(std::string(command.name) + ": no option " + word);
        } else {
            a->operands.push_back(word);
        }
    }
    const bool fits = (a->given & ~command.options) == 0 && a->operands.size() == command.operands &&
                      (!command.fits || command.fits(*a));
    return fits ? EXIT_OK : bad_usage(std::string(command.name) + ": " + command.takes);
}

// The command the arguments name, run; its exit code.
int run(int argc, char** argv) {
    std::string dir = ".";
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-C") {
            if (++i == argc) return bad_usage("-C needs a directory");
            dir = argv[i];
        } else if (a == "--help" || a == "-h") {
            // After a command's name, that command's help.
            if (const Command* c = words.empty() ? nullptr : find_command(words[0])) return command_help(*c);
            usage(stdout);
            return EXIT_OK;
        } else if (a == "--version") {
            std::printf("%s\n", VERSION);
            return EXIT_OK;
        } else {
            words.push_back(a);
        }
    }
    if (words.empty()) return bad_usage("no command given");
    const std::string name = words[0];
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (name == "help") {
        const Command* c = rest.size() == 1 ? find_command(rest[0]) : nullptr;
        return c ? command_help(*c) : bad_usage("help needs one command's name");
    }
    const Command* command = find_command(name);
    if (!command) return bad_usage("no command \"" + name + "\"");
    Arguments arguments;
    arguments.dir = dir;
    if (const int bad = read_arguments(*command, rest, &arguments)) return bad;
    return command->run(arguments);
}

}  // namespace

int main(int argc, char** argv) {
    const int code = run(argc, argv);
    // A command that caught an interrupt has removed what it made: the
    // program ends by the signal, as it would have without the catch.
    tool::end_if_interrupted();
    return code;
}
