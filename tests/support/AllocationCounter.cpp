/*
 * Replaces the global operator new and delete, counting allocation requests per thread. The new
 * forms raise a thread-local counter before asking the C runtime for memory, and the delete forms
 * leave it alone. An AllocationScope remembers the counter at construction and reports the
 * difference, so scopes can nest without resetting anything.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace
{
thread_local std::size_t allocations = 0;

void* allocate (std::size_t size)
{
    ++allocations;
    // malloc may return null for zero bytes, which would look like failure here, so one byte is
    // requested instead.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    ++allocations;
    auto a = static_cast<std::size_t> (alignment);
#if defined(_WIN32)
    // Windows has no aligned_alloc; its aligned blocks must go back through _aligned_free.
    if (void* p = _aligned_malloc (size == 0 ? 1 : size, a))
        return p;
#else
    // aligned_alloc gets a multiple of the alignment: 100 bytes at 64 give 163 / 64 = 2, hence
    // 128. Size 0 rounds to 0 and takes one whole alignment unit.
    auto rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;
#endif
    throw std::bad_alloc();
}

void freeAligned (void* p) noexcept
{
#if defined(_WIN32)
    _aligned_free (p);
#else
    std::free (p);
#endif
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// Calls malloc directly because an exception from allocate would terminate the program at
// noexcept; failure returns null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }

namespace sv::test
{
std::size_t threadAllocationCount() { return allocations; }

AllocationScope::AllocationScope() : start (allocations) {}
AllocationScope::~AllocationScope() = default;
// Call this on the thread that built the scope, since start came from that thread's counter.
std::size_t AllocationScope::count() const { return allocations - start; }
} // namespace sv::test
