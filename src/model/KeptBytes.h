// A block of bytes an operation keeps aside (the runs a track command keeps, see
// CScoreTask::KeepTrackRunsAside): growing it leaves the new bytes unwritten, for a copy to fill
// them at once.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// std::allocator, but an element made without a value is left as the memory holds it (a
// growth by resize writes nothing before the copy into it).
template <class T>
struct UnfilledAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using KeptBytes = std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>>;
