#include "tables/block_cache.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>

#include "tables/file_system.h"

namespace tables {

struct CacheEntry {
    BlockStore* store = nullptr;
    uint16_t number = 0;
    uint64_t epoch = 0;
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

namespace {

// The cache holds up to half the files whose blocks it serves, and at
// least 24 MiB: enough for a scan in the order of an index and the table
// it names at once (whose rows it reads in no order of theirs) at 150,000
// books, and well under the files however many of them a call reads, with
// room beside it for the work tables a report builds in memory.
constexpr size_t kLeastLimit = size_t(24) << 20;
// What the cache keeps however much is held outside it.
constexpr size_t kLeastRoom = size_t(2) << 20;

struct Cache {
    std::list<CacheEntry> lru;  // the most recently used first
    size_t bytes = 0;
    size_t limit = 0;     // set by set_block_cache_limit; 0: half the files
    uint64_t files = 0;   // the length of the files of every store
    size_t owned = 0;     // the bytes of blocks held outside it
    size_t room() const {
        const size_t full = limit ? limit : std::max<size_t>(kLeastLimit, size_t(files / 2));
        return full > owned + kLeastRoom ? full - owned : kLeastRoom;
    }
    uint64_t epoch = 1;
    bool alone = false;  // BlocksAlone
    ErrorCode fault = OK;
    std::string fault_detail;
};

// Never destroyed: tables still open when the program exits are destroyed
// after the function statics made later than them, this one among them.
Cache& cache() {
    static Cache* const c = new Cache;
    return *c;
}

class FileBlocks final : public BlockSource {
public:
    FileBlocks(std::string path, std::unique_ptr<File> file) : path_(std::move(path)), file_(std::move(file)) {}
    ErrorCode read(uint64_t offset, uint8_t* out, size_t n, size_t* got) override {
        *got = 0;
        if (!file_)
            if (SysError e = file_system().open(path_, Access::Read, &file_)) return file_error(path_, e);
        if (SysError e = file_->read(offset, out, n, got)) return file_error(path_, e);
        return OK;
    }
    void reopen() override { file_.reset(); }

private:
    std::string path_;
    std::unique_ptr<File> file_;
};

class MemoryBlocks final : public BlockSource {
public:
    MemoryBlocks(std::unique_ptr<uint8_t[]> bytes, size_t size) : bytes_(std::move(bytes)), size_(size) {}
    ErrorCode read(uint64_t offset, uint8_t* out, size_t n, size_t* got) override {
        *got = offset < size_ ? size_t(std::min<uint64_t>(n, size_ - offset)) : 0;
        if (*got) std::memcpy(out, bytes_.get() + offset, *got);
        return OK;
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
};

}  // namespace

void BlockStore::drop(std::list<CacheEntry>::iterator it) {
    Cache& c = cache();
    c.bytes -= it->size;
    it->store->slots_[it->number] = c.lru.end();
    c.lru.erase(it);
}

std::shared_ptr<BlockSource> file_blocks(const std::string& path, std::unique_ptr<File> file) {
    return std::make_shared<FileBlocks>(path, std::move(file));
}

std::shared_ptr<BlockSource> memory_blocks(std::unique_ptr<uint8_t[]> bytes, size_t size) {
    return std::make_shared<MemoryBlocks>(std::move(bytes), size);
}

uint8_t* BlockStore::find(uint16_t number) {
    Cache& c = cache();
    if (number >= slots_.size() || slots_[number] == c.lru.end()) return nullptr;
    auto it = slots_[number];
    it->epoch = c.epoch;
    c.lru.splice(c.lru.begin(), c.lru, it);
    return it->bytes.get();
}

bool BlockStore::holds(uint16_t number) const {
    return number < slots_.size() && slots_[number] != cache().lru.end();
}

uint8_t* BlockStore::put(uint16_t number, std::unique_ptr<uint8_t[]> bytes, size_t size) {
    Cache& c = cache();
    if (number >= slots_.size()) slots_.resize(size_t(number) + 1, c.lru.end());
    if (slots_[number] != c.lru.end()) drop(slots_[number]);
    c.lru.push_front(CacheEntry{this, number, c.epoch, std::move(bytes), size});
    slots_[number] = c.lru.begin();
    c.bytes += size;
    // The least recently used go first, but never one handed out during
    // this call.
    const size_t room = c.room();
    while (c.bytes > room && c.lru.back().epoch != c.epoch) {
        BlockStore::drop(std::prev(c.lru.end()));
    }
    return slots_[number]->bytes.get();
}

void OwnedBlockDeleter::operator()(uint8_t* bytes) const {
    cache().owned -= size;
    delete[] bytes;
}

OwnedBlock owned_block(size_t size) { return owned_block(std::unique_ptr<uint8_t[]>(new uint8_t[size]), size); }

OwnedBlock owned_block(std::unique_ptr<uint8_t[]> bytes, size_t size) {
    cache().owned += size;
    return OwnedBlock(bytes.release(), OwnedBlockDeleter{size});
}

uint8_t* BlockStore::put(uint16_t number, OwnedBlock bytes) {
    const size_t size = bytes.get_deleter().size;
    cache().owned -= size;
    return put(number, std::unique_ptr<uint8_t[]>(bytes.release()), size);
}

std::unique_ptr<uint8_t[]> BlockStore::take(uint16_t number) {
    Cache& c = cache();
    if (number >= slots_.size() || slots_[number] == c.lru.end()) return nullptr;
    std::unique_ptr<uint8_t[]> bytes = std::move(slots_[number]->bytes);
    drop(slots_[number]);
    return bytes;
}

void BlockStore::clear() {
    Cache& c = cache();
    for (auto& it : slots_)
        if (it != c.lru.end()) drop(it);
    slots_.clear();
}

void BlockStore::set_file_bytes(uint64_t bytes) {
    cache().files += bytes - file_bytes_;
    file_bytes_ = bytes;
}

void set_block_cache_limit(size_t bytes) { cache().limit = bytes; }
size_t block_cache_bytes() { return cache().bytes; }
bool block_cache_has_room(size_t bytes) { return !cache().alone && cache().bytes + bytes <= cache().room(); }

BlocksAlone::BlocksAlone() : was_(cache().alone) { cache().alone = true; }
BlocksAlone::~BlocksAlone() { cache().alone = was_; }
void next_block_epoch() { ++cache().epoch; }

void release_block_cache() {
    Cache& c = cache();
    while (!c.lru.empty()) {
        BlockStore::drop(std::prev(c.lru.end()));
    }
    trim_memory();
}

void trim_memory() { malloc_trim(0); }

void note_block_fault(ErrorCode code) {
    Cache& c = cache();
    if (c.fault != OK) return;
    c.fault = code;
    c.fault_detail = current_error_detail();
}

bool block_fault_pending() { return cache().fault != OK; }

ErrorCode take_block_fault() {
    Cache& c = cache();
    const ErrorCode code = c.fault;
    if (code == OK) return OK;
    c.fault = OK;
    return detailed_error(code, std::move(c.fault_detail));
}

}  // namespace tables
