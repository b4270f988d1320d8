/*
 * Substring search byte by byte: reference_contains tries start offsets from the left until
 * reference_window accepts one.
 */
#pragma once
// The matching rules written out as plainly as possible, to check the fast scans against.
#include <cstddef>
#include <string_view>

#include "core/text.hpp"

namespace veldra {

// The caller keeps at + needle.size() within the text, since bytes are read unchecked.
inline bool reference_window(std::string_view text, std::size_t at, std::string_view needle, CaseMode mode) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const auto starts_char = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const bool same = mode == CaseMode::Sensitive ? text[at + k] == needle[k] : lower(text[at + k]) == lower(needle[k]);
    if (!same) return false;
  }
  const std::size_t end = at + needle.size();
  // Ignoring case, a match may not split a UTF-8 character: "\xA9" is found in "\xC3\xA9" only
  // when case-sensitive.
  return mode == CaseMode::Sensitive || (starts_char(text[at]) && (end == text.size() || starts_char(text[end])));
}

inline bool reference_contains(std::string_view text, std::string_view needle, CaseMode mode) {
  if (needle.empty()) return false;
  // Adding here avoids the unsigned wrap a subtraction would give for an overlong needle.
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (reference_window(text, i, needle, mode)) return true;
  }
  return false;
}

}  // namespace veldra
