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
// The same for a line about to be written: it is fetched ready to be changed.
inline void prefetch_for_write(const void* address) {
  __builtin_prefetch(address, 1);
  asm volatile("");
}

}  // namespace veldra
