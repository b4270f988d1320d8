#pragma once
// The system clipboard as the clipboard commands see it. The desktop shell implements it with
// GTK; the headless driver and the tests keep the text in memory or in a file. Copy, cut and
// paste move range texts of hundreds of megabytes through it, so the text never travels through
// the page and is handed on without being copied.
#include <memory>
#include <mutex>
#include <string_view>

#include "core/mapped_array.hpp"
#include "core/result.hpp"

namespace veldra {

// Clipboard text in memory of its own: a range is written into it in place by several threads
// (huge pages, no zero-filling first), then shared read-only by whoever offers or reads it.
struct ClipboardText {
  MappedArray<char> bytes;

  std::string_view view() const { return {bytes.data(), bytes.size()}; }
  static std::shared_ptr<const ClipboardText> copy_of(std::string_view text);
};

using SharedText = std::shared_ptr<const ClipboardText>;

class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  // Both are called on the command thread, which waits meanwhile; neither may wait for a
  // command. The text stays shared with the caller, read-only.
  virtual Status write(SharedText text) = 0;
  // The clipboard's plain text; empty when it holds none.
  virtual Result<SharedText> read() = 0;
};

// A clipboard of this process alone: for tests and tools without a desktop.
class HeldClipboard final : public ClipboardService {
 public:
  Status write(SharedText text) override;
  Result<SharedText> read() override;

 private:
  std::mutex mutex_;
  SharedText text_;
};

}  // namespace veldra
