// Reading a table of the set from its files: the .DB with its .PX (each
// file opened by TableFile::load, table_load.cpp), and of each secondary
// index the .Xnn's header and first block, checked against the table, its
// rest read when the index is first needed (Secondary::x).
#include <algorithm>
#include <cerrno>
#include <new>

#include "tables/block_cache.h"
#include "tables/file_system.h"
#include "tables/table_set.h"

namespace tables {

namespace {

// Whether a secondary index read from disk is in step with its table as far
// as a cheap look tells: one row for each of the table's, and not older than
// the table where both carry the time they were last changed (other Paradox
// software stamps a table it changes; this engine stamps a file only when
// it makes it). The rows themselves are compared by first_mismatch.
bool index_in_step(const TableData& t, const px::Header& index) {
    const uint32_t table_time = t.main.header().update_time, index_time = index.update_time;
    return index.num_records == t.main.size() && !(table_time && index_time && index_time < table_time);
}

}  // namespace

bool secondary_fits(const TableData& t, int field, const px::Header& x) {
    const size_t pk = t.main.header().key_fields;
    const auto& xf = x.fields;
    const bool keyed = x.key_fields > 0 && x.file_type != px::kUnkeyedData;
    bool ok = t.main.keyed() && keyed && xf.size() == pk + 2 && x.key_fields == pk + 1 &&
              same_field(xf[0], t.fields()[size_t(field - 1)]) && xf.back().type == px::kShort;
    for (size_t i = 0; ok && i < pk; ++i) ok = same_field(xf[i + 1], t.fields()[i]);
    return ok && index_in_step(t, x);
}

TableFile& Secondary::x() const {
    if (reader_) {
        const std::function<ErrorCode(TableFile*)> reader = std::move(reader_);
        reader_ = nullptr;
        TableFile read;
        if (const ErrorCode rc = reader(&read); rc == OK) {
            file_ = std::move(read);
        } else {
            failure_ = rc;
            failure_detail_ = current_error_detail();
        }
    }
    if (failure_ != OK) note_block_fault(detailed_error(failure_, failure_detail_));
    return file_;
}

void Secondary::read_later(std::function<ErrorCode(TableFile*)> reader, TableFile meanwhile) {
    reader_ = std::move(reader);
    file_ = std::move(meanwhile);
}

namespace {

// Opens a table file, never one larger than its header allows: a Paradox
// file holds its header and at most the blocks the header counts (65,535
// of at most 32 KiB). A larger one is refused before it is read.
ErrorCode open_table_file(const std::string& path, bool index, std::unique_ptr<File>* f, uint64_t* size) {
    if (SysError e = file_system().open(path, Access::Read, f))
        return e == ENOENT ? ERR_FILE_NOT_FOUND : file_error(path, e);
    if (SysError e = (*f)->size(size)) return file_error(path, e);
    uint8_t head[0x0E] = {};
    if (*size >= sizeof head) {
        if (SysError e = read_exactly(**f, 0, head, sizeof head)) return file_error(path, e);
        const uint64_t allowed = px::get_u16(head + 2) + uint64_t(px::get_u16(head + 0x0C)) * head[5] * 1024;
        if (*size > allowed)
            return detailed_error(index ? ERR_INDEX_CORRUPT : ERR_TABLE_CORRUPT,
                                  base_name(path) + ": " + std::to_string(*size) +
                                      " bytes, more than its header allows (" + std::to_string(allowed) + ")");
    }
    return OK;
}

// The first bytes of a file (its header), for the reason it is refused.
std::vector<uint8_t> head_of(BlockSource& source, uint64_t size) {
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(size, 1 << 16)));
    size_t got = 0;
    if (source.read(0, head.data(), head.size(), &got) != OK) got = 0;
    head.resize(got);
    return head;
}

// Opens a data file and reads its index whole (the .PX of a table, the .Ynn
// of an .Xnn); `need_index`: the index must be there, else only when the
// data is keyed; `rows_only`: the index is not read at all.
ErrorCode load_file_pair(const TableSet& set, const std::string& data_file, const std::string& index_file,
                         bool need_index, bool rows_only, TableFile* out) {
    const std::string data_path = set.path_of(data_file);
    std::unique_ptr<File> data;
    uint64_t size = 0;
    ErrorCode rc = open_table_file(data_path, false, &data, &size);
    if (rc != OK) return rc;
    std::vector<uint8_t> ix;
    bool have_index = false;
    if (!rows_only)
        if ((rc = set.present(index_file, &have_index))) return rc;
    const std::string index_on_disk = base_name(set.path_of(index_file));
    if (have_index) {
        std::unique_ptr<File> f;
        uint64_t index_size = 0;
        const std::string index_path = set.path_of(index_file);
        if ((rc = open_table_file(index_path, true, &f, &index_size))) return rc;
        if ((rc = read_into(*f, index_path, 0, index_size, &ix))) return rc;
    } else if (need_index) {
        return detailed_error(ERR_INDEX_MISSING, index_on_disk + ": missing");
    }
    const std::shared_ptr<BlockSource> source = file_blocks(data_path, std::move(data));
    // The table keeps the index's bytes when it loads; they stay here when not.
    rc = TableFile::load(source, size, have_index ? &ix : nullptr, out, rows_only);
    if (rc == OK) {
        out->set_index_name(index_file);
        out->set_names(base_name(data_path), index_on_disk);
    }
    if (rc == ERR_INDEX_MISSING) return detailed_error(rc, index_on_disk + ": missing");
    if (rc == ERR_INDEX_CORRUPT) return detailed_error(rc, index_on_disk + ": damaged");
    if (rc == ERR_TABLE_CORRUPT) return detailed_error(rc, base_name(data_path) + ": damaged");
    if (rc == ERR_UNSUPPORTED_TABLE || rc == ERR_UNSUPPORTED_FIELD_TYPE) {
        const std::vector<uint8_t> head = head_of(*source, size);
        const bool in_data = px::refusal_reason(head.data(), head.size()) != "";
        const std::string why =
            in_data ? px::refusal_reason(head.data(), head.size()) : px::refusal_reason(ix.data(), ix.size());
        return detailed_error(rc, base_name(in_data ? data_path : set.path_of(index_file)) + ": " + why);
    }
    return rc;
}

// What opening a table reads of a secondary index: its .Xnn's header and
// first block's rows (one after the other, checked in themselves), and of
// its .Ynn no more than its length.
ErrorCode read_index_head(const TableSet& set, const std::string& x_file, const std::string& y_file, px::Header* head,
                          std::vector<uint8_t>* first) {
    const std::string path = set.path_of(x_file);
    std::unique_ptr<File> f, y;
    uint64_t size = 0, y_size = 0;
    ErrorCode rc = open_table_file(path, true, &f, &size);
    if (rc == OK) rc = open_table_file(set.path_of(y_file), true, &y, &y_size);
    if (rc != OK) return rc;
    const std::shared_ptr<BlockSource> source = file_blocks(path, std::move(f));
    rc = TableFile::read_first_rows(*source, size, head, first);
    if (rc == ERR_TABLE_CORRUPT || rc == ERR_INDEX_CORRUPT)
        return detailed_error(ERR_INDEX_CORRUPT, base_name(path) + ": damaged");
    if (rc == ERR_UNSUPPORTED_TABLE || rc == ERR_UNSUPPORTED_FIELD_TYPE) {
        const std::vector<uint8_t> bytes = head_of(*source, size);
        return detailed_error(rc, base_name(path) + ": " + px::refusal_reason(bytes.data(), bytes.size()));
    }
    return rc;
}

// Reads a table and its secondary indexes from the files into `t`, whose
// name is set; `rows_only`: its rows and fields alone, the index files
// (which may be damaged) left unread.
ErrorCode read_table_files(const TableSet& set, TableData& t, bool rows_only) {
    const std::string& name = t.name;
    ErrorCode rc = load_file_pair(set, db_name(name), px_name(name), false, rows_only, &t.main);
    if (rc != OK) return rc;
    t.compute_offsets();
    for (const auto& f : t.fields())
        if (px::is_blob_type(f.type)) t.blobs = std::make_shared<BlobFile>(set.path_of(mb_name(name)));
    if (!t.main.keyed() || rows_only) return OK;
    // An index is there when either of its files is: both must be.
    for (int f : set.secondary_fields(name)) {
        if (size_t(f) > t.fields().size()) continue;
        bool x = false, y = false;  // (either may name two files that differ but for case)
        if ((rc = set.present(x_name(name, f), &x)) || (rc = set.present(y_name(name, f), &y))) return rc;
        const std::string x_on_disk = base_name(set.path_of(x_name(name, f)));
        if (!x) return detailed_error(ERR_INDEX_MISSING, x_on_disk + ": missing");
        if (!y) return detailed_error(ERR_INDEX_MISSING, base_name(set.path_of(y_name(name, f))) + ": missing");
        px::Header head;
        std::vector<uint8_t> first;
        if ((rc = read_index_head(set, x_name(name, f), y_name(name, f), &head, &first))) return rc;
        const bool fits = secondary_fits(t, f, head) && first_rows_fit(t, f, first, head.record_size);
        if ((rc = take_block_fault())) return rc;
        if (!fits) return detailed_error(ERR_INDEX_CORRUPT, x_on_disk + ": does not match its table");
        Secondary s;
        s.field = f;
        const TableSet* from = &set;
        s.read_later(
            [from, name, f](TableFile* out) {
                const ErrorCode read = load_file_pair(*from, x_name(name, f), y_name(name, f), true, false, out);
                return read == ERR_TABLE_CORRUPT ? ERR_INDEX_CORRUPT : read;
            },
            TableFile::unread(head));
        t.secs.push_back(std::move(s));
    }
    return OK;
}

}  // namespace

// read_table_files, with a table too large to hold in memory an error
// rather than an exception.
ErrorCode read_table(const TableSet& set, TableData& t, bool rows_only) {
    try {
        return read_table_files(set, t, rows_only);
    } catch (const std::bad_alloc&) {
        return file_error(set.path_of(db_name(t.name)), ENOMEM);
    }
}

}  // namespace tables
