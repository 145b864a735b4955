// The blocks of table files that the engine holds in memory unchanged: each
// read from its file when a call first needs it, kept while the cache has
// room, those not used lately given up first (a clock: a hand goes round
// the blocks held, giving up each not used since it last passed). One
// cache serves every file of the engine, so that what the engine holds
// does not grow with the catalogue. A block handed out during a call stays
// in memory until the next call begins (next_block_epoch), so that a call
// may keep pointers into the rows it has read. A block read from its file that cannot be read
// or does not check out fails the call that needed it (block_fault).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tables/error_codes.h"
#include "tables/file_system.h"

namespace tables {

// Where a file's blocks are read from: the file in the data directory, or
// bytes already in memory.
class BlockSource {
public:
    virtual ~BlockSource() = default;
    // Up to n bytes at offset into out; *got < n only at the end of the
    // file. An error carries the file's name (error_detail).
    virtual ErrorCode read(uint64_t offset, uint8_t* out, size_t n, size_t* got) = 0;
    // Lets go of what it holds open: the file may have been made anew.
    virtual void reopen() {}
};

// The file at `path`, opened for reading when first read (or already open:
// `file`).
std::shared_ptr<BlockSource> file_blocks(const std::string& path, std::unique_ptr<File> file = nullptr);
// Bytes that the source owns.
std::shared_ptr<BlockSource> memory_blocks(std::unique_ptr<uint8_t[]> bytes, size_t size);

// A block held outside the cache (changed and not yet written, or of a file
// that no file on disk holds yet): counted against the cache's room, so
// that the blocks the cache holds give way to it. The pointer alone (its
// allocation's size is asked of the allocator): a table holds one such
// place for each block of its chain, most of them empty.
struct OwnedBlockDeleter {
    void operator()(uint8_t* bytes) const;
};
using OwnedBlock = std::unique_ptr<uint8_t[], OwnedBlockDeleter>;
OwnedBlock owned_block(size_t size);  // not cleared
OwnedBlock owned_block(std::unique_ptr<uint8_t[]> bytes);

// The unchanged blocks of one file that the cache holds, by block number.
class BlockStore {
public:
    BlockStore() = default;
    ~BlockStore() {
        clear();
        set_file_bytes(0);
    }
    BlockStore(const BlockStore&) = delete;
    BlockStore& operator=(const BlockStore&) = delete;

    // The block's bytes when held (it counts as used), else nullptr.
    uint8_t* find(uint16_t number);
    bool holds(uint16_t number) const;
    // Holds `bytes` (`size` of them) as the block, and returns them; blocks
    // of any file not used during the current call may go to make room.
    uint8_t* put(uint16_t number, std::unique_ptr<uint8_t[]> bytes, size_t size);
    uint8_t* put(uint16_t number, OwnedBlock bytes);
    // The block's bytes handed over to the caller (nullptr when not held).
    std::unique_ptr<uint8_t[]> take(uint16_t number);
    void clear();
    // The length of the file whose blocks it holds, which the cache's room
    // follows (0 for a work table, which the room need not take in).
    void set_file_bytes(uint64_t bytes);

private:
    friend struct Cache;
    // A block held: its bytes, the call that last used it, its place on the
    // clock's round and whether it was used since the hand last passed.
    struct Slot {
        uint8_t* bytes = nullptr;  // owned; none when not held
        uint64_t epoch = 0;
        uint32_t round = 0;
        uint32_t size = 0;
        bool used = false;
    };
    // The held block's bytes, handed over, and its slot emptied.
    uint8_t* release(uint16_t number);
    // Slots by block number, a few numbers to a page made when one of them
    // is first held: a file of many blocks of which a few are read (a
    // table just opened) costs no more than those few.
    static constexpr size_t kPageSlots = 16;
    Slot* slot(uint16_t number) const {
        const size_t page = number / kPageSlots;
        return page < pages_.size() && pages_[page] ? &pages_[page][number % kPageSlots] : nullptr;
    }
    Slot& made_slot(uint16_t number);
    std::vector<std::unique_ptr<Slot[]>> pages_;
    uint64_t file_bytes_ = 0;
};

// The bytes the cache may hold (0: its own measure, three quarters of the
// length of the files whose blocks it holds and at least 2 MiB, less the
// blocks held outside it), those it holds, and whether it holds fewer than
// `bytes` short of its room.
void set_block_cache_limit(size_t bytes);
size_t block_cache_bytes();
// The bytes of blocks held outside the cache (changed, not yet written).
size_t block_cache_owned();
// The room with no block held outside the cache.
size_t block_cache_full_room();
bool block_cache_has_room(size_t bytes);
// A new call begins: the blocks handed out before it may be given up.
void next_block_epoch();
// Gives up every block held and hands the freed memory back to the system.
void release_block_cache();
// Hands memory freed back to the system (the allocator may keep it).
void trim_memory();

// While one lives, a block not in memory is read alone and not kept: its
// rows hold until the next block so read (of any file). For a look at a few
// rows here and there, as opening a table takes of the rows its indexes'
// first blocks name; blocks_alone_look tells one such look from another (0:
// none).
class BlocksAlone {
public:
    BlocksAlone();
    ~BlocksAlone();
    BlocksAlone(const BlocksAlone&) = delete;
    BlocksAlone& operator=(const BlocksAlone&) = delete;

private:
    bool was_;
};
uint64_t blocks_alone_look();

// The first block a call could not read or found damaged since the last
// take_block_fault: its error (with error_detail set to the file and the
// reason again), or OK. Taking it clears it.
void note_block_fault(ErrorCode code);
ErrorCode take_block_fault();
// Clears the fault unseen: one an earlier call left, or one whose failure
// the call tells otherwise.
void forget_block_fault();
bool block_fault_pending();

}  // namespace tables
