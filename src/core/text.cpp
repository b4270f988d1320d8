#include "core/text.hpp"

#include <algorithm>

#include "core/simd.hpp"

#if VELDRA_SSE2
#include <immintrin.h>  // AVX2, in functions built for it and taken where the processor has it
#endif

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

// How common a byte is in the texts of ordinary tables, higher for more common: blanks, separators,
// digits and the letters in the order of their frequency in English. Other punctuation and the
// bytes of non-ASCII characters count as rare, the bytes that continue a character less so.
int commonness(unsigned char c) noexcept {
  constexpr std::string_view kMostCommonFirst = " e,tao\nins0123456789rhld.cumfp-gwyb@/:vkxjqz";
  const std::size_t rank = kMostCommonFirst.find(static_cast<char>(c));
  if (rank != std::string_view::npos) return static_cast<int>(kMostCommonFirst.size() - rank) + 1;
  return is_continuation(c) ? 1 : 0;
}

#if VELDRA_SSE2
bool has_avx2() noexcept {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Tests two probes for 32 start positions at once, while whole blocks of `count` starts remain:
// answers the first start where both hold, or where it stopped, which the caller tests further.
// `a` and `b` point at the probed bytes of start 0.
[[gnu::target("avx2")]] std::size_t skip_without_starts(const unsigned char* a, unsigned char a_bit,
                                                         unsigned char a_value, const unsigned char* b,
                                                         unsigned char b_bit, unsigned char b_value,
                                                         std::size_t count) noexcept {
  const __m256i a_bits = _mm256_set1_epi8(static_cast<char>(a_bit));
  const __m256i a_values = _mm256_set1_epi8(static_cast<char>(a_value));
  const __m256i b_bits = _mm256_set1_epi8(static_cast<char>(b_bit));
  const __m256i b_values = _mm256_set1_epi8(static_cast<char>(b_value));
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(x, a_bits), a_values),
                                          _mm256_cmpeq_epi8(_mm256_or_si256(y, b_bits), b_values));
    const unsigned starts = static_cast<unsigned>(_mm256_movemask_epi8(both));
    if (starts != 0) return i + static_cast<std::size_t>(__builtin_ctz(starts));
  }
  return i;
}
#endif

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

NeedleMatcher::Probe NeedleMatcher::probe(std::string_view needle, CaseMode mode, std::size_t offset) noexcept {
  const unsigned char byte = mode == CaseMode::Insensitive ? fold(static_cast<unsigned char>(needle[offset]))
                                                            : static_cast<unsigned char>(needle[offset]);
  const unsigned char case_bit = mode == CaseMode::Insensitive && is_lower_letter(byte) ? 0x20 : 0;
  return Probe{offset, case_bit, byte};
}

NeedleMatcher::NeedleMatcher(std::string_view needle, CaseMode mode) noexcept : needle_(needle), mode_(mode) {
  const auto probe_at = [&](std::size_t offset) { return probe(needle, mode, offset); };
  // The rarest byte, then the rarest other one (another value if there is one), so that both
  // together seldom hold by chance.
  std::size_t rarest = 0;
  for (std::size_t k = 1; k < needle.size(); ++k) {
    if (commonness(probe_at(k).value) < commonness(probe_at(rarest).value)) rarest = k;
  }
  std::size_t second = rarest;
  const auto better_second = [&](std::size_t k) {
    if (second == rarest) return true;
    const bool repeats = probe_at(k).value == probe_at(rarest).value;
    const bool second_repeats = probe_at(second).value == probe_at(rarest).value;
    if (repeats != second_repeats) return !repeats;
    return commonness(probe_at(k).value) < commonness(probe_at(second).value);
  };
  for (std::size_t k = 0; k < needle.size(); ++k) {
    if (k != rarest && better_second(k)) second = k;
  }
  if (!needle.empty()) {
    rarest_ = probe_at(rarest);
    second_ = probe_at(second);
  }
}

NeedleMatcher::NeedleMatcher(std::string_view needle, CaseMode mode, std::string_view sample) noexcept
    : NeedleMatcher(needle, mode) {
  constexpr std::size_t kMostProbed = 8;  // pairs among the needle's first bytes
  const unsigned char* p = bytes_of(sample);
  const auto times_both_hold = [&](const Probe& a, const Probe& b) {
    const std::size_t reach = std::max(a.offset, b.offset);
    std::size_t times = 0;
    for (std::size_t at = 0; at + reach < sample.size(); ++at) times += a.holds(p + at) && b.holds(p + at) ? 1 : 0;
    return times;
  };
  std::size_t fewest = times_both_hold(rarest_, second_);
  const std::size_t probed = std::min(needle.size(), kMostProbed);
  for (std::size_t i = 0; i < probed && fewest > 0; ++i) {
    for (std::size_t j = i + 1; j < probed && fewest > 0; ++j) {
      const Probe a = probe(needle, mode, i);
      const Probe b = probe(needle, mode, j);
      const std::size_t times = times_both_hold(a, b);
      if (times < fewest) {
        fewest = times;
        rarest_ = a;
        second_ = b;
      }
    }
  }
}

std::size_t NeedleMatcher::candidate(const char* text, std::size_t from, std::size_t end) const noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
#if VELDRA_SSE2
  if (has_avx2() && from + 32 <= end) {
    const std::size_t blocks = (end - from) / 32 * 32;
    const std::size_t skipped = skip_without_starts(p + from + rarest_.offset, rarest_.case_bit, rarest_.value,
                                                    p + from + second_.offset, second_.case_bit, second_.value,
                                                    end - from);
    // Inside the whole blocks it stopped at a start; past them the rest is tested below.
    if (skipped < blocks) return from + skipped;
    from += skipped;
  }
  // Both probes for 16 start positions at once; a set bit of the mask is a start where both hold.
  const __m128i rarest_bit = _mm_set1_epi8(static_cast<char>(rarest_.case_bit));
  const __m128i rarest_value = _mm_set1_epi8(static_cast<char>(rarest_.value));
  const __m128i second_bit = _mm_set1_epi8(static_cast<char>(second_.case_bit));
  const __m128i second_value = _mm_set1_epi8(static_cast<char>(second_.value));
  for (; from + 16 <= end; from += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from + rarest_.offset));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from + second_.offset));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, rarest_bit), rarest_value),
                                       _mm_cmpeq_epi8(_mm_or_si128(b, second_bit), second_value));
    const int starts = _mm_movemask_epi8(both);
    if (starts != 0) return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(starts)));
  }
#endif
  while (from < end && !(rarest_.holds(p + from) && second_.holds(p + from))) ++from;
  return from;
}

std::size_t NeedleMatcher::find(std::string_view text, std::size_t from) const noexcept {
  if (needle_.empty() || text.size() < needle_.size()) return std::string_view::npos;
  const std::size_t end = text.size() - needle_.size() + 1;  // one past the last possible start
  for (std::size_t at = from; at < end; ++at) {
    at = candidate(text.data(), at, end);
    if (at < end && window_matches(text, at)) return at;
  }
  return std::string_view::npos;
}

bool NeedleMatcher::window_matches(std::string_view text, std::size_t at) const noexcept {
  const std::string_view window = text.substr(at, needle_.size());
  if (mode_ == CaseMode::Sensitive) return window == needle_;
  const std::size_t after = at + needle_.size();
  return !is_continuation(static_cast<unsigned char>(text[at])) &&
         (after == text.size() || !is_continuation(static_cast<unsigned char>(text[after]))) &&
         equals_ignoring_ascii_case(window, needle_);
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
