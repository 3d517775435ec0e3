#include "framework/Memory.h"
#include "framework/LargePages.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace fw {
namespace {

// Handle ids (see handles::kIndexBits): a score of 64 tracks x 1,000 bars holds 64,000 item
// runs, and each undo entry of a bar command keeps a copy of those after the bar: 20 bits of slot
// index (about a million blocks) ran out after 29 such entries with memory to spare.
using handles::kChunkBits;
using handles::kChunks;
using handles::kChunkSlots;
using handles::kIndexBits;
using handles::kIndexMask;
using handles::kMiddle;
using handles::kOwn;
using handles::kShared;
using handles::Place;
using handles::Slot;

// The chunk every chunk position holds until its own is made: slots of no block.
Slot emptyChunk[kChunkSlots];

template <std::size_t... I>
constexpr handles::Chunks everyChunkEmpty(std::index_sequence<I...>) {
    return {{((void)I, emptyChunk)...}};
}
}  // namespace

namespace handles {
constinit Chunks chunks = everyChunkEmpty(std::make_index_sequence<kChunks>{});
}  // namespace handles

namespace {
// One allocation that holds the data of many blocks one after another; it goes when the last
// of its blocks is freed or moves out on a resize.
struct SharedRun {
    std::uint8_t* begin;
    std::uint8_t* used;  // the next block goes here
    std::uint8_t* end;
    std::size_t users;
};

// Shared runs are cut one behind another from areas of address space taken from the system and
// given back when the last run in them goes. A score read puts its tens of thousands of item
// runs into shared runs: from malloc each 4 KB page they filled was a fault of its own (about
// 4,300 at 64 tracks x 1,000 bars, a third of the read). Areas grow with what they hold, from
// 2 MB to 32 MB; each is aligned to 2 MB and asks for large pages, which the system gives where
// it can (a fault per 2 MB). Areas of 256 KB, 512 KB and 1 MB first were 500 faults of 4 KB
// before the first large one, more than the whole large rest of such a read took. An area whose last run went is kept for the
// next ones, up to 32 MB of such areas, as malloc keeps what is freed: memory that was touched
// once costs no fault again (a score opened after another, or read again). The address
// sanitizer's builds take each shared run from malloc instead, so that it watches the end of
// each.
struct Area {
    std::uint8_t* begin;
    std::uint8_t* used;  // the next shared run goes here
    std::uint8_t* end;
    std::size_t runs;  // shared runs in it
    // Memory known written or faulted in ends here (at least `used`): past it each large page's
    // first touch has the kernel find and zero it (see takeRunMemory).
    std::uint8_t* written;
};
constexpr std::size_t kSmallestArea = 2u << 20;
constexpr std::size_t kLargestArea = 32u << 20;
constexpr std::size_t kKeptAreas = 32u << 20;

// Blocks of 4 KB to 1 MB (a score's arrays: each track's bars, each system's staves; the
// handle table's own chunks) take rooms cut one behind another from mappings on large pages as
// well. From malloc every 4 KB page of them was a fault of its own the first time it was
// written: about 1,500 when a score of 64 tracks x 1,000 bars was read, a fifth of its read. A
// block's room is its size rounded up to an eighth of the power of two below it (an eighth at
// most unused), so that it grows and shrinks in place within its room; a freed room waits for the next
// block of its size, as malloc keeps what is freed, and the mappings stay. Mappings grow with
// what they hold, from 2 MB, up to 16 MB together: past that the blocks come from malloc,
// which serves a freed block's memory to blocks of any size. (Without the limit the copies an
// undo history of a large score holds left rooms of sizes no later block took: 40 undoable bar
// insertions on 64 x 1,000 peaked at 498 MB against 472 from malloc; 481 with it, and the
// read of that score, 16 MB of such blocks, still takes all of them from the mappings.) The
// address sanitizer's builds take these blocks from malloc, so that it watches their ends.
constexpr std::size_t kSmallestMiddle = 4u << 10;
constexpr std::size_t kLargestMiddle = 1u << 20;
constexpr std::size_t kMiddleMapped = 16u << 20;

struct MiddleBlocks {
    std::map<std::size_t, std::vector<std::uint8_t*>> freed;  // freed rooms by their size
    std::uint8_t* used = nullptr;  // the next room goes here
    std::uint8_t* end = nullptr;
    std::size_t mapped = 0;  // the sizes of the mappings together
    // How far ReadyNextBlocks readied the memory from `used` on (behind `used`, or in another
    // mapping, when the blocks have gone past it).
    std::uint8_t* readied = nullptr;
    // The mapping the next room that finds none left takes, mapped ahead by ReadyNextBlocks (of
    // the size that room would map; null when none is), and how far it is readied.
    std::uint8_t* ahead = nullptr;
    std::size_t aheadBytes = 0, aheadReadied = 0;
};

// The size of the mapping the next room that finds none left maps (`room` at most a large page).
std::size_t nextMiddleMapping(const MiddleBlocks& m) {
    return fw::RoundToLargePages(std::clamp(m.mapped, kSmallestArea, kLargestArea));
}

struct HandleTable {
    std::mutex mutex;
    std::vector<SharedRun> runs;  // by address
    // Entries of runs that went, left in `runs` (emptied: end == begin, so no address falls in
    // them) until the next run is put in: taken out one by one, each moved every entry behind it
    // (closing a score of 64 x 1,000 moved the table 5,000 times, 185 M instructions).
    std::size_t goneRuns = 0;
    std::vector<Area> areas;      // by address
    fw::KeptMappings spare{kKeptAreas};  // areas that hold no run, kept for the next ones
    std::size_t areaBytes = 0;    // the sizes of the areas in use together
    std::uint8_t* lastArea = nullptr;  // where the last area begins: new runs go there
    MiddleBlocks middle;
    int* lockChunks[kChunks] = {};  // the lock counts, written only with the mutex held
    std::atomic<std::uint32_t> slotCount{0};
    std::vector<std::uint32_t> freeSlots;
    // See ReadyRunRoom: the memory readied for the next shared run, and how much of it is
    // faulted in.
    const std::uint8_t* readyAt = nullptr;
    std::size_t readyDone = 0;
    // Written with the mutex held; GlobalReAllocWithRoom reads them without it.
    std::atomic<int> failAfter{-1};  // -1: never fail
    std::atomic<bool> alwaysMove{false};
    // Whether either of the two above is set (a failure to come, or moves forced): the resize
    // with room asks this once for both.
    std::atomic<bool> testing{false};
    std::size_t live = 0;
};

// The table once it is made, for the resize with room, which a run's growth by a record takes
// without the guard of handleTable's static (before the table is made no id names a block).
std::atomic<HandleTable*> madeTable{nullptr};

HandleTable& handleTable() {
    // Never destroyed: blocks may be freed during static teardown.
    static HandleTable* t = [] {
        auto* made = new HandleTable;
        madeTable.store(made, std::memory_order_release);
        return made;
    }();
    return *t;
}

bool allowAllocation(HandleTable& t) {
    if (t.failAfter < 0) return true;
    if (t.failAfter == 0) return false;
    --t.failAfter;
    return true;
}

[[gnu::always_inline]] inline Slot& slotAt(HandleTable& t, std::uint32_t index) {
    return handles::chunks.of[(index - 1) >> kChunkBits].load(std::memory_order_acquire)[(index - 1) & (kChunkSlots - 1)];
}

int& locksAt(HandleTable& t, std::uint32_t index) {
    return t.lockChunks[(index - 1) >> kChunkBits][(index - 1) & (kChunkSlots - 1)];
}

[[gnu::always_inline]] inline Slot* find(HandleTable& t, HGLOBAL h) {
    // Index 0 (the id 0 among them) wraps past every slot.
    const std::uint32_t index = (h & kIndexMask);
    if (index - 1 >= t.slotCount.load(std::memory_order_acquire)) return nullptr;
    Slot& s = slotAt(t, index);
    if (!s.live || s.generation != (h >> kIndexBits)) return nullptr;
    return &s;
}

// Blocks always own at least one byte, so a 0-byte block still has an address.
void* rawAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRunsInAreas = false;
#else
constexpr bool kRunsInAreas = true;
#endif

bool isMiddle(std::size_t bytes) { return kRunsInAreas && bytes >= kSmallestMiddle && bytes <= kLargestMiddle; }

// The room a middle block of `bytes` takes: its size rounded up to an eighth of the power of two
// below it.
std::size_t middleRoom(std::size_t bytes) {
    const std::size_t step = std::bit_floor(bytes) / 8;
    return (bytes + step - 1) / step * step;
}

// A room of `room` bytes (a middle room's size) for a middle block, the mutex held; null when
// memory runs out.
std::uint8_t* takeMiddle(HandleTable& t, std::size_t room) {
    MiddleBlocks& m = t.middle;
    try {
        auto freed = m.freed.find(room);
        if (freed != m.freed.end() && !freed->second.empty()) {
            std::uint8_t* p = freed->second.back();
            freed->second.pop_back();
            return p;
        }
        if (std::size_t(m.end - m.used) < room) {
            if (m.mapped >= kMiddleMapped) return nullptr;  // from malloc
            // What is left of the mapping before waits as freed rooms of the smallest size.
            for (; std::size_t(m.end - m.used) >= kSmallestMiddle; m.used += kSmallestMiddle)
                m.freed[kSmallestMiddle].push_back(m.used);
            const std::size_t bytes = fw::RoundToLargePages(std::max(std::clamp(m.mapped, kSmallestArea, kLargestArea), room));
            // The mapping readied ahead, when it is the one this room would map.
            std::uint8_t* mapping = m.ahead && m.aheadBytes == bytes ? m.ahead : fw::MapOnLargePages(bytes);
            if (!mapping) return nullptr;
            if (mapping == m.ahead) {
                m.readied = mapping + m.aheadReadied;
                m.ahead = nullptr;
                m.aheadBytes = m.aheadReadied = 0;
            }
            m.used = mapping;
            m.end = mapping + bytes;
            m.mapped += bytes;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::uint8_t* p = m.used;
    m.used += room;
    return p;
}

// Gives a middle block's room back for the next block of its size (the mutex held).
void releaseMiddle(HandleTable& t, void* data, std::size_t bytes) {
    try {
        t.middle.freed[middleRoom(bytes)].push_back(static_cast<std::uint8_t*>(data));
    } catch (const std::bad_alloc&) {
        // The room is lost, not the block's owner's memory.
    }
}

// Memory for `bytes` of a block's data, with the place it lies in; null when memory runs out. A
// block of its own takes `own` bytes (at least `bytes`: room to grow in, see GlobalReAllocWithRoom).
void* takeData(HandleTable& t, std::size_t bytes, Place& place, std::size_t own) {
    if (isMiddle(bytes))
        if (std::uint8_t* p = takeMiddle(t, middleRoom(bytes))) {
            place = kMiddle;
            return p;
        }
    place = kOwn;
    return rawAlloc(own);
}
void* takeData(HandleTable& t, std::size_t bytes, Place& place) { return takeData(t, bytes, place, bytes); }

// The memory a block of its own that grows by small steps takes for `bytes` (see
// GlobalReAllocWithRoom): half as much again and at least kLeastRoom more (a bar's run grows from
// its 16-byte end record by notes of 40 bytes: half again left room for none of them), below
// the middle sizes, whose rooms have their own.
constexpr std::size_t kLeastRoom = 128;
std::size_t growthRoom(std::size_t bytes) {
    if (bytes == 0) return 1;  // as rawAlloc: a block of 0 bytes still has an address
    if (bytes >= kSmallestMiddle) return bytes;
    return std::max(bytes, std::min(bytes + std::max(bytes / 2, kLeastRoom), kSmallestMiddle - 1));
}

// Whether a block of its own whose memory holds `usable` bytes keeps that memory at `bytes`: it
// holds them, with no more to spare than a growth would leave and half the least room besides
// (what malloc rounds up itself: a run that lost what it gained keeps its room; one that shrank
// to less than half gives it back).
bool keepsOwnRoom(std::size_t bytes, std::size_t usable) {
    return bytes <= usable && usable - bytes <= std::max(bytes / 2, kLeastRoom) + kLeastRoom / 2;
}

// The memory a block of its own holds (its slot's note of it, else malloc's answer, noted). Only
// for the block's owner, as GlobalAddress.
std::size_t ownMemoryOf(Slot& s) {
    if (s.ownMemory) return s.ownMemory;
    const std::size_t usable = malloc_usable_size(s.data);
    if (usable <= 0xFFFF) s.ownMemory = std::uint16_t(usable);
    return usable;
}

// Gives back a block's data (the mutex held): its own allocation, its place in a shared run or
// its middle room. `bytes` is the block's size. With `lastRun`, the shared run a block freed
// before lay in is looked at first, and the run this one lies in is noted there: blocks freed one
// after another mostly lie in the same run (the entries stay where they are while blocks are only
// freed).
void releaseData(HandleTable& t, void* data, Place place, std::size_t bytes, SharedRun** lastRun = nullptr);

// A new slot at the end (the mutex held); 0 when the handleTable is full or memory ran out.
std::uint32_t growSlots(HandleTable& t) {
    const std::uint32_t n = t.slotCount.load(std::memory_order_relaxed);
    if (n >= kIndexMask) return 0;
    std::atomic<Slot*>& chunk = handles::chunks.of[n >> kChunkBits];
    if (chunk.load(std::memory_order_relaxed) == emptyChunk) {
        // The chunks go in middle rooms (64 KB and 16 KB), which a read of a large score fills
        // by the dozen; they are never given back.
        static_assert(sizeof(Slot) * kChunkSlots == 64u << 10 && sizeof(int) * kChunkSlots == 16u << 10);
        Place slotsPlace, locksPlace;
        void* slots = takeData(t, sizeof(Slot) * kChunkSlots, slotsPlace);
        void* locks = slots ? takeData(t, sizeof(int) * kChunkSlots, locksPlace) : nullptr;
        if (!locks) {
            if (slots) releaseData(t, slots, slotsPlace, sizeof(Slot) * kChunkSlots);
            return 0;
        }
        auto* fresh = static_cast<Slot*>(slots);
        for (std::uint32_t i = 0; i < kChunkSlots; ++i) new (fresh + i) Slot;
        t.lockChunks[n >> kChunkBits] = static_cast<int*>(std::memset(locks, 0, sizeof(int) * kChunkSlots));
        chunk.store(fresh, std::memory_order_release);
    }
    t.slotCount.store(n + 1, std::memory_order_release);
    return n + 1;
}

std::vector<Area>::iterator areaOf(HandleTable& t, const std::uint8_t* p) {
    auto it = std::upper_bound(t.areas.begin(), t.areas.end(), p, [](const std::uint8_t* a, const Area& r) { return a < r.begin; });
    if (it == t.areas.begin() || p >= (it - 1)->end) return t.areas.end();
    return it - 1;
}

// The area the last shared runs were cut from, when a run of `size` bytes fits behind them
// (the mutex held).
std::vector<Area>::iterator lastAreaWithRoom(HandleTable& t, std::size_t size) {
    auto last = t.lastArea ? areaOf(t, t.lastArea) : t.areas.end();
    return last != t.areas.end() && std::size_t(last->end - last->used) >= size ? last : t.areas.end();
}

// The size of the area mapped anew for a run of `size` bytes: as large as the areas in use
// together (within the bounds), at least the run's.
std::size_t newAreaBytes(const HandleTable& t, std::size_t size) {
    return fw::RoundToLargePages(std::max(std::clamp(t.areaBytes, kSmallestArea, kLargestArea), size));
}

// Memory for a new shared run of `size` bytes (a multiple of the alignment), the mutex held;
// null when memory runs out.
std::uint8_t* takeRunMemory(HandleTable& t, std::size_t size) {
    if (!kRunsInAreas) return static_cast<std::uint8_t*>(std::malloc(size));
    auto last = lastAreaWithRoom(t, size);
    fw::KeptMappings::Mapping area;
    // Where the run would go behind the last area's runs in memory nobody wrote yet, a kept area
    // written that far takes it instead: the copies of every run a whole-score edit saves went
    // behind the copies the entry before kept, into fresh memory the kernel zeroed in the edit,
    // while the area the entry let go before that waited written (the first four edits of the
    // same command on 64 x 1,000 zeroed 12 MB each, 14 ms of each edit).
    if (last != t.areas.end() && std::size_t(last->written - last->used) < size) {
        area = t.spare.TakeWritten(size);
        if (area.begin) last = t.areas.end();
    }
    if (last == t.areas.end()) {
        if (t.areas.size() == t.areas.capacity()) {
            try {
                t.areas.reserve(std::max<std::size_t>(8, t.areas.size() * 2));
            } catch (const std::bad_alloc&) {
                if (area.begin) t.spare.Give(area);  // kept as it was
                throw;
            }
        }
        // The smallest kept area the run fits: a score read again takes its areas in the order
        // they were made, so it writes again what it wrote before (the largest first had it
        // write over the untouched rest of the last area, a fault per page). Else a new area as
        // large as the others together (within the bounds), at least the run's.
        if (!area.begin) area = t.spare.Take(size);
        if (!area.begin) {
            area.bytes = newAreaBytes(t, size);
            area.begin = fw::MapOnLargePages(area.bytes);
            if (!area.begin) return nullptr;
            area.written = 0;
        }
        auto at = std::upper_bound(t.areas.begin(), t.areas.end(), area.begin, [](const std::uint8_t* a, const Area& r) { return a < r.begin; });
        last = t.areas.insert(at, Area{area.begin, area.begin, area.begin + area.bytes, 0, area.begin + area.written});
        t.areaBytes += area.bytes;
        t.lastArea = area.begin;
    }
    std::uint8_t* p = last->used;
    last->used += size;
    last->written = std::max(last->written, last->used);
    ++last->runs;
    return p;
}

// Gives back the memory of a shared run (the mutex held).
void releaseRunMemory(HandleTable& t, std::uint8_t* begin) {
    if (!kRunsInAreas) {
        std::free(begin);
        return;
    }
    auto it = areaOf(t, begin);
    if (it == t.areas.end() || --it->runs > 0) return;
    const std::size_t bytes = std::size_t(it->end - it->begin);
    if (t.lastArea == it->begin) t.lastArea = nullptr;
    t.spare.Give({it->begin, bytes, std::size_t(it->written - it->begin)});
    t.areaBytes -= bytes;
    t.areas.erase(it);
}

void releaseData(HandleTable& t, void* data, Place place, std::size_t bytes, SharedRun** lastRun) {
    if (place == kOwn) {
        std::free(data);
        return;
    }
    if (place == kMiddle) {
        releaseMiddle(t, data, bytes);
        return;
    }
    auto* p = static_cast<std::uint8_t*>(data);
    SharedRun* it = lastRun ? *lastRun : nullptr;
    if (!it || p < it->begin || p >= it->end) {
        auto at = std::upper_bound(t.runs.begin(), t.runs.end(), p, [](std::uint8_t* a, const SharedRun& r) { return a < r.begin; });
        if (at == t.runs.begin()) return;
        it = &*(at - 1);
        if (lastRun) *lastRun = it;
    }
    if (p >= it->end || --it->users > 0) return;
    releaseRunMemory(t, it->begin);
    it->used = it->end = it->begin;
    ++t.goneRuns;
}

// Takes the entries of runs that went out of the table, before a new run's entry goes in (its
// memory may be a gone run's, at the same address).
void dropGoneRuns(HandleTable& t) {
    if (t.goneRuns == 0) return;
    std::erase_if(t.runs, [](const SharedRun& r) { return r.users == 0 && r.end == r.begin; });
    t.goneRuns = 0;
}

// GlobalFree with the mutex held (see releaseData for `lastRun`).
HGLOBAL freeLocked(HandleTable& t, HGLOBAL h, SharedRun** lastRun = nullptr);

// A place in a shared run keeps malloc's alignment (kSharedAlign).
std::size_t sharedRoom(std::uint32_t size) { return GlobalSharedRoom(size); }

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    if (bytes > 0x7FFFFFFFu || !allowAllocation(t)) return 0;
    Place place;
    void* p = takeData(t, bytes, place);
    if (!p) return 0;
    if (flags & GMEM_ZEROINIT) std::memset(p, 0, bytes ? bytes : 1);
    std::uint32_t index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        index = growSlots(t);
        if (index == 0) {
            releaseData(t, p, place, bytes);
            return 0;
        }
    }
    Slot& s = slotAt(t, index);
    s.data = p;
    s.size = std::uint32_t(bytes);
    s.ownMemory = 0;
    s.place = place;
    locksAt(t, index) = 0;
    s.live = true;
    ++t.live;
    return (std::uint32_t(s.generation) << kIndexBits) | index;
}

namespace {
// GlobalReAlloc of the block h names, found in slot s, the mutex held; with `withRoom`
// GlobalReAllocWithRoom's.
HGLOBAL reAllocLocked(HandleTable& t, Slot* s, HGLOBAL h, std::size_t bytes, UINT flags, bool withRoom) {
    if (bytes > 0x7FFFFFFFu || !allowAllocation(t)) return 0;
    void* p;
    if (!t.alwaysMove && s->place == kMiddle && isMiddle(bytes) && middleRoom(bytes) == middleRoom(s->size)) {
        p = s->data;  // it stays in its room
    } else if (!t.alwaysMove && s->place == kOwn && !isMiddle(bytes)) {
        if (withRoom && keepsOwnRoom(bytes, ownMemoryOf(*s))) {
            p = s->data;  // it stays in its memory
        } else {
            p = std::realloc(s->data, withRoom ? growthRoom(bytes) : bytes ? bytes : 1);
            if (!p) return 0;
            s->ownMemory = 0;
        }
    } else {
        // A block in a shared run moves out, one in a middle room to the room of its new size,
        // one that comes to a middle size to such a room.
        Place place;
        p = takeData(t, bytes, place, withRoom ? growthRoom(bytes) : bytes);
        if (!p) return 0;
        std::memcpy(p, s->data, s->size < bytes ? s->size : bytes);
        releaseData(t, s->data, s->place, s->size);
        s->place = place;
        s->ownMemory = 0;
    }
    if ((flags & GMEM_ZEROINIT) && bytes > s->size) std::memset(static_cast<char*>(p) + s->size, 0, bytes - s->size);
    s->data = p;
    s->size = std::uint32_t(bytes);
    return h;
}
}  // namespace

HGLOBAL GlobalReAlloc(HGLOBAL h, std::size_t bytes, UINT flags) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    Slot* s = find(t, h);
    return s ? reAllocLocked(t, s, h, bytes, flags, false) : 0;
}

namespace {
// GlobalReAllocWithRoom's resize, answering the block's handle (`Address` false) or its new
// address (true); null when it failed. Built into each of its two callers as it is: a call
// between them, or a slot handed back to be turned into the answer, was an instruction more on
// every growth of a run.
template <bool Address>
[[gnu::always_inline]] inline std::conditional_t<Address, void*, HGLOBAL> reAllocWithRoom(HGLOBAL h, std::size_t bytes) {
    // The block is found once, without the mutex, as GlobalAddress finds it: the caller owns it,
    // so its slot stays its own for the resize that follows. One of its own whose memory keeps
    // the new size only takes that size, while no failure is injected and no move is forced: with
    // the mutex each step of a run (a record inserted) paid more for it than for the step. Any
    // other resize takes the mutex for the slot found: a run's shrink by a compaction mostly goes
    // that way, and found the block again there and asked malloc for its memory twice.
    HandleTable* made = madeTable.load(std::memory_order_acquire);
    Slot* s = made ? find(*made, h) : nullptr;
    if (!s) return {};
    HandleTable& t = *made;
    if (!t.testing.load(std::memory_order_relaxed)) {
        if (s->place == kOwn) {
            if (!isMiddle(bytes) && keepsOwnRoom(bytes, ownMemoryOf(*s))) {
                s->size = std::uint32_t(bytes);
                if constexpr (Address) return s->data;
                else return h;
            }
        } else if (s->place == kShared) {
            // A block in a shared run that shrinks keeps its place: the place stays held until
            // the run goes, whether the block lies in it or not. Moved out, a run that shrank
            // (Delete empties every run of a score it read: a fresh allocation and a copy for
            // each) held its old place as well as a new one. One that grows moves out.
            if (bytes <= s->size) {
                s->size = std::uint32_t(bytes);
                if constexpr (Address) return s->data;
                else return h;
            }
        }
    }
    std::lock_guard lock(t.mutex);
    if constexpr (Address) return reAllocLocked(t, s, h, bytes, GMEM_MOVEABLE, true) ? s->data : nullptr;
    else return reAllocLocked(t, s, h, bytes, GMEM_MOVEABLE, true);
}
}  // namespace

HGLOBAL GlobalReAllocWithRoom(HGLOBAL h, std::size_t bytes) { return reAllocWithRoom<false>(h, bytes); }

void* GlobalReAllocWithRoomAddress(HGLOBAL h, std::size_t bytes) { return reAllocWithRoom<true>(h, bytes); }

void* GlobalLock(HGLOBAL h) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    Slot* s = find(t, h);
    if (!s) return nullptr;
    ++locksAt(t, h & kIndexMask);
    return s->data;
}

bool GlobalUnlock(HGLOBAL h) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    Slot* s = find(t, h);
    if (!s) return false;
    int& locks = locksAt(t, h & kIndexMask);
    if (locks > 0) --locks;
    return locks > 0;
}

std::size_t GlobalSize(HGLOBAL h) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    Slot* s = find(t, h);
    return s ? s->size : 0;
}

std::size_t GlobalRoom(HGLOBAL h) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    Slot* s = find(t, h);
    if (!s) return 0;
    // A middle block stays in its room (see GlobalReAlloc); any other block may move when it grows.
    return s->place == kMiddle && !t.alwaysMove ? middleRoom(s->size) : s->size;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    return freeLocked(t, h);
}

bool GlobalIsValid(HGLOBAL h) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    return find(t, h) != nullptr;
}

namespace {
// GlobalAllocAfter with the mutex held. With `hint`, *hint is then the shared run the block went
// to; when it names one already (the run the block before went to, `after`, in a series made with
// the mutex held throughout), a block that fits behind that run's last goes there without a
// look-up of `after`.
HGLOBAL allocAfterLocked(HandleTable& t, HGLOBAL after, std::size_t bytes, std::size_t room, void** locked, SharedRun** hint) {
    if (bytes > 0x7FFFFFFFu || !allowAllocation(t)) return 0;
    const std::size_t need = sharedRoom(std::uint32_t(bytes));
    // The run that holds `after`, when it has room left at its end.
    SharedRun* run = nullptr;
    if (hint && *hint) {
        if (std::size_t((*hint)->end - (*hint)->used) >= need) run = *hint;
    } else if (Slot* s = find(t, after); s && s->place == kShared) {
        auto* p = static_cast<std::uint8_t*>(s->data);
        auto it = std::upper_bound(t.runs.begin(), t.runs.end(), p, [](std::uint8_t* a, const SharedRun& r) { return a < r.begin; });
        if (it != t.runs.begin() && p < (it - 1)->end && std::size_t((it - 1)->end - (it - 1)->used) >= need) run = &*(it - 1);
    }
    std::uint32_t index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.back();
    } else {
        index = growSlots(t);
        if (index == 0) return 0;
        t.freeSlots.push_back(index);  // taken below, with the others
    }
    if (!run) {
        const std::size_t size = std::max(need, (room + kSharedAlign - 1) & ~(kSharedAlign - 1));
        std::uint8_t* begin = nullptr;
        try {
            // Room for more runs than this one: a reserve of one more each time would copy
            // every run for each new one (a score read makes tens of thousands).
            if (t.runs.size() == t.runs.capacity()) t.runs.reserve(std::max<std::size_t>(16, t.runs.size() * 2));
            begin = takeRunMemory(t, size);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        if (!begin) return 0;
        dropGoneRuns(t);
        auto it = std::upper_bound(t.runs.begin(), t.runs.end(), begin, [](std::uint8_t* a, const SharedRun& r) { return a < r.begin; });
        run = &*t.runs.insert(it, SharedRun{begin, begin, begin + size, 0});
    }
    t.freeSlots.pop_back();
    void* p = run->used;
    run->used += need;
    ++run->users;
    Slot& s = slotAt(t, index);
    s.data = p;
    s.size = std::uint32_t(bytes);
    s.ownMemory = 0;
    s.place = kShared;
    locksAt(t, index) = locked ? 1 : 0;
    if (locked) *locked = p;
    s.live = true;
    ++t.live;
    if (hint) *hint = run;
    return (std::uint32_t(s.generation) << kIndexBits) | index;
}

HGLOBAL freeLocked(HandleTable& t, HGLOBAL h, SharedRun** lastRun) {
    Slot* s = find(t, h);
    if (!s) return h;
    releaseData(t, s->data, s->place, s->size, lastRun);
    s->place = kOwn;
    s->data = nullptr;
    s->size = 0;
    s->ownMemory = 0;
    s->live = false;
    s->generation = std::uint8_t((s->generation + 1) & ((1u << (32 - kIndexBits)) - 1));
    if (s->generation == 0) s->generation = 1;
    t.freeSlots.push_back(h & kIndexMask);
    --t.live;
    return 0;
}
}  // namespace

HGLOBAL GlobalAllocAfter(HGLOBAL after, std::size_t bytes, std::size_t room, void** locked) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    return allocAfterLocked(t, after, bytes, room, locked, nullptr);
}

bool GlobalAllocSeries(HGLOBAL after, std::size_t count, const std::uint32_t* sizes, std::uint64_t room, std::size_t mostRoom,
                       HGLOBAL* handles, void** addresses) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    SharedRun* run = nullptr;
    // Only FailAfter sets a failure to come, with the mutex held: none comes during the series
    // when none is set at its start (the blocks allocAfterLocked makes count towards one that is).
    const bool failureSet = t.failAfter.load(std::memory_order_relaxed) >= 0;
    std::size_t k = 0;
    while (k < count) {
        // Blocks that fit behind the one before in its run take the next slots, as
        // allocAfterLocked gives them, written out here a stretch at a time: the copies of every
        // run of 64 x 1,000 an edit's save makes spent three times their copy's instructions in
        // that call and the slot's growth, and then as much again in this loop's checks of the
        // table for each block. The stretch ends where a block does not fit behind the one before
        // or needs a chunk of slots made; that block goes as allocAfterLocked makes it.
        if (run && !failureSet) {
            std::uint8_t* used = run->used;
            std::uint8_t* const end = run->end;
            const std::size_t first = k;
            std::uint32_t made = t.slotCount.load(std::memory_order_relaxed);
            // The slots the chunks already made hold past the last one in use.
            const std::uint32_t madeEnd =
                handles::chunks.of[made >> kChunkBits].load(std::memory_order_relaxed) != emptyChunk
                    ? std::min<std::uint32_t>(kIndexMask, (made >> kChunkBits << kChunkBits) + kChunkSlots)
                    : made;
            for (; k < count; ++k) {
                const std::uint32_t size = sizes[k];
                const std::size_t need = sharedRoom(size);
                if (size > 0x7FFFFFFFu || std::size_t(end - used) < need) break;
                std::uint32_t index;
                if (!t.freeSlots.empty()) {
                    index = t.freeSlots.back();
                    t.freeSlots.pop_back();
                } else if (made < madeEnd && made < kIndexMask) {
                    index = ++made;
                } else {
                    break;
                }
                Slot& s = slotAt(t, index);
                Slot fresh;
                fresh.data = used;
                fresh.size = size;
                fresh.generation = s.generation;
                fresh.live = true;
                fresh.place = kShared;
                s = fresh;
                locksAt(t, index) = 1;
                addresses[k] = used;
                handles[k] = (std::uint32_t(fresh.generation) << kIndexBits) | index;
                used += need;
            }
            t.slotCount.store(made, std::memory_order_release);
            room -= std::min<std::uint64_t>(room, std::uint64_t(used - run->used));
            run->users += k - first;
            t.live += k - first;
            run->used = used;
            if (k == count) break;
        }
        const std::size_t need = sharedRoom(sizes[k]);
        const std::uint64_t wanted = std::min<std::uint64_t>(std::max<std::uint64_t>(room, sizes[k]), mostRoom);
        handles[k] = allocAfterLocked(t, k == 0 ? after : handles[k - 1], sizes[k], std::size_t(wanted), &addresses[k], &run);
        if (!handles[k]) {
            while (k-- > 0) freeLocked(t, handles[k]);
            return false;
        }
        room -= std::min<std::uint64_t>(room, need);
        ++k;
    }
    return true;
}

std::size_t GlobalFreeSeries(const HGLOBAL* handles, std::size_t count) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    SharedRun* lastRun = nullptr;
    std::size_t notLive = 0;
    // Each block goes as freeLocked lets it go, written out here: a block of the shared run the
    // block before lay in that is not the run's last only counts its run down (an entry of a
    // whole-score edit on 64 x 1,000 lets 64,000 such blocks go, and the calls and the slot's
    // look-up through the table's count were most of it).
    const std::uint32_t slots = t.slotCount.load(std::memory_order_relaxed);
    for (std::size_t k = 0; k < count; ++k) {
        const HGLOBAL h = handles[k];
        if (!h) continue;
        const std::uint32_t index = h & kIndexMask;
        Slot* s = index - 1 < slots ? &slotAt(t, index) : nullptr;
        if (!s || !s->live || s->generation != (h >> kIndexBits)) {
            ++notLive;
            continue;
        }
        auto* p = static_cast<std::uint8_t*>(s->data);
        if (s->place == kShared && lastRun && p >= lastRun->begin && p < lastRun->end && lastRun->users > 1)
            --lastRun->users;
        else
            releaseData(t, s->data, s->place, s->size, &lastRun);
        Slot gone;
        gone.generation = std::uint8_t((s->generation + 1) & ((1u << (32 - kIndexBits)) - 1));
        if (gone.generation == 0) gone.generation = 1;
        *s = gone;
        t.freeSlots.push_back(index);
        --t.live;
    }
    return notLive;
}

void PrefaultNextBlocks(std::size_t bytes) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    const MiddleBlocks& m = t.middle;
    if (!m.used || m.used >= m.end) return;
    fw::PrefaultPages(m.used, std::min(bytes, std::size_t(m.end - m.used)));
}

bool ReadyNextBlocks(std::size_t bytes) {
    if (!kRunsInAreas || bytes == 0) return false;
    HandleTable& t = handleTable();
    std::unique_lock lock(t.mutex);
    MiddleBlocks& m = t.middle;
    if (!m.used) return false;
    // The part of the mapping the next rooms are cut from, then, for what does not fit in it
    // (where the mappings are not at their limit), the first part of the next mapping, mapped
    // now and kept for the room that will map it. A mapping's memory is never given back, and no
    // two overlap: a point readied behind `used` and before the mapping's end lies in it.
    const std::size_t left = m.used < m.end ? std::size_t(m.end - m.used) : 0;
    std::uint8_t* from = m.readied > m.used && m.readied <= m.end ? m.readied : m.used;
    std::uint8_t* end = m.used + std::min(bytes, left);
    std::size_t* readied = nullptr;  // the next mapping's readied bytes, when it is that part
    if (end <= from && bytes > left && m.mapped < kMiddleMapped) {
        if (!m.ahead) {
            const std::size_t size = nextMiddleMapping(m);
            m.ahead = fw::MapOnLargePages(size);
            if (!m.ahead) return false;
            m.aheadBytes = size;
            m.aheadReadied = 0;
        }
        from = m.ahead + m.aheadReadied;
        end = m.ahead + std::min(bytes - left, m.aheadBytes);
        readied = &m.aheadReadied;
    }
    if (end <= from) return false;
    const auto readiedTo = [&](std::uint8_t* to) {
        if (readied) *readied = std::size_t(to - m.ahead);
        else m.readied = to;
    };
    // Handed with the mutex held, as the shared runs' memory is (see readyRunRoom).
    if (fw::PrefaultPagesAside(from, std::size_t(end - from))) {
        readiedTo(end);
        return true;
    }
    std::uint8_t* const part = from + std::min(std::size_t(end - from), fw::kLargePage);
    readiedTo(part);
    lock.unlock();
    fw::PrefaultPages(from, std::size_t(part - from));
    return true;
}

namespace {
// Where the next shared run of `size` bytes (a multiple of the alignment) would be cut from
// (the mutex held), as takeRunMemory chooses: behind the last area's runs, or at the start of the
// kept area it would take, up to the end of that area; null when a new area would be mapped for it.
struct RunRoom {
    const std::uint8_t* at = nullptr;
    const std::uint8_t* end = nullptr;
};
RunRoom nextRunRoom(HandleTable& t, std::size_t size) {
    if (auto last = lastAreaWithRoom(t, size); last != t.areas.end()) {
        if (std::size_t(last->written - last->used) < size)
            if (const fw::KeptMappings::Mapping kept = t.spare.PeekWritten(size); kept.begin) return {kept.begin, kept.begin + kept.bytes};
        return {last->used, last->end};
    }
    const fw::KeptMappings::Mapping kept = t.spare.Peek(size);
    return {kept.begin, kept.begin + kept.bytes};
}

// Notes the memory from `at` (where nextRunRoom put the next run) `bytes` on as faulted in.
void noteWritten(HandleTable& t, const std::uint8_t* at, std::size_t bytes) {
    if (auto it = areaOf(t, at); it != t.areas.end()) {
        it->written = std::max(it->written, const_cast<std::uint8_t*>(at) + bytes);
        return;
    }
    t.spare.NoteWritten(at, bytes);
}
}  // namespace

namespace {
// ReadyRunRoom, faulting in at most `faultBytes` further here, or with `aside` handing all that
// is left to the faulting thread.
bool readyRunRoom(std::size_t room, int runs, std::size_t faultBytes, bool aside) {
    if (!kRunsInAreas || room == 0 || runs < 1) return false;
    HandleTable& t = handleTable();
    std::unique_lock lock(t.mutex);
    const std::size_t size = (room + kSharedAlign - 1) & ~(kSharedAlign - 1);
    RunRoom next = nextRunRoom(t, size);
    if (!next.at) {
        // The area the first run would map, mapped now with room for the others behind it and
        // kept for it (unless the kept areas are at their limit, when the run maps its own).
        const std::size_t bytes = newAreaBytes(t, size * std::size_t(runs));
        std::uint8_t* area = fw::MapOnLargePages(bytes);
        if (!area) return false;
        t.spare.Give({area, bytes});
        next = nextRunRoom(t, size);
        if (!next.at) return false;
    }
    if (next.at != t.readyAt) {
        t.readyAt = next.at;
        t.readyDone = 0;
    }
    const std::size_t wanted = std::min(size * std::size_t(runs), std::size_t(next.end - next.at));
    const std::size_t end = aside ? wanted : std::min(wanted, t.readyDone + faultBytes);
    if (end <= t.readyDone) return false;
    const std::uint8_t* from = next.at + t.readyDone;
    if (aside) {
        // Handed with the mutex held: the area cannot be unmapped before the faulting thread
        // knows of it (an unmap drops what it has not faulted in yet, see fw::UnmapPages).
        if (!fw::PrefaultPagesAside(from, std::size_t(next.at + end - from))) return false;
        t.readyDone = end;
        noteWritten(t, next.at, end);
        return true;
    }
    t.readyDone = end;
    noteWritten(t, next.at, end);
    // Faulted in without the lock: a large page can take the kernel tens of milliseconds, and
    // faulting in changes no byte of memory another thread may be given meanwhile.
    lock.unlock();
    fw::PrefaultPages(from, std::size_t(next.at + end - from));
    return true;
}
}  // namespace

bool ReadyRunRoom(std::size_t room, int runs, std::size_t faultBytes) { return readyRunRoom(room, runs, faultBytes, false); }

bool ReadyRunRoomAside(std::size_t room, int runs) { return readyRunRoom(room, runs, 0, true); }

namespace memtest {
const void* NextRunRoom(std::size_t room) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    return kRunsInAreas ? nextRunRoom(t, (room + kSharedAlign - 1) & ~(kSharedAlign - 1)).at : nullptr;
}

void FailAfter(int allowed) {
    std::lock_guard lock(handleTable().mutex);
    handleTable().failAfter = allowed;
    handleTable().testing = allowed >= 0 || handleTable().alwaysMove;
}
void SetAlwaysMove(bool on) {
    std::lock_guard lock(handleTable().mutex);
    handleTable().alwaysMove = on;
    handleTable().testing = on || handleTable().failAfter >= 0;
}
void Reset() {
    std::lock_guard lock(handleTable().mutex);
    handleTable().failAfter = -1;
    handleTable().alwaysMove = false;
    handleTable().testing = false;
}
std::size_t LiveBlocks() {
    std::lock_guard lock(handleTable().mutex);
    return handleTable().live;
}
std::size_t SlotsMade() {
    std::lock_guard lock(handleTable().mutex);
    return handleTable().slotCount.load(std::memory_order_relaxed);
}
std::size_t SharedRuns() {
    std::lock_guard lock(handleTable().mutex);
    return handleTable().runs.size() - handleTable().goneRuns;
}
std::size_t RunAreas() {
    std::lock_guard lock(handleTable().mutex);
    return handleTable().areas.size();
}
NextBlockRoom NextMiddleRoom() {
    std::lock_guard lock(handleTable().mutex);
    const MiddleBlocks& m = handleTable().middle;
    return {m.used, m.end};
}
}  // namespace memtest

}  // namespace fw
