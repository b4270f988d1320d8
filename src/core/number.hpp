#pragma once
// The number syntax shared by sorting and column statistics.
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veldra {

// The texts parse_number does not compute directly: exponents, long digit runs, inf and nan.
bool parse_other_number(std::string_view text, double& value);

namespace number_detail {

// Adds the digits from `at` on to `digits`; answers where they end.
inline const char* read_digits(const char* at, const char* end, uint64_t& digits) {
  for (; at != end; ++at) {
    const unsigned digit = static_cast<unsigned char>(*at) - unsigned{'0'};
    if (digit > 9) break;
    digits = digits * 10 + digit;
  }
  return at;
}

// Plain decimals of at most 15 digits without an exponent, most numbers in tables, computed
// directly: the digits as an integer and the power of ten are both exact doubles, so their
// quotient is the correctly rounded value, the one from_chars gives. False for other texts. The
// value is not answered as an optional: passed through memory, that stalled every call.
inline bool short_decimal(std::string_view text, double& value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
                                            1e14, 1e15};
  const char* const end = text.data() + text.size();
  uint64_t digits = 0;
  const char* at = read_digits(text.data(), end, digits);
  size_t count = static_cast<size_t>(at - text.data());
  size_t fraction = 0;
  if (at != end && *at == '.') {
    const char* const fraction_begin = ++at;
    at = read_digits(at, end, digits);
    fraction = static_cast<size_t>(at - fraction_begin);
    count += fraction;
  }
  if (at != end || count == 0 || count > 15) return false;
  value = static_cast<double>(digits) / kPowersOfTen[fraction];
  return true;
}

}  // namespace number_detail

// The value of a text that is, as a whole, a decimal number: an optional sign, digits with at most
// one decimal point (at least one digit), an optional exponent; or, after the sign, inf, infinity
// or nan in any letter case. No blanks, thousands separators or hexadecimal. Values beyond the
// double range become infinite (or zero when too small). Callers trim the text first.
// Answers whether the text is a number and sets `value` when it is. Inline and without an
// optional, so that a scan's loop keeps a short decimal's value in a register: an optional went
// through memory, written in two parts and read back whole, which stalled every cell.
inline bool parse_number(std::string_view text, double& value) {
  const bool negative = !text.empty() && text.front() == '-';
  const bool signed_text = negative || (!text.empty() && text.front() == '+');
  if (number_detail::short_decimal(signed_text ? text.substr(1) : text, value)) {
    if (negative) value = -value;
    return true;
  }
  return parse_other_number(text, value);
}
// The same as an optional, for work that is not a scan over many cells.
inline std::optional<double> parse_number(std::string_view text) {
  double value = 0;
  return parse_number(text, value) ? std::optional<double>(value) : std::nullopt;
}

// The bits of a number (not a nan) as an unsigned integer whose order is the numbers' order, -0
// just before 0: sorting and selecting work on these.
inline uint64_t order_key(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}
inline double number_of_order_key(uint64_t key) {
  return std::bit_cast<double>(key >> 63 ? key & ~(uint64_t{1} << 63) : ~key);
}

}  // namespace veldra
