// The counts behind RealtimeGuard and the audio tests' count of allocations: the test binaries'
// operators new and delete, and (outside the thread-sanitizer build, whose runtime has its own)
// their pthread mutex and read-write lock entries, which count and then call the C library's.
#include "support/RealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/AllocationCount.h"

// The thread sanitizer's runtime has pthread entries of its own (GCC and Clang say so apart).
#if defined(__SANITIZE_THREAD__)
#define ZEL_GUARD_NO_LOCK_COUNT 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEL_GUARD_NO_LOCK_COUNT 1
#endif
#endif

namespace testsupport {

std::atomic<bool> g_countAllocations{false};
std::atomic<int> g_allocations{0};

namespace {
// The counts of this thread, and whether a guard counts here.
thread_local int t_guards = 0;
thread_local int t_locks = 0;
thread_local int t_allocations = 0;

void CountAllocation() {
    if (g_countAllocations.load(std::memory_order_relaxed)) ++g_allocations;
    if (t_guards > 0) ++t_allocations;
}
}  // namespace

RealtimeGuard::RealtimeGuard() : locksBefore_(t_locks), allocationsBefore_(t_allocations) { ++t_guards; }
RealtimeGuard::~RealtimeGuard() { --t_guards; }
int RealtimeGuard::Locks() const { return t_locks - locksBefore_; }
int RealtimeGuard::Allocations() const { return t_allocations - allocationsBefore_; }

#if defined(ZEL_GUARD_NO_LOCK_COUNT)
bool RealtimeGuard::LocksCounted() { return false; }
#else
bool RealtimeGuard::LocksCounted() { return true; }

namespace {
void CountLock() {
    if (t_guards > 0) ++t_locks;
}
// The C library's entry of that name, looked up once.
template <typename Fn>
Fn Next(std::atomic<Fn>& cache, const char* name) {
    Fn fn = cache.load(std::memory_order_acquire);
    if (!fn) {
        fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
        cache.store(fn, std::memory_order_release);
    }
    return fn;
}
using MutexFn = int (*)(pthread_mutex_t*);
using RwFn = int (*)(pthread_rwlock_t*);
std::atomic<MutexFn> g_mutexLock{nullptr}, g_mutexTryLock{nullptr};
std::atomic<RwFn> g_readLock{nullptr}, g_writeLock{nullptr};
}  // namespace
#endif

}  // namespace testsupport

#if !defined(ZEL_GUARD_NO_LOCK_COUNT)
extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
    testsupport::CountLock();
    return testsupport::Next(testsupport::g_mutexLock, "pthread_mutex_lock")(m);
}
extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) {
    testsupport::CountLock();
    return testsupport::Next(testsupport::g_mutexTryLock, "pthread_mutex_trylock")(m);
}
extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    testsupport::CountLock();
    return testsupport::Next(testsupport::g_readLock, "pthread_rwlock_rdlock")(l);
}
extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    testsupport::CountLock();
    return testsupport::Next(testsupport::g_writeLock, "pthread_rwlock_wrlock")(l);
}
#endif

void* operator new(std::size_t size) {
    testsupport::CountAllocation();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    testsupport::CountAllocation();
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
