/*
 * Takes one leading sign off the text, tries the words for infinity and nan, and lets the rest
 * through to std::from_chars only after a full syntax check. The sign goes onto the result, so the
 * steps between see unsigned text. from_chars reports too large and too small with the same error,
 * so the text is then looked at again to choose infinity or zero.
 */
#include "core/number.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "core/text.hpp"

namespace veldra {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_digits(std::string_view text, size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

// Digits with at most one point and at least one digit, then an optional exponent.
bool is_decimal(std::string_view text) {
  const size_t integer_end = skip_digits(text, 0);
  size_t at = integer_end;
  size_t digits = integer_end;
  if (at < text.size() && text[at] == '.') {
    const size_t fraction_end = skip_digits(text, at + 1);
    // `at` is still on the point, hence the 1 taken off: "12.5" has 2 + (4 - 2 - 1) = 3 digits.
    // "5." and ".5" pass, "." does not.
    digits += fraction_end - at - 1;
    at = fraction_end;
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const size_t exponent_end = skip_digits(text, at);
    if (exponent_end == at) return false;
    at = exponent_end;
  }
  return at == text.size();
}

// For a valid decimal the parser found out of range: whether it is too large (rather than too
// small), from the position of its first significant digit and its exponent.
bool is_too_large(std::string_view text) {
  const size_t mantissa_end = std::min(text.find_first_of("eE"), text.size());
  const size_t point = std::min(text.find('.'), mantissa_end);
  const size_t first = text.find_first_of("123456789");
  if (first == std::string_view::npos || first >= mantissa_end) return false;
  // In "0.001e400" the first significant digit is at 4 and the point at 1, giving -3, and the
  // exponent makes it 397: too large. Only the sign of the sum matters.
  int64_t magnitude = first < point ? static_cast<int64_t>(point - first) : -static_cast<int64_t>(first - point);
  if (mantissa_end < text.size()) {
    std::string_view exponent = text.substr(mantissa_end + 1);
    const bool negative = exponent.front() == '-';
    if (exponent.front() == '+' || negative) exponent.remove_prefix(1);
    int64_t value = 0;
    // The cap keeps an exponent of many digits from overflowing the integer.
    for (const char c : exponent) value = std::min<int64_t>(value * 10 + (c - '0'), 1'000'000'000);
    magnitude += negative ? -value : value;
  }
  return magnitude > 0;
}

}  // namespace

bool parse_other_number(std::string_view text, double& value) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity")) {
    value = negative ? -kInfinity : kInfinity;
    return true;
  }
  if (equals_ignoring_ascii_case(text, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // from_chars alone would accept "12abc" by stopping at the "a".
  if (!is_decimal(text)) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out of range, from_chars leaves `value` unset.
  if (error == std::errc::result_out_of_range) value = is_too_large(text) ? kInfinity : 0.0;
  if (negative) value = -value;
  return true;
}

}  // namespace veldra
