/*
 * Wraps POSIX calls so that their failures become Error values and descriptors are closed by
 * scope. Reads and writes interrupted by a signal are started again; other failures go back to the
 * caller.
 */
#pragma once
// System calls shared by reading and saving table files: owned descriptors, retried reads and
// writes, and errors in the "IO error: " form.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "core/disk_file.hpp"
#include "core/result.hpp"

namespace veldra {

inline Error io_error(int error_number) { return Error{std::string("IO error: ") + std::strerror(error_number)}; }
inline Error not_a_regular_file() { return Error{"IO error: Not a regular file"}; }

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Moving leaves -1 in `other`, so just one object closes the descriptor. Declaring the moves
  // also rules out copies.
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  // After this the caller has to close the descriptor.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// May return fewer bytes than `room`, so callers that need more must call again. Zero means the
// end of the file when `room` is not zero; a negative result leaves the reason in errno.
inline ssize_t read_some(int fd, char* into, size_t room) {
  while (true) {
    const ssize_t got = ::read(fd, into, std::min<size_t>(room, size_t{1} << 30));
    if (got >= 0 || errno != EINTR) return got;
  }
}

inline Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    // write may take only part of the bytes, so the loop goes on with the rest. After an error,
    // some may already be written.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Done{};
}

// The modification time is joined into nanoseconds: 2 s and 5 ns give 2'000'000'005.
inline FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                      static_cast<uint64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace veldra
