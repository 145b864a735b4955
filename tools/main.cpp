// tkr-tool: the catalogue's command-line companion. Works on the data
// directory of TKR and install (-C DIR, else the current directory) under
// the same lock, so that it never works beside a running program.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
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
    {"export", {"export [--table NAME | --catalogue] [-o FILE]",
                "Writes CSV (RFC 4180, UTF-8, a header line) to FILE or standard output.\n"
                "  --table NAME  any Paradox table of the directory, field by field\n"
                "  --catalogue   one row per edition (a book without editions: one row), with the\n"
                "                book's fields, its authors (\"Last, First; Last, First\") and the\n"
                "                lookup descriptions; the default\n"}},
    {"import", {"import [--dry-run] FILE.csv",
                "Reads the --catalogue form of export back in, as the screens would store it: the\n"
                "title and name rules, lookup descriptions found or added with codes from the\n"
                "settings' counters, new book codes likewise. A book with the same title and ISBN\n"
                "gains the editions and authors it lacks. Every row is checked first; one bad row\n"
                "(named by its line) and nothing is stored. All of it is one change.\n"
                "  --dry-run     checks and counts, stores nothing\n"}},
    {"report", {"report title|investment|category|author [-o FILE]",
                "Prints a report of the Reports Menu, Books by Title (Long), Library Investment,\n"
                "Books by Category or Books by Author, to FILE or standard output, byte for byte as\n"
                "TKR prints it to a file: lines ended by a line feed and a carriage return, in\n"
                "UTF-8, or in code page 437 when TOMEKEEPER_PRINTER_CHARSET=CP437.\n"}},
    {"check", {"check",
               "Reads every table and reports, changing nothing: damaged files, editions and\n"
               "authors without their book, codes no lookup entry has, lookup codes given twice,\n"
               "counters below a code in use, ISBNs with a wrong check digit. One finding a line on\n"
               "standard output; exit code 1 when it found something. A log a crash left is read\n"
               "through as the next start of TKR or install will apply it, and left in place; a log\n"
               "that no longer belongs to the tables is a finding. No lock file is made.\n"}},
    {"backup", {"backup DEST | backup --tar FILE",
                "Copies the catalogue's tables and index files into the directory DEST (made when\n"
                "missing; it must not hold them already), or into one tar archive FILE, under the\n"
                "lock, and reads the copy back to check it. Restore by copying the files back while\n"
                "no program runs.\n"}},
};

void usage(FILE* to) {
    std::fprintf(to, "usage: tkr-tool [-C DIR] COMMAND [ARGUMENTS]\n"
                     "       tkr-tool --help | --version | help COMMAND\n\ncommands:\n");
    for (const auto& [name, command] : COMMANDS) std::fprintf(to, "  %s\n", command.synopsis);
    std::fprintf(to, "\n  -C DIR   the data directory (default: the current directory)\n"
                     "exit codes: 0 done, 1 failed or found problems, 2 bad usage\n");
}

int bad_usage(const std::string& why) {
    std::fprintf(stderr, "tkr-tool: %s\n", why.c_str());
    usage(stderr);
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = ".";
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-C") {
            if (++i == argc) return bad_usage("-C needs a directory");
            dir = argv[i];
        } else if (a == "--help" || a == "-h") {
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
        const Command& c = COMMANDS.at(args[0]);
        std::printf("usage: tkr-tool [-C DIR] %s\n\n%s", c.synopsis, c.help);
        return EXIT_OK;
    }
    if (!COMMANDS.count(command)) return bad_usage("no command \"" + command + "\"");

    // The options of the commands, wherever they stand among the operands.
    std::string output, table;
    bool catalogue = false, dry_run = false, tar = false;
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
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return bad_usage(command + ": no option " + a);
        } else {
            operands.push_back(a);
        }
    }
    auto takes = [&](bool ok, const char* what) { return ok ? EXIT_OK : bad_usage(command + ": " + what); };
    if (command == "init" || command == "demo" || command == "check") {
        if (int bad = takes(operands.empty() && output.empty() && table.empty() && !catalogue && !dry_run && !tar,
                            "takes no arguments"))
            return bad;
        if (command == "init") return tool::run_init(dir);
        if (command == "demo") return tool::run_demo(dir);
        return tool::run_check(dir);
    }
    if (command == "export") {
        if (int bad = takes(operands.empty() && !(catalogue && !table.empty()) && !dry_run && !tar,
                            "takes --table NAME or --catalogue, and -o FILE"))
            return bad;
        return tool::run_export(dir, table, output);
    }
    if (command == "import") {
        if (int bad = takes(operands.size() == 1 && output.empty() && table.empty() && !catalogue && !tar,
                            "takes one CSV file, and --dry-run"))
            return bad;
        return tool::run_import(dir, operands[0], dry_run);
    }
    if (command == "report") {
        if (int bad = takes(operands.size() == 1 && tool::report_names().count(operands[0]) && table.empty() &&
                                !catalogue && !dry_run && !tar,
                            "takes one of title, investment, category, author, and -o FILE"))
            return bad;
        return tool::run_report(dir, operands[0], output);
    }
    if (int bad = takes(operands.size() == 1 && output.empty() && table.empty() && !catalogue && !dry_run,
                        "takes one destination, and --tar"))
        return bad;
    return tool::run_backup(dir, operands[0], tar);
}
