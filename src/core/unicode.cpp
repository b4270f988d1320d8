/*
 * Trims Unicode white space from both ends of UTF-8 text and lower-cases it, handling ASCII bytes
 * directly and turning to ICU only when others appear.
 */
#include "core/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

namespace veldra {
namespace {

bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); }

}  // namespace

std::string_view detail::trim_white_space_at_ends(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t begin = 0;
  auto end = static_cast<int32_t>(text.size());
  while (begin < end) {
    if (s[begin] < 0x80) {
      if (!is_ascii_white_space(s[begin])) break;
      ++begin;
      continue;
    }
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, end, c);
    // U8_NEXT gives a negative `c` for ill-formed bytes, so malformed text stops the trim and is
    // kept.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  while (end > begin) {
    if (s[end - 1] < 0x80) {
      if (!is_ascii_white_space(s[end - 1])) break;
      --end;
      continue;
    }
    int32_t previous = end;
    UChar32 c;
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  // Text that is all white space leaves `begin` equal to `end`, giving an empty view; nothing is
  // copied.
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

std::string to_lower_full(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool ascii = true;
  for (unsigned char c : text) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  if (ascii) return out;
  // toUTF8String appends, so the ASCII prefix folded so far must go first: "AÉ" would otherwise
  // give "aaé".
  out.clear();
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace veldra
