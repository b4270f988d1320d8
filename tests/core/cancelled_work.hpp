#pragma once
#include <atomic>
#include <cstdint>

#include "core/work.hpp"

namespace veldra {

// A Work whose cancel was asked for before it began: it stops at its first check.
struct CancelledWork {
  std::atomic<uint64_t> mark{1};
  Work work{0, &mark, nullptr};
};

}  // namespace veldra
