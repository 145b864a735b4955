#include "support/pxlib_reader.h"

extern "C" {
#include <paradox.h>
}
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "support/formatted.h"

namespace tk_test {

namespace {

int g_out_fd = -1;

void put_bytes(std::string& s, const std::string& v) {
    const uint32_t n = uint32_t(v.size());
    s.append(reinterpret_cast<const char*>(&n), 4);
    s += v;
}

bool get_bytes(const std::string& s, size_t& pos, std::string* v) {
    if (pos + 4 > s.size()) return false;
    uint32_t n;
    std::memcpy(&n, s.data() + pos, 4);
    pos += 4;
    if (pos + n > s.size()) return false;
    v->assign(s, pos, n);
    pos += n;
    return true;
}

void on_pxlib_error(pxdoc_t*, int level, const char* msg, void*) {
    dprintf(g_out_fd, "pxlib error (level %d): %s\n", level, msg);
}

std::string type_name(const pxfield_t& f) {
    switch (f.px_ftype) {
        case pxfAlpha: return formatted("A%d", f.px_flen);
        case pxfShort: return "S";
        case pxfCurrency: return "$";
        case pxfNumber: return "N";
        default: return formatted("?%d", int(f.px_ftype));
    }
}

// Child: reads the file and writes the result to `data_fd`.
[[noreturn]] void child(const std::string& path, int data_fd) {
    pxdoc_t* doc = PX_new2(on_pxlib_error, nullptr, nullptr, nullptr);
    if (!doc || PX_open_file(doc, path.c_str()) < 0) _exit(3);
    std::string out;
    const int nf = PX_get_num_fields(doc);
    pxfield_t* fields = PX_get_fields(doc);
    const int file_type = doc->px_head->px_filetype;
    const int version = doc->px_head->px_fileversion;
    const int code_page = doc->px_head->px_doscodepage;
    put_bytes(out, std::to_string(file_type));
    put_bytes(out, std::to_string(version));
    put_bytes(out, std::to_string(code_page));
    put_bytes(out, std::to_string(nf));
    int sum = 0;
    for (int i = 0; i < nf; ++i) {
        put_bytes(out, fields[i].px_fname ? fields[i].px_fname : "");
        put_bytes(out, type_name(fields[i]));
        sum += fields[i].px_flen;
    }
    const int rs = PX_get_recordsize(doc);
    const int extra = (rs - sum) / 2;
    if (file_type == pxfFileTypPrimIndex && PX_read_primary_index(doc) < 0) _exit(4);
    const int n = PX_get_num_records(doc);
    put_bytes(out, std::to_string(n));
    std::string rec(size_t(rs), '\0');
    for (int r = 0; r < n; ++r) {
        if (!PX_get_record(doc, r, rec.data())) _exit(5);
        int off = 0;
        for (int i = 0; i < nf + extra; ++i) {
            std::string val;
            char* data = rec.data() + off;
            const int len = i < nf ? fields[i].px_flen : 2;
            const int type = i < nf ? fields[i].px_ftype : pxfShort;
            if (type == pxfAlpha) {
                char* s = nullptr;
                if (PX_get_data_alpha(doc, data, len, &s) > 0 && s) {
                    val = s;
                    doc->free(doc, s);
                }
            } else if (type == pxfShort) {
                short int x = 0;
                if (PX_get_data_short(doc, data, len, &x) > 0) val = std::to_string(x);
            } else {
                double d = 0;
                if (PX_get_data_double(doc, data, len, &d) > 0) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "%.15g", d);
                    val = buf;
                }
            }
            put_bytes(out, val);
            off += len;
        }
    }
    PX_close(doc);
    PX_delete(doc);
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t w = ::write(data_fd, out.data() + done, out.size() - done);
        if (w <= 0) _exit(6);
        done += size_t(w);
    }
    _exit(0);
}

}  // namespace

PxlibTable read_with_pxlib(const std::string& path, int timeout_seconds) {
    PxlibTable t;
    int data[2], text[2];
    if (::pipe(data) != 0 || ::pipe(text) != 0) {
        t.error = "pipe failed";
        return t;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(data[0]);
        ::close(text[0]);
        ::dup2(text[1], 1);
        ::dup2(text[1], 2);
        g_out_fd = text[1];
        child(path, data[1]);
    }
    ::close(data[1]);
    ::close(text[1]);
    std::string bytes, printed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    bool timed_out = false;
    pollfd fds[2] = {{data[0], POLLIN, 0}, {text[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        if (::poll(fds, 2, int(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[65536];
            const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            if (r <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? bytes : printed).append(buf, size_t(r));
            }
        }
    }
    if (timed_out) ::kill(pid, SIGKILL);
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (timed_out) {
        t.error = "pxlib timed out";
        return t;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        t.error = "pxlib child failed with status " + std::to_string(status) + ": " + printed;
        return t;
    }
    if (!printed.empty()) {
        t.error = "pxlib printed: " + printed;
        return t;
    }
    size_t pos = 0;
    std::string s;
    auto next_int = [&](int* v) {
        if (!get_bytes(bytes, pos, &s)) return false;
        *v = std::atoi(s.c_str());
        return true;
    };
    int nf = 0, n = 0;
    if (!next_int(&t.file_type) || !next_int(&t.version) || !next_int(&t.code_page) || !next_int(&nf)) {
        t.error = "short result";
        return t;
    }
    for (int i = 0; i < nf; ++i) {
        std::string name, type;
        if (!get_bytes(bytes, pos, &name) || !get_bytes(bytes, pos, &type)) return t.error = "short result", t;
        t.names.push_back(name);
        t.types.push_back(type);
    }
    if (!next_int(&n)) return t.error = "short result", t;
    const bool index = t.file_type == pxfFileTypPrimIndex || t.file_type == pxfFileTypSecIndex;
    const size_t cols = size_t(nf) + (index ? 3 : 0);
    for (int r = 0; r < n; ++r) {
        std::vector<std::string> row(cols);
        for (auto& c : row)
            if (!get_bytes(bytes, pos, &c)) return t.error = "short result", t;
        t.rows.push_back(std::move(row));
    }
    t.ok = true;
    return t;
}

}  // namespace tk_test
