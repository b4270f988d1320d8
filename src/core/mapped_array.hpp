#pragma once
// A growable array of trivially copyable values kept in its own anonymous memory mapping.
// Large tables live in these: growing moves page tables instead of copying (mremap), huge pages
// are requested because first-touch page faults dominate load time on the machines we run on,
// and freeing returns the memory to the system at once.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace veldra {

template <typename T>
class MappedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  MappedArray() = default;
  explicit MappedArray(size_t capacity) { reserve(capacity); }
  ~MappedArray() { release(); }
  MappedArray(MappedArray&& other) noexcept { swap(other); }
  MappedArray& operator=(MappedArray&& other) noexcept {
    MappedArray(std::move(other)).swap(*this);
    return *this;
  }
  MappedArray(const MappedArray&) = delete;
  MappedArray& operator=(const MappedArray&) = delete;

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  void push_back(T value) {
    if (size_ == capacity_) reserve(capacity_ < 4096 ? 4096 : capacity_ * 2);
    data_[size_++] = value;
  }
  // Sets the size; new elements are uninitialised (zero when the pages were never written).
  void resize(size_t n) {
    if (n > capacity_) reserve(n);
    size_ = n;
  }
  void reserve(size_t n) {
    if (n <= capacity_) return;
    const size_t bytes = round_up(n * sizeof(T));
    void* p = data_ == nullptr
                  ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                  : mremap(data_, round_up(capacity_ * sizeof(T)), bytes, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // AddressSanitizer does not follow mremap; the moved pages may carry stale poison.
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
    madvise(p, bytes, MADV_HUGEPAGE);
    data_ = static_cast<T*>(p);
    capacity_ = bytes / sizeof(T);
  }
  // Gives back the unused tail of the mapping.
  void shrink_to_fit() {
    if (data_ == nullptr) return;
    const size_t keep = round_up((size_ == 0 ? 1 : size_) * sizeof(T));
    const size_t have = round_up(capacity_ * sizeof(T));
    if (keep < have) {
      munmap(reinterpret_cast<char*>(data_) + keep, have - keep);
      capacity_ = keep / sizeof(T);
    }
  }
  // The same mapping as an empty array of U, for a result that can take the place of values no
  // longer needed: its pages are in memory already, so it costs no page faults.
  template <typename U>
  MappedArray<U> reused_as() && {
    MappedArray<U> reused;
    void* const mapping = std::exchange(data_, nullptr);
    reused.data_ = static_cast<U*>(mapping);
    reused.capacity_ = round_up(capacity_ * sizeof(T)) / sizeof(U);
    size_ = capacity_ = 0;
    return reused;
  }
  // The pages beyond the first size() values, handed over as an empty array of U, so that a
  // result made after this one can use memory already written instead of faulting in new pages.
  template <typename U>
  MappedArray<U> split_off_tail() {
    MappedArray<U> tail;
    const size_t keep = round_up(size_ * sizeof(T));
    const size_t have = round_up(capacity_ * sizeof(T));
    if (keep == 0 || keep >= have) return tail;
    void* const start = reinterpret_cast<char*>(static_cast<void*>(data_)) + keep;
    tail.data_ = static_cast<U*>(start);
    tail.capacity_ = (have - keep) / sizeof(U);
    capacity_ = keep / sizeof(T);
    return tail;
  }
  void swap(MappedArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  template <typename>
  friend class MappedArray;

  static size_t round_up(size_t bytes) {
    constexpr size_t page = 4096;
    return (bytes + page - 1) / page * page;
  }
  void release() {
    if (data_ != nullptr) munmap(data_, round_up(capacity_ * sizeof(T)));
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Reserves room for `n` values in a standard vector that must stay one (the history keeps it) and
// asks for huge pages behind it before it is first written, which the standard allocator does not.
template <typename T>
void reserve_on_huge_pages(std::vector<T>& vector, size_t n) {
  vector.reserve(n);
  constexpr uintptr_t kPage = 4096;
  const auto begin = (reinterpret_cast<uintptr_t>(vector.data()) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<uintptr_t>(vector.data() + n)) & ~(kPage - 1);
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace veldra
