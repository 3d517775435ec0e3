#include "framework/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <new>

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
It SmallestFit(It begin, It end, std::size_t bytes) {
    It best = end;
    for (It k = begin; k != end; ++k)
        if (k->bytes >= bytes && (best == end || k->bytes < best->bytes)) best = k;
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

void KeptMappings::Give(Mapping mapping) {
    if (keptBytes_ + mapping.bytes <= limit_) {
        try {
            kept_.push_back(mapping);
            keptBytes_ += mapping.bytes;
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    ::munmap(mapping.begin, mapping.bytes);
}

}  // namespace fw
