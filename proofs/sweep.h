// What the searching proofs share: a sweep of every float on threads, the
// time since a start, and a double as C's hexadecimal text.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace proofs {

// Runs body(begin, end) over all 2^32 float bits, in 4096 slices taken in
// turn by `threads` threads.
template <class Body>
void sweep(int threads, Body body) {
  constexpr uint64_t kSlices = 4096;
  std::atomic<uint64_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (uint64_t s; (s = next++) < kSlices;) body((s << 32) / kSlices, ((s + 1) << 32) / kSlices);
    });
  for (std::thread& thread : pool) thread.join();
}

inline double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The text a constant is committed as (%a, which names every bit).
inline std::string hexOf(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

}  // namespace proofs
