// What a real-time thread may not do, counted: while a RealtimeGuard lives, the mutex and
// read-write lock operations (a lock taken, or tried) and the allocations through operator new
// made on its thread are counted. The test binaries' own pthread_mutex_lock and friends (and
// operators new) count them and hand on to the C library's; a thread-sanitizer build keeps the
// sanitizer's and counts no locks (LocksCounted() is false there).
#pragma once

namespace testsupport {

class RealtimeGuard {
public:
    RealtimeGuard();
    ~RealtimeGuard();
    RealtimeGuard(const RealtimeGuard&) = delete;
    RealtimeGuard& operator=(const RealtimeGuard&) = delete;

    // Locks taken or tried and allocations made on this thread since the guard began.
    int Locks() const;
    int Allocations() const;
    static bool LocksCounted();

private:
    int locksBefore_ = 0, allocationsBefore_ = 0;
};

}  // namespace testsupport
