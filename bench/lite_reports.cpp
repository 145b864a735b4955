#include "lite_reports.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tables/catalogue_tables.h"
#include "tables/engine.h"

namespace bench_lite {

namespace {

namespace ct = tables::catalogue_tables;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "lite_reports: %s\n", what.c_str());
    std::exit(1);
}

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) die(sql + ": " + (err ? err : ""));
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) die(std::string(sql) + ": " + sqlite3_errmsg(db));
    return s;
}

// The keys and indexes the engine's tables have.
const char* const INDEXES = "CREATE INDEX bookhdr_title ON bookhdr(title);"
                            "CREATE INDEX bookhdr_cat ON bookhdr(cat_code);"
                            "CREATE INDEX bookdet_pub ON bookdet(pub_code);"
                            "CREATE INDEX bookdet_cov ON bookdet(cov_code);"
                            "CREATE INDEX bookdet_loc ON bookdet(loc_code);"
                            "CREATE INDEX publkp_code ON publkp(lkp_code);"
                            "CREATE INDEX loclkp_code ON loclkp(lkp_code);"
                            "CREATE INDEX catlkp_code ON catlkp(lkp_code);"
                            "CREATE INDEX covlkp_code ON covlkp(lkp_code);";

// One table: its rows read through the engine, numbers stored as integers.
void copy_table(sqlite3* db, const ct::TableDef& def) {
    std::string create = std::string("CREATE TABLE ") + def.name + "(",
                insert = std::string("INSERT INTO ") + def.name + " VALUES(";
    for (int f = 0; f < def.field_count; ++f) {
        create += std::string(f ? ", " : "") + def.names[f] + (def.types[f][0] == 'A' ? " TEXT" : " INTEGER");
        insert += f ? ", ?" : "?";
    }
    if (def.key_fields > 0) {
        create += ", PRIMARY KEY(";
        for (int f = 0; f < def.key_fields; ++f) create += std::string(f ? ", " : "") + def.names[f];
        create += ")";
    }
    exec(db, create + ")");
    sqlite3_stmt* ins = prepare(db, (insert + ")").c_str());
    tables::TableHandle t = 0;
    tables::RecordHandle r = 0;
    if (tables::open_table(def.name, &t, 0, 0) != tables::OK || tables::open_record_buffer(t, &r) != tables::OK)
        die(std::string("open ") + def.name);
    for (tables::ErrorCode e = tables::first_record(t); e == tables::OK; e = tables::next_record(t)) {
        if (tables::get_record(t, r) != tables::OK) die(std::string("read ") + def.name);
        for (int f = 0; f < def.field_count; ++f) {
            if (def.types[f][0] == 'A') {
                char text[256] = "";
                if (tables::get_alpha(r, f + 1, sizeof text, text) != tables::OK) die(std::string("read ") + def.name);
                sqlite3_bind_text(ins, f + 1, text, -1, SQLITE_TRANSIENT);
            } else {
                int32_t v = 0;
                if (tables::get_long(r, f + 1, &v) != tables::OK) die(std::string("read ") + def.name);
                sqlite3_bind_int(ins, f + 1, v);
            }
        }
        if (sqlite3_step(ins) != SQLITE_DONE) die(std::string("insert into ") + def.name);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    if (tables::close_record_buffer(r) != tables::OK || tables::close_table(t) != tables::OK)
        die(std::string("close ") + def.name);
}

// Each row of the statement written as a line, its columns between bars.
long write_rows(sqlite3_stmt* s, std::FILE* out) {
    long n = 0;
    const int columns = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            const unsigned char* v = sqlite3_column_text(s, i);
            std::fprintf(out, "%s|", v ? reinterpret_cast<const char*>(v) : "");
        }
        std::fputc('\n', out);
        ++n;
    }
    sqlite3_reset(s);
    return n;
}

}  // namespace

void copy_catalogue(const std::string& path) {
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) die("sqlite3_open " + path);
    exec(db, "PRAGMA synchronous=OFF; BEGIN");
    for (const ct::TableDef* def :
         {&ct::BOOKHDR, &ct::BOOKDET, &ct::BOOKAUTH, &ct::PUBLKP, &ct::LOCLKP, &ct::CATLKP, &ct::COVLKP})
        copy_table(db, *def);
    exec(db, INDEXES);
    exec(db, "COMMIT; ANALYZE");
    sqlite3_close(db);
}

struct Reports::Db {
    sqlite3* db = nullptr;
    sqlite3_stmt *by_title = nullptr, *authors_of = nullptr, *editions_of = nullptr;
    sqlite3_stmt *by_category = nullptr, *by_location = nullptr, *category_list = nullptr, *author_list = nullptr;
};

Reports::Reports(const std::string& path) : db_(new Db) {
    if (sqlite3_open(path.c_str(), &db_->db) != SQLITE_OK) die("sqlite3_open " + path);
    const long kib = static_cast<long>(std::filesystem::file_size(path) / 1024) * 2 + 16384;
    exec(db_->db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA cache_size=-" + std::to_string(kib));
    sqlite3* db = db_->db;
    db_->by_title = prepare(db, "SELECT book_code, title, isbn, comment FROM bookhdr ORDER BY title, book_code");
    db_->authors_of =
        prepare(db, "SELECT auth_frst, auth_last FROM bookauth WHERE book_code = ? ORDER BY auth_last, auth_frst");
    db_->editions_of = prepare(db, "SELECT d.edition, d.copyright, c.cov_desc, p.pub_desc FROM bookdet d"
                                   " LEFT JOIN covlkp c ON c.lkp_code = d.cov_code"
                                   " LEFT JOIN publkp p ON p.lkp_code = d.pub_code"
                                   " WHERE d.bookcode = ? ORDER BY d.edition");
    db_->by_category = prepare(db, "SELECT c.cat_desc, h.title, h.isbn, h.book_code, d.num_copys, d.cov_price"
                                   " FROM bookhdr h LEFT JOIN catlkp c ON c.lkp_code = h.cat_code"
                                   " LEFT JOIN bookdet d ON d.bookcode = h.book_code"
                                   " ORDER BY c.cat_desc, h.title, h.isbn, h.book_code, d.edition");
    db_->by_location =
        prepare(db, "SELECT l.loc_desc, h.title, h.isbn, h.book_code, d.edition, d.num_copys, d.cov_price"
                    " FROM bookdet d JOIN bookhdr h ON h.book_code = d.bookcode"
                    " LEFT JOIN loclkp l ON l.lkp_code = d.loc_code"
                    " ORDER BY l.loc_desc, h.title, h.isbn, h.book_code, d.edition");
    db_->category_list = prepare(db, "SELECT c.cat_desc, h.title, h.isbn FROM bookhdr h"
                                     " LEFT JOIN catlkp c ON c.lkp_code = h.cat_code"
                                     " ORDER BY c.cat_desc, h.title, h.isbn, h.book_code");
    db_->author_list = prepare(db, "SELECT a.auth_last, a.auth_frst, h.title, h.isbn FROM bookauth a"
                                   " LEFT JOIN bookhdr h ON h.book_code = a.book_code"
                                   " ORDER BY a.auth_last, a.auth_frst, h.title, h.isbn, a.book_code");
}

Reports::~Reports() {
    for (sqlite3_stmt* s : {db_->by_title, db_->authors_of, db_->editions_of, db_->by_category, db_->by_location,
                            db_->category_list, db_->author_list})
        sqlite3_finalize(s);
    sqlite3_close(db_->db);
    delete db_;
}

double Reports::time(const std::string& key, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) die("cannot write " + path);
    const auto t0 = std::chrono::steady_clock::now();
    if (key == "1") {
        // Each book by title with its authors and editions, as the report
        // reads them: a query a book for each.
        sqlite3_stmt* s = db_->by_title;
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::fprintf(out, "%s|%s|%s|\n", sqlite3_column_text(s, 1), sqlite3_column_text(s, 2),
                         sqlite3_column_text(s, 3));
            for (sqlite3_stmt* of : {db_->authors_of, db_->editions_of}) {
                sqlite3_bind_int(of, 1, sqlite3_column_int(s, 0));
                write_rows(of, out);
            }
        }
        sqlite3_reset(s);
    } else if (key == "2") {
        write_rows(db_->by_category, out);
        write_rows(db_->by_location, out);
    } else if (key == "3") {
        write_rows(db_->category_list, out);
    } else {
        write_rows(db_->author_list, out);
    }
    std::fclose(out);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace bench_lite
