#include "framework/Memory.h"
#include "framework/LargePages.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace fw {
namespace {

// Handle id: low 24 bits slot index + 1, high 8 bits a generation that catches stale ids. A
// score of 64 tracks x 1,000 bars holds 64,000 item runs, and each undo entry of a bar command
// keeps a copy of those after the bar: 20 bits (about a million blocks) ran out after 29 such
// entries with memory to spare.
constexpr std::uint32_t kIndexBits = 24;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;

// What a look-up reads, 16 bytes a slot (sizes stay below 2 GB); the lock counts live apart.
struct Slot {
    void* data = nullptr;
    std::uint32_t size = 0;
    std::uint16_t generation = 1;
    bool live = false;
    bool shared = false;  // the data lies in a shared run (see GlobalAllocAfter)
};
static_assert(sizeof(Slot) == 16);

// Slots live in fixed chunks that never move, so that a block's owner can find its address
// without the mutex while other threads add slots (see GlobalAddress).
constexpr std::uint32_t kChunkBits = 12;
constexpr std::uint32_t kChunkSlots = 1u << kChunkBits;
constexpr std::uint32_t kChunks = (kIndexMask + kChunkSlots) / kChunkSlots;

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
};
constexpr std::size_t kSmallestArea = 2u << 20;
constexpr std::size_t kLargestArea = 32u << 20;
constexpr std::size_t kKeptAreas = 32u << 20;

struct HandleTable {
    std::mutex mutex;
    std::vector<SharedRun> runs;  // by address
    std::vector<Area> areas;      // by address
    fw::KeptMappings spare{kKeptAreas};  // areas that hold no run, kept for the next ones
    std::size_t areaBytes = 0;    // the sizes of the areas in use together
    std::uint8_t* lastArea = nullptr;  // where the last area begins: new runs go there
    std::atomic<Slot*> chunks[kChunks] = {};
    int* lockChunks[kChunks] = {};  // the lock counts, written only with the mutex held
    std::atomic<std::uint32_t> slotCount{0};
    std::vector<std::uint32_t> freeSlots;
    int failAfter = -1;  // -1: never fail
    bool alwaysMove = false;
    std::size_t live = 0;
};

HandleTable& handleTable() {
    static HandleTable* t = new HandleTable;  // never destroyed: blocks may be freed during static teardown
    return *t;
}

bool allowAllocation(HandleTable& t) {
    if (t.failAfter < 0) return true;
    if (t.failAfter == 0) return false;
    --t.failAfter;
    return true;
}

Slot& slotAt(HandleTable& t, std::uint32_t index) {
    return t.chunks[(index - 1) >> kChunkBits].load(std::memory_order_acquire)[(index - 1) & (kChunkSlots - 1)];
}

int& locksAt(HandleTable& t, std::uint32_t index) {
    return t.lockChunks[(index - 1) >> kChunkBits][(index - 1) & (kChunkSlots - 1)];
}

Slot* find(HandleTable& t, HGLOBAL h) {
    if (h == 0) return nullptr;
    std::uint32_t index = (h & kIndexMask);
    if (index == 0 || index > t.slotCount.load(std::memory_order_acquire)) return nullptr;
    Slot& s = slotAt(t, index);
    if (!s.live || s.generation != (h >> kIndexBits)) return nullptr;
    return &s;
}

// A new slot at the end (the mutex held); 0 when the handleTable is full or memory ran out.
std::uint32_t growSlots(HandleTable& t) {
    const std::uint32_t n = t.slotCount.load(std::memory_order_relaxed);
    if (n >= kIndexMask) return 0;
    std::atomic<Slot*>& chunk = t.chunks[n >> kChunkBits];
    if (!chunk.load(std::memory_order_relaxed)) {
        Slot* fresh = new (std::nothrow) Slot[kChunkSlots];
        int* locks = new (std::nothrow) int[kChunkSlots]();
        if (!fresh || !locks) {
            delete[] fresh;
            delete[] locks;
            return 0;
        }
        t.lockChunks[n >> kChunkBits] = locks;
        chunk.store(fresh, std::memory_order_release);
    }
    t.slotCount.store(n + 1, std::memory_order_release);
    return n + 1;
}

// Blocks always own at least one byte, so a 0-byte block still has an address.
void* rawAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRunsInAreas = false;
#else
constexpr bool kRunsInAreas = true;
#endif

std::vector<Area>::iterator areaOf(HandleTable& t, const std::uint8_t* p) {
    auto it = std::upper_bound(t.areas.begin(), t.areas.end(), p, [](const std::uint8_t* a, const Area& r) { return a < r.begin; });
    if (it == t.areas.begin() || p >= (it - 1)->end) return t.areas.end();
    return it - 1;
}

// Memory for a new shared run of `size` bytes (a multiple of the alignment), the mutex held;
// null when memory runs out.
std::uint8_t* takeRunMemory(HandleTable& t, std::size_t size) {
    if (!kRunsInAreas) return static_cast<std::uint8_t*>(std::malloc(size));
    auto last = t.lastArea ? areaOf(t, t.lastArea) : t.areas.end();
    if (last == t.areas.end() || std::size_t(last->end - last->used) < size) {
        if (t.areas.size() == t.areas.capacity()) t.areas.reserve(std::max<std::size_t>(8, t.areas.size() * 2));
        // The smallest kept area the run fits: a score read again takes its areas in the order
        // they were made, so it writes again what it wrote before (the largest first had it
        // write over the untouched rest of the last area, a fault per page). Else a new area as
        // large as the others together (within the bounds), at least the run's.
        fw::KeptMappings::Mapping area = t.spare.Take(size);
        if (!area.begin) {
            area.bytes = fw::RoundToLargePages(std::max(std::clamp(t.areaBytes, kSmallestArea, kLargestArea), size));
            area.begin = fw::MapOnLargePages(area.bytes);
            if (!area.begin) return nullptr;
        }
        auto at = std::upper_bound(t.areas.begin(), t.areas.end(), area.begin, [](const std::uint8_t* a, const Area& r) { return a < r.begin; });
        last = t.areas.insert(at, Area{area.begin, area.begin, area.begin + area.bytes, 0});
        t.areaBytes += area.bytes;
        t.lastArea = area.begin;
    }
    std::uint8_t* p = last->used;
    last->used += size;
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
    t.spare.Give({it->begin, bytes});
    t.areaBytes -= bytes;
    t.areas.erase(it);
}

// Gives back a block's data (the mutex held): its own allocation, or its place in a shared run.
void releaseData(HandleTable& t, void* data, bool shared) {
    if (!shared) {
        std::free(data);
        return;
    }
    auto* p = static_cast<std::uint8_t*>(data);
    auto it = std::upper_bound(t.runs.begin(), t.runs.end(), p, [](std::uint8_t* a, const SharedRun& r) { return a < r.begin; });
    if (it == t.runs.begin()) return;
    --it;
    if (p >= it->end || --it->users > 0) return;
    releaseRunMemory(t, it->begin);
    t.runs.erase(it);
}

// A place in a shared run keeps malloc's alignment.
constexpr std::size_t kSharedAlign = alignof(std::max_align_t);
std::size_t sharedRoom(std::uint32_t size) { return (std::size_t(size ? size : 1) + kSharedAlign - 1) & ~(kSharedAlign - 1); }

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    if (bytes > 0x7FFFFFFFu || !allowAllocation(t)) return 0;
    void* p = rawAlloc(bytes);
    if (!p) return 0;
    if (flags & GMEM_ZEROINIT) std::memset(p, 0, bytes ? bytes : 1);
    std::uint32_t index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        index = growSlots(t);
        if (index == 0) {
            std::free(p);
            return 0;
        }
    }
    Slot& s = slotAt(t, index);
    s.data = p;
    s.size = std::uint32_t(bytes);
    locksAt(t, index) = 0;
    s.live = true;
    ++t.live;
    return (s.generation << kIndexBits) | index;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, std::size_t bytes, UINT flags) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    Slot* s = find(t, h);
    if (!s || bytes > 0x7FFFFFFFu || !allowAllocation(t)) return 0;
    void* p;
    if (t.alwaysMove || s->shared) {
        // A block in a shared run moves out to an allocation of its own.
        p = rawAlloc(bytes);
        if (!p) return 0;
        std::memcpy(p, s->data, s->size < bytes ? s->size : bytes);
        releaseData(t, s->data, s->shared);
        s->shared = false;
    } else {
        p = std::realloc(s->data, bytes ? bytes : 1);
        if (!p) return 0;
    }
    if ((flags & GMEM_ZEROINIT) && bytes > s->size) std::memset(static_cast<char*>(p) + s->size, 0, bytes - s->size);
    s->data = p;
    s->size = std::uint32_t(bytes);
    return h;
}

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

void* GlobalAddress(HGLOBAL h) {
    Slot* s = find(handleTable(), h);
    return s ? s->data : nullptr;
}

std::size_t GlobalSize(HGLOBAL h) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    Slot* s = find(t, h);
    return s ? s->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    Slot* s = find(t, h);
    if (!s) return h;
    releaseData(t, s->data, s->shared);
    s->shared = false;
    s->data = nullptr;
    s->size = 0;
    s->live = false;
    s->generation = std::uint16_t((s->generation + 1) & ((1u << (32 - kIndexBits)) - 1));
    if (s->generation == 0) s->generation = 1;
    t.freeSlots.push_back(h & kIndexMask);
    --t.live;
    return 0;
}

bool GlobalIsValid(HGLOBAL h) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    return find(t, h) != nullptr;
}

HGLOBAL GlobalAllocAfter(HGLOBAL after, std::size_t bytes, std::size_t room) {
    HandleTable& t = handleTable();
    std::lock_guard lock(t.mutex);
    if (bytes > 0x7FFFFFFFu || !allowAllocation(t)) return 0;
    const std::size_t need = sharedRoom(std::uint32_t(bytes));
    // The run that holds `after`, when it has room left at its end.
    SharedRun* run = nullptr;
    if (Slot* s = find(t, after); s && s->shared) {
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
    s.shared = true;
    locksAt(t, index) = 0;
    s.live = true;
    ++t.live;
    return (s.generation << kIndexBits) | index;
}

namespace memtest {
void FailAfter(int allowed) {
    std::lock_guard lock(handleTable().mutex);
    handleTable().failAfter = allowed;
}
void SetAlwaysMove(bool on) {
    std::lock_guard lock(handleTable().mutex);
    handleTable().alwaysMove = on;
}
void Reset() {
    std::lock_guard lock(handleTable().mutex);
    handleTable().failAfter = -1;
    handleTable().alwaysMove = false;
}
std::size_t LiveBlocks() {
    std::lock_guard lock(handleTable().mutex);
    return handleTable().live;
}
std::size_t SharedRuns() {
    std::lock_guard lock(handleTable().mutex);
    return handleTable().runs.size();
}
std::size_t RunAreas() {
    std::lock_guard lock(handleTable().mutex);
    return handleTable().areas.size();
}
}  // namespace memtest

}  // namespace fw
