#include "framework/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace fw {

std::uint8_t* MapOnLargePages(std::size_t bytes) {
    // Cut out of a mapping one large page longer, so that it starts on one.
    const std::size_t mapped = bytes + kLargePage;
    void* m = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    auto* start = static_cast<std::uint8_t*>(m);
    auto* begin = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(start) + kLargePage - 1) &
                                                  ~std::uintptr_t(kLargePage - 1));
    if (begin > start) ::munmap(start, std::size_t(begin - start));
    if (begin + bytes < start + mapped) ::munmap(begin + bytes, std::size_t(start + mapped - (begin + bytes)));
    ::madvise(begin, bytes, MADV_HUGEPAGE);  // only advice: small pages serve where it is not followed
    return begin;
}

void PrefaultPages(const void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (bytes == 0) return;
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Every page that holds one of the bytes: a caller that readies a block a part at a time
    // (the kept staves, 256 KB an idle turn) left out the page each seam between two parts fell
    // in, and the first edit faulted each of those in.
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(begin) + bytes + page - 1) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), std::size_t(to - from), MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

void ReadEveryPage(const void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (bytes == 0) return;
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t end = first + bytes;
    std::uint8_t sum = 0;
    for (std::uintptr_t at = first; at < end; at = (at & ~(page - 1)) + page)
        sum = std::uint8_t(sum + *reinterpret_cast<const volatile std::uint8_t*>(at));
    (void)sum;
#else
    (void)begin;
    (void)bytes;
#endif
}

namespace {
// The faulting thread (PrefaultPagesAside): the spans handed to it, in order, the large page it
// faults in now and the unmaps that wait for that page, all under its mutex. Its state is never
// destroyed: the thread is detached and may be in a fault while the process ends.
struct Span {
    std::uintptr_t begin = 0, end = 0;
    bool Meets(std::uintptr_t b, std::uintptr_t e) const { return begin < e && b < end; }
};

struct Faulter {
    std::mutex mutex;
    std::condition_variable work, idle;
    std::vector<Span> queue;
    Span busy;
    std::vector<Span> unmaps;
    bool started = false, failed = false;
};

Faulter& faulter() {
    static Faulter* f = new Faulter;
    return *f;
}

void runFaulter(Faulter& f) {
    std::unique_lock lock(f.mutex);
    for (;;) {
        f.work.wait(lock, [&] { return !f.queue.empty(); });
        // A large page a step, so that an unmap of the span waits for no more than the page
        // under way (and not even that: see UnmapPages).
        Span& next = f.queue.front();
        const std::uintptr_t pageEnd = (next.begin / kLargePage + 1) * kLargePage;
        const Span step{next.begin, std::min(next.end, pageEnd)};
        f.busy = step;
        next.begin = step.end;
        if (next.begin >= next.end) f.queue.erase(f.queue.begin());
        lock.unlock();
        PrefaultPages(reinterpret_cast<const void*>(step.begin), step.end - step.begin);
        lock.lock();
        f.busy = {};
        for (const Span& u : f.unmaps) ::munmap(reinterpret_cast<void*>(u.begin), u.end - u.begin);
        f.unmaps.clear();
        f.idle.notify_all();
    }
}

// Starts the faulting thread when it has not been (its mutex held); whether it runs.
bool startFaulter(Faulter& f) {
#ifdef MADV_POPULATE_WRITE
    if (!f.started && !f.failed) {
        try {
            f.queue.reserve(8);
            f.unmaps.reserve(8);
            std::thread(runFaulter, std::ref(f)).detach();
            f.started = true;
        } catch (const std::system_error&) {
            f.failed = true;
        } catch (const std::bad_alloc&) {
            f.failed = true;
        }
    }
    return f.started;
#else
    (void)f;
    return false;
#endif
}
}  // namespace

bool CanPrefaultAside() {
    Faulter& f = faulter();
    std::lock_guard lock(f.mutex);
    return startFaulter(f);
}

bool PrefaultPagesAside(const void* begin, std::size_t bytes) {
    Faulter& f = faulter();
    std::lock_guard lock(f.mutex);
    if (!startFaulter(f)) return false;
    if (bytes == 0) return true;
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    try {
        f.queue.push_back({from, from + bytes});
    } catch (const std::bad_alloc&) {
        return false;
    }
    f.work.notify_one();
    return true;
}

void WaitForPagesAside() {
    Faulter& f = faulter();
    std::unique_lock lock(f.mutex);
    f.idle.wait(lock, [&] { return f.queue.empty() && f.busy.begin == f.busy.end; });
}

void UnmapPages(void* begin, std::size_t bytes) {
    const auto b = reinterpret_cast<std::uintptr_t>(begin), e = b + bytes;
    Faulter& f = faulter();
    {
        std::unique_lock lock(f.mutex);
        // What of the mapping waits to be faulted in is dropped (a span may lie across it).
        std::vector<Span> kept;
        bool cut = false;
        for (const Span& s : f.queue) cut = cut || s.Meets(b, e);
        if (cut) {
            try {
                for (const Span& s : f.queue) {
                    if (!s.Meets(b, e)) {
                        kept.push_back(s);
                        continue;
                    }
                    if (s.begin < b) kept.push_back({s.begin, b});
                    if (s.end > e) kept.push_back({e, s.end});
                }
                f.queue.swap(kept);
            } catch (const std::bad_alloc&) {
                // Without room for the pieces, the spans in the mapping are dropped whole.
                f.queue.erase(std::remove_if(f.queue.begin(), f.queue.end(), [&](const Span& s) { return s.Meets(b, e); }),
                              f.queue.end());
            }
            if (f.queue.empty() && f.busy.begin == f.busy.end) f.idle.notify_all();
        }
        if (f.busy.Meets(b, e)) {
            try {
                f.unmaps.push_back({b, e});
                return;
            } catch (const std::bad_alloc&) {
                // No room to hand the unmap over: the page under way is waited for.
                f.idle.wait(lock, [&] { return !f.busy.Meets(b, e); });
            }
        }
    }
    ::munmap(begin, bytes);
}

namespace {
// Smaller arrays come from malloc; so does every array in the address sanitizer's builds, so that
// it watches their ends.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSmallestLargeArray = std::size_t(-1);
#else
constexpr std::size_t kSmallestLargeArray = std::size_t(1) << 20;
#endif

struct LargeArrays {
    std::mutex mutex;
    KeptMappings kept{std::size_t(16) << 20};
};

LargeArrays& largeArrays() {
    static LargeArrays* arrays = new LargeArrays;  // never destroyed: arrays may go during static teardown
    return *arrays;
}
}  // namespace

void* TakeLargeArray(std::size_t bytes) {
    if (bytes < kSmallestLargeArray) return std::malloc(bytes ? bytes : 1);
    const std::size_t size = RoundToLargePages(bytes);
    LargeArrays& arrays = largeArrays();
    {
        std::lock_guard lock(arrays.mutex);
        const KeptMappings::Mapping kept = arrays.kept.Take(size);
        if (kept.begin) {
            if (kept.bytes == size) return kept.begin;
            arrays.kept.Give(kept);  // too large for this array: kept for a larger one
        }
    }
    return MapOnLargePages(size);
}

void GiveLargeArray(void* memory, std::size_t bytes) {
    if (!memory) return;
    if (bytes < kSmallestLargeArray) {
        std::free(memory);
        return;
    }
    LargeArrays& arrays = largeArrays();
    std::lock_guard lock(arrays.mutex);
    arrays.kept.Give({static_cast<std::uint8_t*>(memory), RoundToLargePages(bytes)});
}

namespace {
// The smallest mapping of at least `bytes` (the first of equal ones); `end` when none fits.
template <class It>
It SmallestFit(It begin, It end, std::size_t bytes, bool written = false) {
    It best = end;
    for (It k = begin; k != end; ++k)
        if ((written ? k->written : k->bytes) >= bytes && (best == end || k->bytes < best->bytes)) best = k;
    return best;
}
}  // namespace

KeptMappings::Mapping KeptMappings::Peek(std::size_t bytes) const {
    const auto best = SmallestFit(kept_.begin(), kept_.end(), bytes);
    return best == kept_.end() ? Mapping{} : *best;
}

KeptMappings::Mapping KeptMappings::Take(std::size_t bytes) {
    const auto best = SmallestFit(kept_.begin(), kept_.end(), bytes);
    if (best == kept_.end()) return {};
    const Mapping taken = *best;
    keptBytes_ -= taken.bytes;
    kept_.erase(best);
    return taken;
}

KeptMappings::Mapping KeptMappings::PeekWritten(std::size_t bytes) const {
    const auto best = SmallestFit(kept_.begin(), kept_.end(), bytes, true);
    return best == kept_.end() ? Mapping{} : *best;
}

KeptMappings::Mapping KeptMappings::TakeWritten(std::size_t bytes) {
    const auto best = SmallestFit(kept_.begin(), kept_.end(), bytes, true);
    if (best == kept_.end()) return {};
    const Mapping taken = *best;
    keptBytes_ -= taken.bytes;
    kept_.erase(best);
    return taken;
}

void KeptMappings::NoteWritten(const std::uint8_t* begin, std::size_t bytes) {
    for (Mapping& k : kept_)
        if (k.begin == begin) k.written = std::min(k.bytes, std::max(k.written, bytes));
}

void KeptMappings::Give(Mapping mapping) {
    if (keptBytes_ + mapping.bytes <= limit_) {
        try {
            kept_.push_back(mapping);
            keptBytes_ += mapping.bytes;
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    UnmapPages(mapping.begin, mapping.bytes);
}

}  // namespace fw
