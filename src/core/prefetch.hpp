#pragma once

namespace veldra {

// Asks the memory system for the cache line at `address` before it is read. GCC takes a function
// whose only effects are prefetches for one without effects and drops the calls to it, so a
// read-ahead helper that was not inlined early vanished whole; the empty volatile asm is an
// effect it must keep.
inline void prefetch(const void* address) {
  __builtin_prefetch(address);
  asm volatile("");
}

}  // namespace veldra
