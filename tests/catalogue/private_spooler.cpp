/*
 * Runs a cupsd of the test's own in a temporary directory and reads back what was printed through
 * it. The constructor lays out the directories, writes the configuration, forks the server and
 * waits until its socket answers; it reports trouble through why_, which started() turns into a
 * test result. Queues made by add_pdf_queue() send their jobs to a small backend that keeps each
 * one as a PDF with its title, and jobs() waits for those files. The pdf functions then take page
 * count, paper size and text from a kept PDF with command line tools. The server lives until
 * stop() or the destructor.
 */
#include "private_spooler.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "text/cp437.h"

namespace spooler_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* CUPSD = "/usr/sbin/cupsd";
// The system's own filters and helper programs are linked from here into the private ServerBin;
// its backends are not.
constexpr const char* SYSTEM_SERVER_BIN = "/usr/lib/cups";

// Keeps each job: the document as the filters made it, and its title; the
// document gets its name last, when it is whole.
constexpr const char* KEEP_BACKEND = R"sh(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct keep "Unknown" "Keep each job"'; exit 0; fi
dir=${DEVICE_URI#keep:}
if [ $# -ge 6 ]; then cat "$6"; else cat; fi > "$dir/$1.part" || exit 1
printf '%s\n' "$3" > "$dir/$1.title"
mv "$dir/$1.part" "$dir/$1.pdf"
)sh";

// A printer that takes PDF, of A4 and Letter paper, with the margins the
// spooler's filters assume when a printer says nothing: the text filter
// makes the PDF of a text job for it.
constexpr const char* PDF_PRINTER = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KEEP.PPD"
*Manufacturer: "Test"
*Product: "(Keep PDF)"
*ModelName: "Keep PDF"
*ShortNickName: "Keep PDF"
*NickName: "Keep PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 36 577 806"
*ImageableArea Letter/US Letter: "18 36 594 756"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"
)ppd";

// The unnamed stream is destroyed at the end of its statement, so the file is written and closed
// before its permissions change.
void write_text(const std::string& path, const std::string& text, fs::perms perms) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

// Inside single quotes the shell takes everything literally except the quote itself, which has to
// close the string, stand escaped and open it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The user and groups cupsd runs as, and runs its filters and backends as:
// as root, the spooler's own user; else the one running the test.
struct Identity {
    // These go into the User, Group and SystemGroup lines of cups-files.conf.
    std::string user, group, system_group;
};
Identity identity() {
    if (geteuid() == 0) return {"lp", "lp", "root"};
    // An account without a passwd or group entry, as happens in containers, is given by its number
    // instead.
    const passwd* pw = getpwuid(geteuid());
    const group* gr = getgrgid(getegid());
    const std::string g = gr ? gr->gr_name : std::to_string(getegid());
    return {pw ? pw->pw_name : std::to_string(geteuid()), g, g};
}

// A successful connect proves that the server is listening; the socket file alone would not.
// Nothing is sent, and the connection is closed at once.
bool answers(const std::string& socket_path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of the array, so the path stays
    // null-terminated.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Glyph numbers to the characters they show, from the (3, 1) character map
// (format 4) of a TrueType font file.
std::map<unsigned, char32_t> glyph_characters(const std::string& font) {
    std::map<unsigned, char32_t> characters;
    // TrueType numbers are big-endian. A read past the end gives 0, so an empty font has no tables
    // and yields an empty map.
    auto u16 = [&](std::size_t at) {
        return at + 2 <= font.size() ? static_cast<unsigned>(static_cast<unsigned char>(font[at]) << 8 |
                                                             static_cast<unsigned char>(font[at + 1]))
                                     : 0u;
    };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    std::size_t cmap = 0;
    // The table directory starts at byte 12 with 16 bytes per table: the tag first, the table's
    // offset in the file 8 bytes in.
    for (unsigned i = 0, tables = u16(4); i < tables; ++i)
        if (font.compare(12 + 16 * i, 4, "cmap") == 0) cmap = u32(12 + 16 * i + 8);
    if (!cmap) return characters;
    // Each 8-byte entry holds platform, encoding and an offset that counts from the start of the
    // cmap table, not of the file.
    for (unsigned i = 0, maps = u16(cmap + 2); i < maps; ++i) {
        const std::size_t entry = cmap + 4 + 8 * i;
        if (u16(entry) != 3 || u16(entry + 2) != 1) continue;
        const std::size_t map = cmap + u32(entry + 4);
        if (u16(map) != 4) continue;
        // The file stores twice the number of segments.
        const unsigned segments = u16(map + 6) / 2;
        // Four parallel arrays with 2 bytes per segment, and 2 bytes of padding after the first.
        // With 3 segments they begin at 14, 22, 28 and 34 from the start of the map.
        const std::size_t ends = map + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                          offsets = deltas + 2 * segments;
        for (unsigned s = 0; s < segments; ++s) {
            const unsigned start = u16(starts + 2 * s), end = u16(ends + 2 * s), delta = u16(deltas + 2 * s),
                           offset = u16(offsets + 2 * s);
            // The closing segment of the format holds only 0xFFFF, which is no character, so the
            // loop leaves it out.
            for (unsigned c = start; c <= end && c != 0xFFFF; ++c) {
                // A nonzero offset counts from its own place in the offsets array to the segment's
                // glyph list. With offset 0 the glyph comes from the character and the delta
                // alone: character 65 with delta 65507 gives 65572, which modulo 65536 is glyph
                // 36.
                unsigned glyph = offset ? u16(offsets + 2 * s + offset + 2 * (c - start)) : c;
                // A 0 in the glyph list means that the character has no glyph, so the delta must
                // not be added to it.
                if (offset && glyph == 0) continue;
                glyph = (glyph + delta) & 0xFFFF;
                // emplace does not replace an existing entry, and segments are sorted by
                // character, so the first one met stays.
                characters.emplace(glyph, static_cast<char32_t>(c));  // the lowest character of a glyph
            }
        }
    }
    return characters;
}

}  // namespace

// Gives the exit status and the output with the error messages mixed in. The status is -1 if the
// command could not be started or was ended by a signal. The redirection is appended to the text,
// so in a list of commands it covers only the last one.
std::pair<int, std::string> shell(const std::string& command) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

PrivateSpooler::PrivateSpooler() {
    const std::string d = dir_.path();
    socket_ = dir_.file("cups.sock");
    // The filters and the backend run as the spooler's user, who must reach
    // the spool and write the jobs.
    fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
    // bin/backend is a real directory, unlike the links made below, so the keep script is the only
    // backend this server can find.
    for (const char* sub : {"conf", "spool", "cache", "state", "log", "bin", "bin/backend", "home"})
        fs::create_directories(dir_.file(sub));
    fs::create_directories(dir_.file("spool/tmp"));
    // Open to all with the sticky bit, as /tmp is: the server's user can create files there
    // whoever runs the test.
    fs::permissions(dir_.file("spool/tmp"), fs::perms::all | fs::perms::sticky_bit);
    fs::create_directories(dir_.file("jobs"));
    fs::permissions(dir_.file("jobs"), fs::perms::all);
    for (const char* sub : {"filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"})
        fs::create_symlink(std::string(SYSTEM_SERVER_BIN) + "/" + sub, dir_.file("bin/") + sub);
    // Read and execute for others matter for the backend: cupsd runs a backend without them as
    // root instead of as the configured user.
    const fs::perms program = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
    write_text(dir_.file("bin/backend/keep"), KEEP_BACKEND, program);
    write_text(dir_.file("keep.ppd"), PDF_PRINTER,
               fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    const Identity who = identity();
    // The only Listen line is the socket, so no network port is opened. The open policy lets
    // lpadmin create queues without a password.
    std::ofstream(dir_.file("conf/cupsd.conf"))
        << "Listen " << socket_ << "\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n";
    // Everything the server writes stays under the temporary directory; only the data files and
    // the document root are the system's. Both configuration files are closed at the end of their
    // statements, before the fork.
    std::ofstream(dir_.file("conf/cups-files.conf"))
        << "ServerRoot " << d << "/conf\nServerBin " << d << "/bin\nDataDir /usr/share/cups\n"
        << "DocumentRoot /usr/share/cups/doc-root\nRequestRoot " << d << "/spool\nTempDir " << d
        << "/spool/tmp\nCacheDir " << d << "/cache\nStateDir " << d << "/state\nAccessLog " << d
        << "/log/access_log\nErrorLog " << d << "/log/error_log\nPageLog " << d << "/log/page_log\n"
        << "Printcap " << d << "/state/printcap\nUser " << who.user << "\nGroup " << who.group << "\nSystemGroup "
        << who.system_group << "\n";

    // cupsd gets -f and stays in the foreground, so pid_ is the server itself and not a parent
    // that has already gone. The waitpid and kill calls rely on that.
    pid_ = ::fork();
    // The child starts a session of its own, so a Ctrl-C in the test's terminal does not reach the
    // server directly.
    if (pid_ == 0) {
        ::setsid();
        const std::string out = dir_.file("log/cupsd.out");
        // Output and errors go to the same file, which the parent quotes in why_ if the server
        // ends early.
        if (std::FILE* f = std::freopen(out.c_str(), "w", stdout)) ::dup2(::fileno(f), STDERR_FILENO);
        ::execl(CUPSD, "cupsd", "-f", "-c", dir_.file("conf/cupsd.conf").c_str(), "-s",
                dir_.file("conf/cups-files.conf").c_str(), static_cast<char*>(nullptr));
        // Reached only when execl failed. stderr is unbuffered, so the message is out before
        // _exit, which skips the exit handlers and stream buffers inherited from the test.
        std::fprintf(stderr, "%s: %s\n", CUPSD, std::strerror(errno));
        ::_exit(127);
    }
    if (pid_ < 0) {
        why_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!answers(socket_)) {
        int status = 0;
        // WNOHANG only looks whether the child has ended. If so, this call has also reaped it, and
        // pid_ is reset because the number may now go to another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_ = "cupsd ended at its start: " + tk_test::read_file(dir_.file("log/cupsd.out"));
            return;
        }
        if (std::chrono::steady_clock::now() > until) {
            // pid_ keeps its value here, since the server may still be running and stop() has to
            // end it. started() fails all the same because why_ is set.
            why_ = "cupsd did not answer on " + socket_ + " within 20 s";
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// The destructor body runs before the members are destroyed, so the server has ended before dir_
// goes.
PrivateSpooler::~PrivateSpooler() { stop(); }

void PrivateSpooler::stop() {
    // Makes a second call harmless, and keeps -1 away from kill, where it would mean every process
    // the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waits without a time limit until the server has ended, so no zombie is left and its files
    // are no longer in use.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

::testing::AssertionResult PrivateSpooler::started() const {
    if (why_.empty() && pid_ > 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the test's own cupsd did not start: " << why_ << "\n" << error_log_tail();
}

std::string PrivateSpooler::error_log_tail() const {
    const std::string log = tk_test::read_file(dir_.file("log/error_log"));
    // Only the last 4000 bytes, which can begin in the middle of a line.
    return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
}

std::vector<std::pair<std::string, std::string>> PrivateSpooler::environment() const {
    // CUPS clients take a server name that begins with a slash as a socket path. The separate HOME
    // keeps the user's own printer options and default queue out of the test.
    return {{"CUPS_SERVER", socket_}, {"HOME", dir_.file("home")}};
}

::testing::AssertionResult PrivateSpooler::run(const std::string& command) const {
    std::string prefix;
    // The assignments stand before the command, so the shell applies them to its first program
    // only; a pipeline's later programs would not see them.
    for (const auto& [name, value] : environment()) prefix += name + "=" + shell_quoted(value) + " ";
    const auto [status, out] = shell(prefix + command);
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << command << ": exit status " << status << ": " << out << "\n"
                                         << error_log_tail();
}

::testing::AssertionResult PrivateSpooler::add_pdf_queue(const std::string& name, const std::string& page_size) const {
    // -E after -p enables the queue and lets it accept jobs. The scheme keep: selects the backend
    // of that name, which strips it and uses the rest as its directory. The name goes into the
    // command unquoted, so it must be a plain word.
    if (auto made = run("lpadmin -p " + name + " -E -v keep:" + dir_.file("jobs") + " -P " + dir_.file("keep.ppd"));
        !made)
        return made;
    // This needs the queue and its PPD in place, and a size the PPD lists: A4 or Letter.
    return run("lpadmin -p " + name + " -o PageSize=" + page_size);
}

// Waits up to 60 seconds for at least count jobs. After that it returns what is there, so the
// result can be shorter and the caller has to check its size.
std::vector<PrivateSpooler::Job> PrivateSpooler::jobs(std::size_t count) const {
    std::vector<Job> kept;
    const auto until = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        // Each round lists the whole directory again, so the jobs of the round before must go or
        // they would appear twice.
        kept.clear();
        for (const auto& entry : fs::directory_iterator(dir_.file("jobs"))) {
            // Skips the titles and the documents still being written. The backend renames a
            // document after writing its title, so a .pdf here has its title beside it.
            if (entry.path().extension() != ".pdf") continue;
            Job job;
            job.id = std::atoi(entry.path().stem().c_str());
            job.pdf = entry.path().string();
            job.title = tk_test::read_file(dir_.file("jobs/" + entry.path().stem().string() + ".title"));
            // The backend's printf ends the title with one newline, which is not part of it.
            if (!job.title.empty() && job.title.back() == '\n') job.title.pop_back();
            kept.push_back(job);
        }
        if (kept.size() >= count || std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(50ms);
    }
    // A directory is listed in no fixed order. Comparing numbers puts job 10 after job 9, where
    // file names would put it first.
    std::sort(kept.begin(), kept.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
    return kept;
}

int pdf_page_count(const std::string& pdf) {
    const std::string info = shell("pdfinfo " + shell_quoted(pdf)).second;
    const std::size_t at = info.find("Pages:");
    // 6 is the length of "Pages:", and atoi skips the blanks that follow. Without that line the
    // result is -1, which makes pdf_pages() return no pages.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string pdf_page_size(const std::string& pdf) {
    const std::string info = shell("pdfinfo " + shell_quoted(pdf)).second;
    const std::size_t at = info.find("Page size:");
    if (at == std::string::npos) return "";
    // 10 is the length of "Page size:". From "Page size:   595 x 842 pts (A4)" this leaves "595 x
    // 842".
    const std::size_t from = info.find_first_not_of(' ', at + 10);
    const std::size_t pts = info.find(" pts", from);
    return info.substr(from, pts - from);
}

std::vector<std::string> pdf_pages(const std::string& pdf) {
    // The text of these PDFs is read as glyph numbers, which this map turns back into characters.
    // It is built once, on the first call, from the font that fontconfig picks for the monospace
    // pattern.
    static const std::map<unsigned, char32_t> characters =
        glyph_characters(tk_test::read_file(shell("fc-match -f '%{file}' 'monospace:spacing=mono'").second));
    std::vector<std::string> pages;
    for (int page = 1, count = pdf_page_count(pdf); page <= count; ++page) {
        const std::string n = std::to_string(page);
        // One page per call keeps the pages apart, and -layout keeps the columns in place with
        // blanks.
        const std::string laid_out =
            shell("pdftotext -layout -f " + n + " -l " + n + " " + shell_quoted(pdf) + " -").second;
        std::string text;
        for (std::size_t at = 0; at < laid_out.size();) {
            const long read = text::next_utf8(laid_out, &at);
            // After a failed read the loop itself steps one byte on, so a bad byte cannot hold it
            // in place.
            if (read < 0) ++at;
            const char32_t glyph = read < 0 ? U'?' : static_cast<char32_t>(read);
            // pdftotext ends each page with a form feed, which is not part of the page's text.
            if (glyph == U'\f') continue;
            // Line ends and blanks come from the layout and are no glyph numbers, so they are
            // copied without a lookup.
            if (glyph == U'\n' || glyph == U' ') {
                text += static_cast<char>(glyph);
                continue;
            }
            const auto found = characters.find(static_cast<unsigned>(glyph));
            // A glyph that the map lacks becomes a question mark instead of being dropped, so the
            // rest of the line keeps its columns.
            text::append_utf8(text, found == characters.end() ? U'?' : found->second);
        }
        pages.push_back(text);
    }
    return pages;
}

}  // namespace spooler_test
