#pragma once

#include <atomic>
#include <cstddef>

namespace sv::test
{
/** Counts every global operator new made by this thread while a scope is open. */
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;

    /** Allocations made on this thread since the scope opened. */
    std::size_t count() const;

private:
    std::size_t start;
};

/** Allocations made on the calling thread since the program started. */
std::size_t threadAllocationCount();
} // namespace sv::test
