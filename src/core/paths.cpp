/*
 * Picks the name out of a path text and turns a dialog's answer into a path. A chosen path is only
 * checked for UTF-8, while a URL goes through scheme, host and percent-decoding first and is
 * checked afterwards, because decoding can produce any bytes. Failures travel as nullopt inside
 * and become an Error only in the last function.
 */
#include "core/paths.hpp"

#include <algorithm>
#include <vector>

#include "core/encoding.hpp"
#include "core/text.hpp"

namespace veldra {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A drive such as "C:" is a root, not a name.
bool is_drive(std::string_view component) {
  return component.size() == 2 && component[1] == ':' &&
         ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z'));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Gives nullopt for a "%" without two hex digits after it, rather than keeping it as text.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    // Steps over both hex digits, so decoded output is never decoded again: "%2541" becomes "%41",
    // not "A".
    i += 2;
  }
  return out;
}

// Only `text` is folded to lower case, so `prefix` must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); });
}

}  // namespace

// The answer is a view into `path` and lives no longer than the caller's text. Components that are
// "." are passed over, so "data/./" gives "data".
std::optional<std::string_view> ordinary_name_of(std::string_view path) {
  std::string_view last;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    const size_t start = i;
    while (i < path.size() && !is_separator(path[i])) ++i;
    const std::string_view component = path.substr(start, i - start);
    if (!component.empty() && component != ".") last = component;
  }
  // A path that ends in "..", or is only a root, has no name of its own.
  const bool ordinary = !last.empty() && last != ".." && !is_drive(last) && is_valid_utf8(last);
  return ordinary ? std::optional<std::string_view>(last) : std::nullopt;
}

std::string file_name_of(std::string_view path) { return std::string(ordinary_name_of(path).value_or(path)); }

std::string with_csv_extension(std::string path) {
  // The size test comes first because size() - 4 would wrap around for a shorter path. "data.txt"
  // becomes "data.txt.csv".
  const bool has_extension = path.size() >= 4 && equals_ignoring_ascii_case(std::string_view(path).substr(path.size() - 4), ".csv");
  return has_extension ? path : path + ".csv";
}

std::optional<std::string> file_url_to_path(std::string_view url) {
  constexpr std::string_view scheme = "file://";
  if (!starts_with_ignoring_case(url, scheme)) return std::nullopt;
  std::string_view rest = url.substr(scheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  // With the length fixed at 9, the prefix test becomes a comparison of the whole host, so
  // "localhost2" is refused.
  if (!host.empty() && !(host.size() == 9 && starts_with_ignoring_case(host, "localhost"))) return std::nullopt;
  std::string_view path = rest.substr(slash);
  // The query and fragment are cut before decoding, so an encoded "%3F" or "%23" stays part of the
  // file name. When neither mark is present, both finds give npos and substr keeps everything.
  path = path.substr(0, std::min(path.find('?'), path.find('#')));
  std::optional<std::string> decoded = percent_decode(path);
  // A "%00" decodes to a zero byte, at which system calls taking C strings would end the path
  // early.
  if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

Result<std::string> path_from_choice(const DialogChoice& choice) {
  if (choice.kind == DialogChoice::Kind::Path) {
    if (!is_valid_utf8(choice.text)) return Error{"Invalid path"};
    return choice.text;
  }
  std::optional<std::string> path = file_url_to_path(choice.text);
  if (!path || !is_valid_utf8(*path)) return Error{"Cannot convert URL to path"};
  return *path;
}

}  // namespace veldra
