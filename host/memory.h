// The host's one allocation seam. Every allocation the binding makes at
// creation and at each dsp call goes through here, so a test can make the
// Nth allocation fail and check that the object degrades gracefully.
#pragma once

#include <cstddef>

namespace zelta {

void* allocate(std::size_t size);                  // null on failure
void* allocateZeroed(std::size_t size);            // null on failure, else all zero bits
void* reallocate(void* block, std::size_t size);  // null on failure, block kept
void release(void* block);                         // null is allowed

// Test seam: the nth allocation from now fails (1 = the next one);
// 0 switches failures off. Each later allocation counts down once.
void failAllocation(long nth);

}  // namespace zelta
