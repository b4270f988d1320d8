/*
 * Builds shared clipboard text from plain bytes and keeps the last one written behind a mutex.
 */
#include "core/clipboard_service.hpp"

#include <cstring>

namespace veldra {

SharedText ClipboardText::copy_of(std::string_view text) {
  auto copy = std::make_shared<ClipboardText>();
  copy->bytes.resize(text.size());
  if (!text.empty()) std::memcpy(copy->bytes.data(), text.data(), text.size());
  return copy;
}

Status HeldClipboard::write(SharedText text) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
  return Done{};
}

Result<SharedText> HeldClipboard::read() {
  std::lock_guard lock(mutex_);
  // Before the first write text_ is null, so readers get an empty text they can dereference.
  return text_ ? text_ : ClipboardText::copy_of({});
}

}  // namespace veldra
