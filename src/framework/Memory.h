// Relocatable memory blocks addressed by 32-bit handle ids.
//
// A block is found through its handle; Lock gives its current address, which stays valid
// until the block is resized or freed. A resize may move the block. Allocation failure can
// be injected for tests.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Types.h"

namespace fw {

// The part of the handle table an owner's look-up reads (GlobalAddress, GlobalOwnedSize,
// GlobalOwnedAddress), here so that the look-up is compiled into its callers: every walk over a
// large score's runs asks each run's address, millions of times in one command, and the calls
// into the table were half of each look-up. Nothing but Memory.cpp writes it.
namespace handles {
// Handle id: low 24 bits slot index + 1, high 8 bits a generation that catches stale ids.
inline constexpr std::uint32_t kIndexBits = 24;
inline constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
// Slots live in fixed chunks of 4,096 that never move, so that a block's owner can find its
// address without the table's mutex while other threads add slots.
inline constexpr std::uint32_t kChunkBits = 12;
inline constexpr std::uint32_t kChunkSlots = 1u << kChunkBits;
inline constexpr std::uint32_t kChunks = (kIndexMask + kChunkSlots) / kChunkSlots;

// Where a block's data lies.
enum Place : std::uint8_t {
    kOwn,     // an allocation of its own from malloc
    kShared,  // in a shared run (see GlobalAllocAfter)
    kMiddle,  // in a room of the middle blocks
};

// What a look-up reads, 16 bytes a slot (sizes stay below 2 GB); the lock counts live apart.
// A slot that holds no live block has no data and size 0 (a freed block's slot among them,
// whose generation has moved on), so that a look-up whose generation matches needs not ask
// whether the slot is live.
struct Slot {
    void* data = nullptr;
    std::uint32_t size = 0;
    // For a block of its own, the memory malloc gave it (malloc_usable_size) once a resize with
    // room asked it; 0 while not asked since its memory last changed, or when it is 64 KB or more.
    // Kept here, a run that grows a record at a time asks malloc once for its steps in that memory.
    std::uint16_t ownMemory = 0;
    std::uint8_t generation = 1;  // the handle's top 8 bits
    bool live : 1 = false;
    Place place : 2 = kOwn;
};
static_assert(sizeof(Slot) == 16);

// The chunk of each 4,096 slot positions (position = slot index - 1): a chunk not made yet is
// the one empty chunk, whose slots hold no block, so that a look-up needs not ask whether its
// chunk is there or its index lies past the slots made. The id 0 and any id of slot index 0 go
// to position 0xFFFFFF, which no slot takes (the last slot index is 0xFFFFFF, position 0xFFFFFE).
struct Chunks {
    std::atomic<Slot*> of[kChunks];
};
extern Chunks chunks;

// The slot an id's position falls on (never null; one that holds no block for an id of none).
[[gnu::always_inline]] inline const Slot& SlotOf(HGLOBAL h) {
    const std::uint32_t at = (h - 1) & kIndexMask;
    return chunks.of[at >> kChunkBits].load(std::memory_order_acquire)[at & (kChunkSlots - 1)];
}
}  // namespace handles

enum : UINT {
    GMEM_FIXED = 0x0000,
    GMEM_MOVEABLE = 0x0002,
    GMEM_ZEROINIT = 0x0040,
    GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
};

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// Returns the handle (the same id) on success, 0 on failure with the block untouched.
HGLOBAL GlobalReAlloc(HGLOBAL h, std::size_t bytes, UINT flags);
// GlobalReAlloc (GMEM_MOVEABLE) for a block the calling thread owns (as GlobalAddress's) that
// grows and shrinks by small steps (a bar's item run): below the middle sizes, a block that moves
// or grows past its memory takes half its size again (128 bytes at least), and stays where it
// lies while its memory holds the new size with not much more to spare. Its size (GlobalSize, a
// copy's length) is the size asked; the room is only memory behind it. Each call counts as a
// resize for memtest::FailAfter and moves the block under memtest::SetAlwaysMove, as
// GlobalReAlloc's. GlobalRoom reports such a block's size, as any block's of its own.
HGLOBAL GlobalReAllocWithRoom(HGLOBAL h, std::size_t bytes);
// The same, answering the block's address after it (null when it failed, the block as it was):
// the block is looked up once for both.
void* GlobalReAllocWithRoomAddress(HGLOBAL h, std::size_t bytes);
void* GlobalLock(HGLOBAL h);
bool GlobalUnlock(HGLOBAL h);
// The block's current address (null for 0 or a stale or foreign id) without taking the table's
// mutex and without counting a lock: only for a block the calling thread owns and no other
// thread resizes or frees meanwhile. Every other call here takes the mutex.
inline void* GlobalAddress(HGLOBAL h) {
    const handles::Slot& s = handles::SlotOf(h);
    return s.generation == (h >> handles::kIndexBits) ? s.data : nullptr;
}
std::size_t GlobalSize(HGLOBAL h);
// The block's size (0 for a stale or foreign id) as GlobalAddress reads its address: without the
// mutex, only for a block the calling thread owns.
inline std::size_t GlobalOwnedSize(HGLOBAL h) {
    const handles::Slot& s = handles::SlotOf(h);
    return s.generation == (h >> handles::kIndexBits) ? s.size : 0;
}
// Both in one look-up: the block's address (null for a stale or foreign id), its size into
// *size (0 then).
inline void* GlobalOwnedAddress(HGLOBAL h, std::size_t* size) {
    const handles::Slot& s = handles::SlotOf(h);
    const bool ours = s.generation == (h >> handles::kIndexBits);
    *size = ours ? s.size : 0;
    return ours ? s.data : nullptr;
}
// The size the block can come to in a resize that leaves it where it is: the room it was given
// (at least its size; 0 for a stale or foreign id).
std::size_t GlobalRoom(HGLOBAL h);
// Returns 0 on success, the handle when it was not a live block.
HGLOBAL GlobalFree(HGLOBAL h);
// Whether h names a live block.
bool GlobalIsValid(HGLOBAL h);
// A new block (contents not set) that lies right behind the blocks allocated before it in the
// shared run that holds `after`, when that run has room left; otherwise the first of a new
// shared run of `room` bytes (at least the block's own), which later blocks can follow. Blocks
// a walk takes together, allocated this way one after another, lie together in memory. A
// block of a shared run behaves as any other; one that is resized moves out to memory of its
// own, and the run goes when its last block is freed or has moved out. 0 when memory runs out.
// With `locked`, the block comes locked once, as GlobalLock leaves it, and *locked is its
// address: one pass through the table instead of a second one for the lock.
HGLOBAL GlobalAllocAfter(HGLOBAL after, std::size_t bytes, std::size_t room, void** locked = nullptr);
// `count` blocks of the given sizes (none of 0 bytes), each made as GlobalAllocAfter makes one,
// locked, behind the one before (the first behind `after`), with `room` the bytes the whole series
// means to take from that block on, which each block's share lessens (a new shared run takes the
// room left, at least its block's and at most `mostRoom`), through one pass with the mutex held
// instead of one for each. handles[k] and addresses[k] name each. False when memory runs out:
// then no block is made.
bool GlobalAllocSeries(HGLOBAL after, std::size_t count, const std::uint32_t* sizes, std::uint64_t room, std::size_t mostRoom,
                       HGLOBAL* handles, void** addresses);
// Frees the blocks named, in their order, each as GlobalFree frees it, through one pass with the
// mutex held instead of one for each: a snapshot of a large score lets go of tens of thousands
// of blocks at once. A 0 is passed over; the count of other handles that named no live block.
std::size_t GlobalFreeSeries(const HGLOBAL* handles, std::size_t count);
// The room a block of `bytes` takes in a shared run (its size rounded up to malloc's alignment,
// a block of 0 bytes taking one). Here so that it is compiled into its callers: a save of every
// run of a large score asks it for each run.
inline constexpr std::size_t kSharedAlign = alignof(std::max_align_t);
inline std::size_t GlobalSharedRoom(std::size_t bytes) {
    const std::uint32_t size = std::uint32_t(bytes);
    return (std::size_t(size ? size : 1) + kSharedAlign - 1) & ~(kSharedAlign - 1);
}
// Faults in, with one system call, the memory the next blocks of 4 KB to 1 MB are cut from: up
// to `bytes` past where the next one goes, within the mapping it goes in (nothing when there is
// none yet, or in the address sanitizer's builds). That memory is on large pages, and the first
// block cut from a large page nobody touched paid for the page's zeroing (about 4 ms on a virtual
// machine) in whatever edit took it. Only advice: no block and no byte changes.
void PrefaultNextBlocks(std::size_t bytes);
// Readies, off any edit's path, the memory the next blocks of 4 KB to 1 MB are cut from: up to
// `bytes` past where the next one goes, within the mapping it goes in, handed to the faulting
// thread (PrefaultPagesAside, framework/LargePages.h), or faulted in here a large page at most a
// call where that thread cannot run. Only what an earlier call did not ready is readied: true
// when the call readied memory, false when there was nothing left to ready (nor any such memory,
// or the address sanitizer's builds). An edit's save copies the tracks' bar arrays and the
// systems' staves into such blocks, and the first block cut from a large page nobody touched
// paid for the page's zeroing in that edit. Only advice: no block and no byte changes.
bool ReadyNextBlocks(std::size_t bytes);
// Readies, off any edit's path, the memory the next shared run of `room` bytes (a first block's
// `room` in GlobalAllocAfter) and `runs` - 1 more of that size behind it will be cut from: where
// the first would map a new area, the area is mapped now with room for them all and kept for it;
// the memory is faulted in at most `faultBytes` further a call. The copies of a large score's
// runs an edit's save makes took megabytes of fresh memory, and each large page of it was zeroed
// in that edit (about 4 ms a page on a virtual machine). True when the call faulted memory in
// (the call that faults in the last part too, so that an idle turn ends with it), false once
// nothing is left. Only memory: no block and no byte changes (nothing in the address
// sanitizer's builds).
bool ReadyRunRoom(std::size_t room, int runs, std::size_t faultBytes);
// As ReadyRunRoom, but what is left to fault in of that memory is handed to the faulting thread at
// once (PrefaultPagesAside, framework/LargePages.h), so that no large page's fault falls in the
// caller's turn: true when the call handed memory aside, false once nothing is left or where the
// faulting thread cannot run (CanPrefaultAside; ReadyRunRoom serves then).
bool ReadyRunRoomAside(std::size_t room, int runs);

namespace memtest {
// After `allowed` further successful allocations or resizes, every one fails until Reset.
void FailAfter(int allowed);
// Every resize moves its block to a new address (stale addresses then show up in tests).
void SetAlwaysMove(bool on);
void Reset();
// Number of live blocks (for leak checks in tests).
std::size_t LiveBlocks();
// Number of slots the handle table has made, each holding a live block or waiting freed.
std::size_t SlotsMade();
// Number of shared runs that still hold a block (see GlobalAllocAfter).
std::size_t SharedRuns();
// Number of areas of memory the shared runs are cut from (0 in the address sanitizer's builds,
// which take each shared run from malloc).
std::size_t RunAreas();
// Where the next block of 4 KB to 1 MB that finds no freed room of its size is cut from, and the
// end of the mapping that holds it (both null before the first such block).
struct NextBlockRoom {
    const void* next = nullptr;
    const void* end = nullptr;
};
NextBlockRoom NextMiddleRoom();
// Where the next shared run of `room` bytes would be cut from, without cutting it: the end of the
// last area's runs or a kept area (null when a new area would be mapped for it).
const void* NextRunRoom(std::size_t room);
}  // namespace memtest

}  // namespace fw

using fw::GlobalAlloc;
using fw::GlobalFree;
using fw::GlobalLock;
using fw::GlobalReAlloc;
using fw::GlobalSize;
using fw::GlobalUnlock;
using fw::GMEM_FIXED;
using fw::GMEM_MOVEABLE;
using fw::GMEM_ZEROINIT;
using fw::GHND;
