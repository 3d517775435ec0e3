// The audio tests' count of allocations: the global operators new of the test binary count
// each allocation while a test asks (support/RealtimeGuard.cpp).
#pragma once

#include <atomic>

namespace testsupport {

extern std::atomic<bool> g_countAllocations;
extern std::atomic<int> g_allocations;

}  // namespace testsupport
