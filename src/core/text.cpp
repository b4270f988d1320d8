#include "core/text.hpp"

#include <cstring>

#include "core/simd.hpp"

namespace veldra {
namespace {

constexpr unsigned char fold(unsigned char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

constexpr bool is_lower_letter(unsigned char c) noexcept { return c >= 'a' && c <= 'z'; }

constexpr bool is_continuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

const unsigned char* bytes_of(std::string_view text) noexcept {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The first position in [from, end) holding `lower` (a lower-case ASCII letter) in either case,
// or `end`. Setting bit 0x20 turns exactly the upper-case form into `lower` and keeps `lower`,
// so one compare per byte finds both; SSE2 does it for 16 bytes at a time.
std::size_t find_letter(const unsigned char* p, std::size_t from, std::size_t end,
                        unsigned char lower) noexcept {
#if VELDRA_SSE2
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i target = _mm_set1_epi8(static_cast<char>(lower));
  for (; from + 16 <= end; from += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(block, case_bit), target));
    if (hits != 0) return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  while (from < end && (p[from] | 0x20) != lower) ++from;
  return from;
}

std::size_t find_byte(const unsigned char* p, std::size_t from, std::size_t end,
                      unsigned char byte) noexcept {
  const void* hit = std::memchr(p + from, byte, end - from);
  return hit == nullptr ? end : static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - p);
}

}  // namespace

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  const unsigned char* x = bytes_of(a);
  const unsigned char* y = bytes_of(b);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(x[i]) != fold(y[i])) return false;
  }
  return true;
}

NeedleMatcher::NeedleMatcher(std::string_view needle, CaseMode mode) noexcept
    : needle_(needle), mode_(mode) {
  if (!needle.empty()) {
    first_ = fold(static_cast<unsigned char>(needle.front()));
    first_is_letter_ = is_lower_letter(first_);
  }
}

std::size_t NeedleMatcher::find(std::string_view text, std::size_t from) const noexcept {
  if (needle_.empty()) return std::string_view::npos;
  if (mode_ == CaseMode::Sensitive) return text.find(needle_, from);
  return find_ignoring_case(text, from);
}

// Only positions whose byte equals the needle's first byte, folded, can start a match, so the
// scan jumps between those and compares the whole window only there.
std::size_t NeedleMatcher::find_ignoring_case(std::string_view text, std::size_t from) const noexcept {
  if (text.size() < needle_.size()) return std::string_view::npos;
  const std::size_t end = text.size() - needle_.size() + 1;  // one past the last possible start
  const unsigned char* p = bytes_of(text);
  for (std::size_t at = from; at < end; ++at) {
    at = first_is_letter_ ? find_letter(p, at, end, first_) : find_byte(p, at, end, first_);
    if (at < end && window_matches(text, at)) return at;
  }
  return std::string_view::npos;
}

bool NeedleMatcher::window_matches(std::string_view text, std::size_t at) const noexcept {
  const std::size_t after = at + needle_.size();
  return !is_continuation(static_cast<unsigned char>(text[at])) &&
         (after == text.size() || !is_continuation(static_cast<unsigned char>(text[after]))) &&
         equals_ignoring_ascii_case(text.substr(at, needle_.size()), needle_);
}

bool contains_match(std::string_view text, std::string_view needle, CaseMode mode) noexcept {
  return NeedleMatcher(needle, mode).contains(text);
}

std::optional<std::string> replace_matches(std::string_view text, std::string_view find,
                                           std::string_view replacement, CaseMode mode) {
  const NeedleMatcher matcher(find, mode);
  std::size_t at = matcher.find(text, 0);
  // Nothing is allocated until the first match is known.
  if (at == std::string_view::npos) return std::nullopt;
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  do {
    result.append(text.substr(copied, at - copied)).append(replacement);
    copied = at + matcher.size();
    at = matcher.find(text, copied);
  } while (at != std::string_view::npos);
  result.append(text.substr(copied));
  return result;
}

}  // namespace veldra
