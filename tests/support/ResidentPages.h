// Whether memory has been faulted in, for tests of what is faulted in ahead of its first write:
// the resident pages of a span, and the next blocks of 4 KB to 1 MB moved onto memory nobody
// has touched yet.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/Memory.h"

namespace testsupport {

struct Residency {
    std::size_t pages = 0;     // the whole pages of the span
    std::size_t resident = 0;  // those of them faulted in
    bool All() const { return pages > 0 && resident == pages; }
    bool None() const { return pages > 0 && resident == 0; }
};

inline Residency ResidencyOf(const void* begin, std::size_t bytes) {
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(page - 1);
    Residency r;
    if (to <= from) return r;
    std::vector<unsigned char> bits((to - from) / page);
    if (::mincore(reinterpret_cast<void*>(from), to - from, bits.data()) != 0) return r;
    r.pages = bits.size();
    for (unsigned char b : bits) r.resident += b & 1;
    return r;
}

// The residency of the `bytes` from where the next block of 4 KB to 1 MB goes (no pages when
// there is no such memory yet, or fewer bytes than that before the end of its mapping).
inline Residency NextBlocksResidency(std::size_t bytes) {
    const fw::memtest::NextBlockRoom r = fw::memtest::NextMiddleRoom();
    if (!r.next || static_cast<const std::uint8_t*>(r.end) < static_cast<const std::uint8_t*>(r.next) + bytes) return {};
    return ResidencyOf(r.next, bytes);
}

// Takes blocks of 1 MB, never written, until no page of the `bytes` from where the next block of
// 4 KB to 1 MB goes is resident (at most `tries` blocks; the caller frees `taken`). True when it
// got there.
inline bool MoveNextBlocksToUntouchedMemory(std::size_t bytes, std::vector<HGLOBAL>& taken, int tries = 40) {
    for (int i = 0; !NextBlocksResidency(bytes).None(); ++i) {
        if (i == tries) return false;
        const HGLOBAL h = fw::GlobalAlloc(fw::GMEM_MOVEABLE, std::size_t(1) << 20);
        if (!h) return false;
        taken.push_back(h);
    }
    return true;
}

}  // namespace testsupport
