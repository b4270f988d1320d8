/*
 * Turns a command's JSON text into typed values, or into an error message that names the command.
 * decode_arguments hands the text to parse_json, which refuses shapes the JSON library would
 * mishandle, rewrites lone surrogate escapes on a copy and only then parses. The resulting object
 * is checked against the declared parameters, with decode_value accepting or refusing each value
 * by its kind. The first failure ends the decoding, so a caller gets a complete set of arguments
 * or none.
 */
#include "core/arguments.hpp"

namespace veldra {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of a "\uXXXX" escape starting at text[i], or -1.
int escaped_unit(std::string_view text, size_t i) {
  // The length check comes first, so a position at or past the end gives -1 without reading a
  // character.
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const int digit = hex_digit(text[k]);
    if (digit < 0) return -1;
    // The unit is built from the left: "00e9" goes 0, 0, 14, then 14 * 16 + 9 = 233.
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const int unit = escaped_unit(text, i);
    if (unit < 0) {  // another escape: copy it whole so "\\\\u" is not misread
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    // A high unit directly followed by a low one is a valid pair and is copied whole, 12
    // characters: 11 are skipped here and the loop's ++i skips the last.
    if (is_high(unit) && is_low(escaped_unit(text, i + 6))) {
      out.append(text.substr(i, 12));
      i += 11;
    } else if (is_high(unit) || is_low(unit)) {
      // The replacement is six characters long like the escape it replaces, so the output never
      // outgrows the reserved size.
      out.append("\\ufffd");
      i += 5;
    } else {
      out.append(text.substr(i, 6));
      i += 5;
    }
  }
  return out;
}

const char* describe(ArgKind kind) {
  switch (kind) {
    case ArgKind::Index:
      return "a non-negative integer";
    case ArgKind::OptionalIndex:
      return "a non-negative integer or null";
    case ArgKind::Text:
      return "a text";
    case ArgKind::Flag:
      return "true or false";
  }
  return "";
}

std::optional<Args::Value> decode_value(const Json& value, ArgKind kind) {
  switch (kind) {
    case ArgKind::Index:
      // The parser stores only integers without a minus sign as unsigned, so -1 and 1.0 are both
      // refused.
      if (value.is_number_unsigned()) return Args::Value(value.get<uint64_t>());
      return std::nullopt;
    case ArgKind::OptionalIndex:
      // Null is a decoded value here, an empty optional, while returning std::nullopt means the
      // value does not fit the kind.
      if (value.is_null()) return Args::Value(std::optional<uint64_t>());
      if (value.is_number_unsigned()) return Args::Value(std::optional<uint64_t>(value.get<uint64_t>()));
      return std::nullopt;
    case ArgKind::Text:
      if (value.is_string()) return Args::Value(value.get<std::string>());
      return std::nullopt;
    case ArgKind::Flag:
      if (value.is_boolean()) return Args::Value(value.get<bool>());
      return std::nullopt;
  }
  return std::nullopt;
}

// Nesting deeper than this is refused before parsing: the JSON library reads any depth, but
// printing, copying and destroying such a value recurse and would overflow the stack.
constexpr size_t kMaxDepth = 100;

// What the JSON library would misread: a NUL byte ends its input early, silently.
Status check_shape(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return Error{"invalid JSON: NUL byte"};
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so an escaped quote does not end the string; brackets inside
      // strings are not counted.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return Error{"invalid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels"};
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return Done{};
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  VELDRA_TRY(check_shape(text));
  const bool has_escapes = text.find("\\u") != std::string_view::npos;
  const std::string cleaned = has_escapes ? replace_lone_surrogates(text) : std::string{};
  Json value = Json::parse(has_escapes ? std::string_view(cleaned) : text, nullptr, false);
  if (value.is_discarded()) return Error{"invalid JSON"};
  return value;
}

Result<Args> decode_arguments(const CommandSpec& command, std::string_view json_text) {
  const std::string name(command.name);
  Json object = Json::object();
  // Blank text counts as an object without arguments, as null does below; a command that declares
  // parameters then reports its first one as missing.
  if (json_text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    Result<Json> parsed = parse_json(json_text);
    if (!parsed) return Error{"Invalid arguments for command '" + name + "': " + parsed.error()};
    object = std::move(parsed).value();
  }
  if (object.is_null()) object = Json::object();
  if (!object.is_object()) return Error{"Invalid arguments for command '" + name + "': expected an object"};

  Args args;
  for (const ParamSpec& param : command.params) {
    const auto it = object.find(param.name);
    const std::string key(param.name);
    if (it == object.end()) return Error{"Missing argument '" + key + "' for command '" + name + "'"};
    std::optional<Args::Value> value = decode_value(*it, param.kind);
    if (!value) {
      return Error{"Invalid argument '" + key + "' for command '" + name + "': expected " + describe(param.kind)};
    }
    args.add(param.name, std::move(*value));
  }
  return args;
}

}  // namespace veldra
