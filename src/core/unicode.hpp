#pragma once
// Unicode rules shared by filtering, sorting and statistics.
#include <string>
#include <string_view>

namespace veldra {

// The text without Unicode White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// Blank: nothing is left once White_Space is removed from both ends.
inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// The full Unicode lower-case mapping (one character may become several), locale-independent.
std::string to_lower_full(std::string_view text);

}  // namespace veldra
