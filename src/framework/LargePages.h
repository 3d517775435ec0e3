// Memory mapped on large pages, for the program's large blocks (the score's shared runs, the
// window pictures): a first touch faults once per 2 MB where the system follows the advice, and
// what is given back is kept for the next block, as malloc keeps what is freed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace fw {

inline constexpr std::size_t kLargePage = std::size_t(2) << 20;

// `bytes` rounded up to whole large pages.
inline std::size_t RoundToLargePages(std::size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

// A private mapping of `bytes` (whole large pages) that starts on a large page and asks for
// large pages; null when memory runs out.
std::uint8_t* MapOnLargePages(std::size_t bytes);

// Faults in every page that holds a byte of [begin, begin + bytes) for writing with one system
// call, where the system can: memory about to be written all over (a window's backing picture)
// then takes no fault per 4 KB page when it is written. Only advice: the memory is never changed, and
// pages that cannot be faulted in so fault when written.
void PrefaultPages(const void* begin, std::size_t bytes);
// Reads a byte of every page that holds a byte of [begin, begin + bytes) on the calling thread,
// changing none. Where the host of a virtual machine keeps the processor's page tables itself, a
// page the system faulted in (PrefaultPages) still cost the first access from the program some
// microseconds, with no fault the system counts: the megabyte of the run checks, faulted in
// ahead, took 2 ms to fill in the idle turn that filled it, against 0.03 ms once read. Where
// the system cannot fault memory in ahead it reads nothing (a read would map a page of zeros that
// the first write faults in again).
void ReadEveryPage(const void* begin, std::size_t bytes);

// Faults in, as PrefaultPages does, every page that holds a byte of [begin, begin + bytes), but on
// a thread of its own (the faulting thread), a large page at a time, and returns at once. The
// first touch of a large page nobody touched has the kernel zero it, and first compact memory
// where no free large page is left: 9-36 ms on a loaded machine, all of it in whatever idle turn
// faulted the page in. Only advice, as PrefaultPages: no byte changes, and a page not yet faulted
// in when it is written faults then. The memory stays mapped until it goes to UnmapPages. False,
// with nothing handed, where the faulting thread cannot run (see CanPrefaultAside).
bool PrefaultPagesAside(const void* begin, std::size_t bytes);
// Whether memory can be faulted in aside: the system can fault memory in ahead and the faulting
// thread runs (started on the first call; false for good when it could not be).
bool CanPrefaultAside();
// Waits until every page handed aside is faulted in (tests).
void WaitForPagesAside();
// Unmaps [begin, begin + bytes), a mapping of MapOnLargePages: what of it still waits to be
// faulted in aside is dropped, and where the faulting thread is in the middle of a large page of
// it, that thread unmaps it once the page is done (the caller does not wait for it).
void UnmapPages(void* begin, std::size_t bytes);

// Memory for an array of `bytes` that lives long and grows seldom (a large score's notes of its
// runs): from 1 MB on a mapping on large pages, the smallest kept one it fits or a new one, and
// below from malloc; null when memory runs out. From malloc such an array was fresh memory at
// every read, a fault per 4 KB (423 for 1.7 MB, 2-8 ms on a virtual machine even faulted in
// with one call); on large pages it is one fault per 2 MB the first time and none after, as
// what GiveLargeArray takes back is kept for the next (up to 16 MB).
void* TakeLargeArray(std::size_t bytes);
// Gives back what TakeLargeArray(bytes) gave, with the same `bytes`.
void GiveLargeArray(void* memory, std::size_t bytes);

// A standard allocator over TakeLargeArray and GiveLargeArray.
template <class T>
struct LargeArrayAllocator {
    using value_type = T;
    LargeArrayAllocator() = default;
    template <class U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        if (void* p = TakeLargeArray(n * sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t n) noexcept { GiveLargeArray(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeArrayAllocator<U>&) const noexcept {
        return true;
    }
};

// Mappings given back, kept up to `limit` bytes for the next that fits; past it they are
// unmapped. Its owner serialises the calls.
class KeptMappings {
public:
    struct Mapping {
        std::uint8_t* begin = nullptr;
        std::size_t bytes = 0;
        // How much of it from its start is known written or faulted in (memory past that is
        // fresh: its first touch has the kernel find and zero a page).
        std::size_t written = 0;
    };
    explicit KeptMappings(std::size_t limit) : limit_(limit) {}
    KeptMappings(const KeptMappings&) = delete;
    KeptMappings& operator=(const KeptMappings&) = delete;

    // The smallest kept mapping of at least `bytes`, no longer kept; an empty one when none fits.
    Mapping Take(std::size_t bytes);
    // The mapping Take(bytes) would give, still kept; an empty one when none fits.
    Mapping Peek(std::size_t bytes) const;
    // As Take and Peek, among the kept mappings written at least `bytes` from their start.
    Mapping TakeWritten(std::size_t bytes);
    Mapping PeekWritten(std::size_t bytes) const;
    // Notes the kept mapping that begins at `begin` written `bytes` from its start (at least).
    void NoteWritten(const std::uint8_t* begin, std::size_t bytes);
    // Keeps the mapping, or unmaps it when the kept ones would pass the limit.
    void Give(Mapping mapping);

private:
    std::vector<Mapping> kept_;
    std::size_t keptBytes_ = 0;
    std::size_t limit_;
};

}  // namespace fw
