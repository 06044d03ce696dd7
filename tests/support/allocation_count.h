#pragma once

#include <cstddef>

namespace testing_support {

// Counts the allocations of this thread through operator new while one is
// alive. Linked into a test program, it replaces the global operator new and
// delete of the whole program (in a file of their own, so that no compiler
// inlines them into code that allocates).
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    [[nodiscard]] std::size_t count() const;
};

}  // namespace testing_support
