// tkr-tool: the catalogue's command-line companion. Works on the data
// directory of TKR and install (-C DIR, else the current directory) under
// the same lock, so that it never works beside a running program.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "interrupt.h"
#include "output.h"
#include "tool.h"

namespace {

using tool::EXIT_OK;
using tool::EXIT_USAGE;

constexpr const char* VERSION = "tkr-tool (Tomekeeper) 2.0";

struct Command {
    const char* synopsis;
    const char* help;
};

const std::map<std::string, Command> COMMANDS = {
    {"init", {"init",
              "Creates what \"1. Install Data Files\" of install creates: the settings table when it\n"
              "is missing, and the seven catalogue tables with their keys and indexes; tables that\n"
              "exist keep their rows and get their keys and indexes built again.\n"}},
    {"demo", {"demo",
              "As init, then fills the empty catalogue with the demo library: some fifty books out\n"
              "of copyright, with their authors, editions and lookup entries. Refuses a catalogue\n"
              "that holds books.\n"}},
    {"export", {"export [--table NAME | --catalogue] [--bom] [--unprotected] [-o FILE]",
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
                "                 a number field's numbers (-5) are never changed\n"}},
    {"import", {"import [--dry-run] FILE.csv",
                "Reads the --catalogue form of export back in (from standard input when FILE.csv\n"
                "is -), as the screens would store it: the title and name rules, lookup\n"
                "descriptions found or added with codes from the settings' counters, new book codes\n"
                "likewise. A book with the same title and ISBN gains the editions and authors it\n"
                "lacks. Every row is checked first; one bad row (named by its line) and nothing is\n"
                "stored. All of it is one change. The apostrophe export puts before a cell that a\n"
                "spreadsheet would run as a formula is taken away again; a byte order mark is\n"
                "skipped; a price may have a decimal comma (12,50).\n"
                "  --dry-run     checks and counts, stores nothing\n"}},
    {"report", {"report title|investment|category|author [-o FILE | --print]",
                "Prints a report of the Reports Menu, Books by Title (Long), Library Investment,\n"
                "Books by Category or Books by Author, to FILE (written as export writes it) or to\n"
                "standard output (FILE - or not given), byte for byte as\n"
                "TKR prints it to a file: UTF-8 text, lines ended by a line feed, a form feed\n"
                "between two pages; or its raw bytes (code page 437, lines ended by a line feed\n"
                "and a carriage return, a form feed line before each page and at the end) when\n"
                "TOMEKEEPER_PRINTER_OUTPUT=raw or FILE is a device.\n"
                "  --print   to the printer TKR prints to, as one job (the port install chose,\n"
                "            mapped as TKR maps it: by default the system's default printer)\n"}},
    {"find", {"find [--csv] WORD...",
              "Lists the books where every WORD begins a word of the title, ISBN (also without\n"
              "its hyphens), comment, authors' names, or an edition's copyright, publisher, cover\n"
              "type or location, as the search of TKR's book screen (F4) finds them: case and\n"
              "accents ignored, in title order. One book a line: title | authors | ISBN | each\n"
              "edition's location and copies. Exit code 0 when a book matched, 1 when none did.\n"
              "  --csv         the books' rows in the form of export --catalogue\n"}},
    {"check", {"check",
               "Reads every table and reports, changing nothing: damaged files, editions and\n"
               "authors without their book, codes no lookup entry has, lookup codes given twice,\n"
               "counters below a code in use, ISBNs with a wrong check digit. One finding a line on\n"
               "standard output; exit code 1 when it found something. A log a crash left is read\n"
               "through as the next start of TKR or install will apply it, and left in place; a log\n"
               "that no longer belongs to the tables is a finding. No lock file is made.\n"}},
    {"backup", {"backup DEST | backup --tar FILE",
                "Copies the catalogue's own files (its tables and their index files) into a new\n"
                "directory DEST, or into one new tar archive FILE whose files lie in one folder\n"
                "named after it (books.tar: books/), or to standard output when FILE is -. It works\n"
                "under the lock, refuses a table file that is a symbolic link, reads the copy back\n"
                "to check it, and makes it as DEST.part or FILE.part, renamed when it is whole: a\n"
                "backup that fails or is interrupted leaves nothing under its name. The copies are\n"
                "no more readable than the tables. Restore by copying the files back while no\n"
                "program runs.\n"}},
};

void usage(FILE* to) {
    std::fprintf(to, "usage: tkr-tool [-C DIR] COMMAND [ARGUMENTS]\n"
                     "       tkr-tool --help | --version | help COMMAND | COMMAND --help\n\ncommands:\n");
    for (const auto& [name, command] : COMMANDS) std::fprintf(to, "  %s\n", command.synopsis);
    std::fprintf(to, "\n  -C DIR   the data directory (default: the current directory)\n"
                     "exit codes: 0 done, 1 failed or found problems, 2 bad usage\n");
}

int command_help(const std::string& name) {
    const Command& c = COMMANDS.at(name);
    std::printf("usage: tkr-tool [-C DIR] %s\n\n%s", c.synopsis, c.help);
    return EXIT_OK;
}

int bad_usage(const std::string& why) {
    std::fprintf(stderr, "tkr-tool: %s\n", why.c_str());
    usage(stderr);
    return EXIT_USAGE;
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
            if (!words.empty() && COMMANDS.count(words[0])) return command_help(words[0]);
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
    const std::string command = words[0];
    std::vector<std::string> args(words.begin() + 1, words.end());
    if (command == "help") {
        if (args.size() != 1 || !COMMANDS.count(args[0])) return bad_usage("help needs one command's name");
        return command_help(args[0]);
    }
    if (!COMMANDS.count(command)) return bad_usage("no command \"" + command + "\"");
    if (command == "find") return tool::run_find(dir, args);

    // The options of the commands, wherever they stand among the operands.
    std::string output, table;
    bool catalogue = false, dry_run = false, tar = false, bom = false, unprotected = false, print = false;
    std::vector<std::string> operands;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--table") {
            if (i + 1 == args.size()) return bad_usage(a + " needs a value");
            (a == "-o" ? output : table) = args[++i];
        } else if (a == "--catalogue") {
            catalogue = true;
        } else if (a == "--dry-run") {
            dry_run = true;
        } else if (a == "--tar") {
            tar = true;
        } else if (a == "--bom") {
            bom = true;
        } else if (a == "--unprotected") {
            unprotected = true;
        } else if (a == "--print") {
            print = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return bad_usage(command + ": no option " + a);
        } else {
            operands.push_back(a);
        }
    }
    auto takes = [&](bool ok, const char* what) { return ok ? EXIT_OK : bad_usage(command + ": " + what); };
    const bool csv_options = bom || unprotected;
    if (command == "init" || command == "demo" || command == "check") {
        if (int bad = takes(operands.empty() && output.empty() && table.empty() && !catalogue && !dry_run && !tar &&
                                !csv_options && !print,
                            "takes no arguments"))
            return bad;
        if (command == "init") return tool::run_init(dir);
        if (command == "demo") return tool::run_demo(dir);
        return tool::run_check(dir);
    }
    if (command == "export") {
        if (int bad = takes(operands.empty() && !(catalogue && !table.empty()) && !dry_run && !tar && !print,
                            "takes --table NAME or --catalogue, --bom, --unprotected and -o FILE"))
            return bad;
        tool::ExportOptions options;
        options.table = table;
        options.output = output;
        options.bom = bom;
        options.unprotected = unprotected;
        return tool::run_export(dir, options);
    }
    if (command == "import") {
        if (int bad = takes(operands.size() == 1 && output.empty() && table.empty() && !catalogue && !tar &&
                                !csv_options && !print,
                            "takes one CSV file (- for standard input), and --dry-run"))
            return bad;
        return tool::run_import(dir, operands[0], dry_run);
    }
    if (command == "report") {
        if (int bad = takes(operands.size() == 1 && tool::report_names().count(operands[0]) && table.empty() &&
                                !catalogue && !dry_run && !tar && !csv_options && !(print && !output.empty()),
                            "takes one of title, investment, category, author, and -o FILE or --print"))
            return bad;
        return tool::run_report(dir, operands[0], output, print);
    }
    if (int bad = takes(operands.size() == 1 && output.empty() && table.empty() && !catalogue && !dry_run &&
                            !csv_options && !print && (tar || operands[0] != tool::STANDARD_STREAM),
                        "takes one new directory, or --tar and one new archive (- for standard output)"))
        return bad;
    return tool::run_backup(dir, operands[0], tar);
}

}  // namespace

int main(int argc, char** argv) {
    const int code = run(argc, argv);
    // A command that caught an interrupt has removed what it made: the
    // program ends by the signal, as it would have without the catch.
    tool::end_if_interrupted();
    return code;
}
