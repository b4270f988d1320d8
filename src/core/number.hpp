#pragma once
// The number syntax shared by sorting and column statistics.
#include <optional>
#include <string_view>

namespace veldra {

// The value of a text that is, as a whole, a decimal number: an optional sign, digits with at most
// one decimal point (at least one digit), an optional exponent; or, after the sign, inf, infinity
// or nan in any letter case. No blanks, thousands separators or hexadecimal. Values beyond the
// double range become infinite (or zero when too small). Callers trim the text first.
std::optional<double> parse_number(std::string_view text);

}  // namespace veldra
