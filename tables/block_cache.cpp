#include "tables/block_cache.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>

#include "tables/file_system.h"

namespace tables {

namespace {

// The cache holds up to three quarters of the length of the files whose
// blocks it serves: a scan in the order of an index reads the table it
// names in no order of that table's, and a cache smaller than that table
// and its index would read most of its blocks again (the largest, books
// in title order, needs under two thirds of the files open then); with
// what else the program holds it stays in proportion to the files however
// many of them a call reads, small catalogues too, the work tables a report
// builds in memory counted in it. What it keeps however much is held
// outside it, and however small the files:
constexpr size_t kLeastRoom = size_t(2) << 20;

}  // namespace

struct Cache {
    // The blocks held, in the order the hand passes them (an empty place
    // where one was given up, taken by the next block held).
    struct Place {
        BlockStore* store = nullptr;
        uint16_t number = 0;
    };
    std::vector<Place> round;
    std::vector<uint32_t> empty;  // places of `round` free
    size_t hand = 0;
    size_t bytes = 0;
    size_t limit = 0;    // set by set_block_cache_limit; 0: the files
    uint64_t files = 0;  // the length of the files of every store
    size_t owned = 0;    // the bytes of blocks held outside it
    size_t full_room() const { return limit ? limit : std::max<size_t>(kLeastRoom, size_t(files / 4 * 3)); }
    size_t room() const {
        const size_t full = full_room();
        return full > owned + kLeastRoom ? full - owned : kLeastRoom;
    }
    uint64_t epoch = 1;
    uint64_t full_epoch = 0;  // the call in which every block held was used
    bool alone = false;       // BlocksAlone
    uint64_t looks = 0;       // BlocksAlone made
    ErrorCode fault = OK;
    std::string fault_detail;

    void drop(BlockStore* store, uint16_t number) { delete[] store->release(number); }
    static void forget_slots(BlockStore* store) {
        store->pages_.clear();
        store->pages_.shrink_to_fit();
    }
    // Gives up blocks until the cache is within its room: the hand passes
    // over a block used since it last passed (and no longer counts it as
    // used) and over one used during this call; it goes round at most twice
    // without giving one up. Round twice for nothing, every block held was
    // used during this call, and so is every block held later in it: the
    // hand waits for the next call (a commit puts back every block it wrote).
    void make_room() {
        if (full_epoch == epoch) return;
        const size_t within = room();
        size_t passed = 0;
        for (; bytes > within && !round.empty() && passed < 2 * round.size(); ++passed) {
            if (hand >= round.size()) hand = 0;
            const Place p = round[hand++];
            if (!p.store) continue;
            BlockStore::Slot& s = *p.store->slot(p.number);
            if (s.epoch == epoch) continue;
            if (s.used) {
                s.used = false;
                continue;
            }
            drop(p.store, p.number);
            passed = 0;
        }
        if (bytes > within && passed >= 2 * round.size()) full_epoch = epoch;
    }
};

namespace {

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

std::shared_ptr<BlockSource> file_blocks(const std::string& path, std::unique_ptr<File> file) {
    return std::make_shared<FileBlocks>(path, std::move(file));
}

std::shared_ptr<BlockSource> memory_blocks(std::unique_ptr<uint8_t[]> bytes, size_t size) {
    return std::make_shared<MemoryBlocks>(std::move(bytes), size);
}

uint8_t* BlockStore::find(uint16_t number) {
    Slot* held = slot(number);
    if (!held || !held->bytes) return nullptr;
    Slot& s = *held;
    s.used = true;
    s.epoch = cache().epoch;
    return s.bytes;
}

bool BlockStore::holds(uint16_t number) const {
    const Slot* s = slot(number);
    return s && s->bytes;
}

BlockStore::Slot& BlockStore::made_slot(uint16_t number) {
    const size_t page = number / kPageSlots;
    if (page >= pages_.size()) pages_.resize(page + 1);
    if (!pages_[page]) pages_[page] = std::make_unique<Slot[]>(kPageSlots);
    return pages_[page][number % kPageSlots];
}

uint8_t* BlockStore::release(uint16_t number) {
    Cache& c = cache();
    Slot& s = *slot(number);
    uint8_t* bytes = s.bytes;
    c.bytes -= s.size;
    c.round[s.round] = {};
    c.empty.push_back(s.round);
    s = Slot{};
    return bytes;
}

uint8_t* BlockStore::put(uint16_t number, std::unique_ptr<uint8_t[]> bytes, size_t size) {
    Cache& c = cache();
    if (made_slot(number).bytes) c.drop(this, number);
    uint32_t place = 0;
    if (!c.empty.empty()) {
        place = c.empty.back();
        c.empty.pop_back();
    } else {
        place = uint32_t(c.round.size());
        c.round.emplace_back();
    }
    c.round[place] = {this, number};
    Slot& s = *slot(number);
    s = Slot{bytes.release(), c.epoch, place, uint32_t(size), true};
    c.bytes += size;
    // Never one handed out during this call, this one among them.
    c.make_room();
    return s.bytes;
}

void OwnedBlockDeleter::operator()(uint8_t* bytes) const {
    cache().owned -= malloc_usable_size(bytes);
    delete[] bytes;
}

OwnedBlock owned_block(size_t size) { return owned_block(std::unique_ptr<uint8_t[]>(new uint8_t[size])); }

OwnedBlock owned_block(std::unique_ptr<uint8_t[]> bytes) {
    cache().owned += malloc_usable_size(bytes.get());
    return OwnedBlock(bytes.release());
}

uint8_t* BlockStore::put(uint16_t number, OwnedBlock bytes) {
    const size_t size = malloc_usable_size(bytes.get());
    cache().owned -= size;
    return put(number, std::unique_ptr<uint8_t[]>(bytes.release()), size);
}

std::unique_ptr<uint8_t[]> BlockStore::take(uint16_t number) {
    if (!holds(number)) return nullptr;
    return std::unique_ptr<uint8_t[]>(release(number));
}

void BlockStore::clear() {
    Cache& c = cache();
    for (size_t n = 0; n < pages_.size() * kPageSlots; ++n)
        if (holds(uint16_t(n))) c.drop(this, uint16_t(n));
    pages_.clear();
}

void BlockStore::set_file_bytes(uint64_t bytes) {
    cache().files += bytes - file_bytes_;
    file_bytes_ = bytes;
}

void set_block_cache_limit(size_t bytes) { cache().limit = bytes; }
size_t block_cache_bytes() { return cache().bytes; }
size_t block_cache_owned() { return cache().owned; }
size_t block_cache_full_room() { return cache().full_room(); }
bool block_cache_has_room(size_t bytes) { return !cache().alone && cache().bytes + bytes <= cache().room(); }

BlocksAlone::BlocksAlone() : was_(cache().alone) {
    cache().alone = true;
    ++cache().looks;
}
uint64_t blocks_alone_look() { return cache().alone ? cache().looks : 0; }
BlocksAlone::~BlocksAlone() { cache().alone = was_; }
void next_block_epoch() { ++cache().epoch; }

void release_block_cache() {
    Cache& c = cache();
    // Every block held is on the round: its store then holds none, and its
    // slots go too (scattered among the blocks, they would keep the memory
    // around them from going back).
    std::vector<BlockStore*> stores;
    for (const Cache::Place p : c.round)
        if (p.store) {
            c.drop(p.store, p.number);
            stores.push_back(p.store);
        }
    for (BlockStore* s : stores) Cache::forget_slots(s);
    c.round.clear();
    c.round.shrink_to_fit();
    c.empty.clear();
    c.empty.shrink_to_fit();
    c.hand = 0;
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

void forget_block_fault() {
    Cache& c = cache();
    c.fault = OK;
    c.fault_detail.clear();
}

}  // namespace tables
