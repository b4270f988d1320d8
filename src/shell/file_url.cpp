#include "shell/file_url.hpp"

#include <algorithm>
#include <cctype>

#include <glib.h>

namespace veldra::shell {
namespace {

constexpr std::string_view kScheme = "file:";

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return std::nullopt;  // a path cannot hold NUL
    out += byte;
    i += 2;
  }
  return out;
}

// The part after "file:": "//host/path" or "/path". Returns the encoded path or nothing.
std::optional<std::string_view> local_path_part(std::string_view rest) {
  if (!rest.starts_with("//")) return rest.starts_with('/') ? std::optional(rest) : std::nullopt;
  rest.remove_prefix(2);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !equals_ignoring_case(host, "localhost")) return std::nullopt;
  return rest.substr(slash);
}

}  // namespace

bool is_file_url(std::string_view text) {
  return text.size() >= kScheme.size() && equals_ignoring_case(text.substr(0, kScheme.size()), kScheme);
}

std::optional<std::string> path_from_file_url(std::string_view url) {
  if (!is_file_url(url)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  // Like GLib, take a raw '?' or '#' as a URL that names more than a file: such characters of a
  // file name arrive percent-encoded.
  if (url.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  const auto encoded = local_path_part(url);
  if (!encoded) return std::nullopt;
  auto path = percent_decode(*encoded);
  if (!path || !g_utf8_validate_len(path->data(), path->size(), nullptr)) return std::nullopt;
  return path;
}

}  // namespace veldra::shell
