#pragma once
// The number syntax shared by sorting and column statistics.
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veldra {

// The value of a text that is, as a whole, a decimal number: an optional sign, digits with at most
// one decimal point (at least one digit), an optional exponent; or, after the sign, inf, infinity
// or nan in any letter case. No blanks, thousands separators or hexadecimal. Values beyond the
// double range become infinite (or zero when too small). Callers trim the text first.
std::optional<double> parse_number(std::string_view text);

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
