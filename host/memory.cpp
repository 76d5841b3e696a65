/*
 * Wraps the C heap behind one shared countdown that can make a chosen request fail.
 */
#include "host/memory.h"

#include <cstdlib>
#include <cstring>

#include "host/external.h"

namespace zelta {

namespace {
long failCountdown = 0;  // 0: never fail

bool failNow() {
  if (failCountdown <= 0) return false;
  // From 2, the first request leaves 1 and goes ahead; the second reaches 0 and fails.
  return --failCountdown == 0;
}
}  // namespace

void* allocate(std::size_t size) {
  if (failNow()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* reallocate(void* block, std::size_t size) {
  if (failNow()) return nullptr;
  // realloc with size 0 may free the block and return null, so one byte is requested.
  return std::realloc(block, size == 0 ? 1 : size);
}

void release(void* block) { std::free(block); }

void failAllocation(long nth) { failCountdown = nth; }

void* allocateZeroed(std::size_t size) {
  void* block = allocate(size);
  if (block) std::memset(block, 0, size);
  return block;
}

}  // namespace zelta
