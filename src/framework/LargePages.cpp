#include "framework/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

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
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), std::size_t(to - from), MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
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
