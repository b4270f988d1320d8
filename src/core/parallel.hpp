#pragma once
// Splitting a pass over the rows across the machine's cores. Scans of gigabyte tables (filters,
// search, sort keys) are bound by one core's speed, not by memory, so they gain from every core.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <iterator>
#include <thread>
#include <vector>

namespace veldra {

// Below this many rows per part a pass is too short to repay starting a thread.
inline constexpr size_t kRowsPerPart = 1 << 15;

inline size_t row_part_count(size_t rows) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<size_t>(rows / kRowsPerPart, 1, cores);
}

// Where part `part` of a pass over `rows` rows begins.
inline size_t row_part_begin(size_t rows, size_t part) { return rows * part / row_part_count(rows); }

// Runs work(part, begin, end) for row_part_count(rows) consecutive parts of [0, rows), one
// thread each; part p covers rows before those of part p + 1. When a part throws (out of memory
// in a big pass), the exception reaches the caller once every part has ended, so the command
// answers an error instead of the helper thread ending the program.
template <typename Work>
void for_row_parts(size_t rows, Work&& work) {
  const size_t parts = row_part_count(rows);
  std::vector<std::exception_ptr> failures(parts);
  const auto run_part = [&](size_t p) {
    try {
      work(p, row_part_begin(rows, p), row_part_begin(rows, p + 1));
    } catch (...) {
      failures[p] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;  // joined at the end of this block, also when starting one fails
    helpers.reserve(parts);
    for (size_t p = 1; p < parts; ++p) helpers.emplace_back(run_part, p);
    run_part(0);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// Runs first() and second() at the same time, second() on a thread of its own. An exception from
// second() reaches the caller once both have ended.
template <typename First, typename Second>
void run_side_by_side(First&& first, Second&& second) {
  std::exception_ptr failure;
  {
    const std::jthread helper([&] {
      try {
        second();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    first();
  }
  if (failure) std::rethrow_exception(failure);
}

// What work(begin, end, out) appends to `out` for every part, joined in row order.
template <typename T, typename Work>
std::vector<T> collect_rows(size_t rows, Work&& work) {
  std::vector<std::vector<T>> parts(row_part_count(rows));
  for_row_parts(rows, [&](size_t part, size_t begin, size_t end) { work(begin, end, parts[part]); });
  if (parts.size() == 1) return std::move(parts.front());
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  std::vector<T> joined;
  joined.reserve(total);
  for (auto& part : parts) {
    joined.insert(joined.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  return joined;
}

// Whether value_at(i) is i for every i in [0, count), on every core. Compared a stretch at a time:
// a loop without an exit inside runs several entries per step.
template <typename ValueAt>
bool maps_each_index_to_itself(size_t count, ValueAt&& value_at) {
  constexpr size_t kStretch = 256;
  std::atomic<bool> same{true};
  for_row_parts(count, [&](size_t, size_t begin, size_t end) {
    for (size_t first = begin; first < end && same.load(std::memory_order_relaxed); first += kStretch) {
      size_t differ = 0;
      for (size_t i = first; i < std::min(end, first + kStretch); ++i) differ |= static_cast<size_t>(value_at(i)) ^ i;
      if (differ != 0) same.store(false, std::memory_order_relaxed);
    }
  });
  return same;
}

}  // namespace veldra
