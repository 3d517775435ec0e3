// The global operators new and delete of the audio tests: allocations are counted while a test
// asks. They live apart from the tests that allocate, so that a delete is never folded into a
// caller's new.
#include "audio/AllocationCount.h"

#include <cstdlib>
#include <new>

namespace testsupport {

std::atomic<bool> g_countAllocations{false};
std::atomic<int> g_allocations{0};

}  // namespace testsupport

void* operator new(std::size_t size) {
    if (testsupport::g_countAllocations) ++testsupport::g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (testsupport::g_countAllocations) ++testsupport::g_allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
