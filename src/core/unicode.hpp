#pragma once
// Unicode rules shared by filtering, sorting and statistics.
#include <string>
#include <string_view>

namespace veldra {

namespace detail {
std::string_view trim_white_space_at_ends(std::string_view text);
}

// The text without Unicode White_Space characters at either end. Most cells begin and end with a
// visible ASCII character, which no white space is or ends with in UTF-8: those take no call.
inline std::string_view trim_white_space(std::string_view text) {
  const auto visible = [](char c) { return static_cast<unsigned char>(c - '!') <= '~' - '!'; };
  if (!text.empty() && visible(text.front()) && visible(text.back())) return text;
  return detail::trim_white_space_at_ends(text);
}

// Blank: nothing is left once White_Space is removed from both ends.
inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// The full Unicode lower-case mapping (one character may become several), locale-independent.
std::string to_lower_full(std::string_view text);

}  // namespace veldra
