#pragma once
// Turning the bytes of a table file into UTF-8 text: UTF-8 with or without a byte-order mark,
// UTF-16 behind a UTF-16 byte-order mark, and windows-1252 for everything else.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace veldra {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

// How a file's bytes read as text.
struct Decoding {
  bool has_bom = false;                  // the bytes began with EF BB BF
  std::optional<std::string> converted;  // set when the body was not UTF-8: the decoded UTF-8 text
  std::string_view utf8_body;            // when not converted: the body (after a UTF-8 BOM) within the input, not copied
};

// The full decoding rule for the contents of a file. The error message is "Could not decode as UTF-16LE"
// (or UTF-16BE, windows-1252 — in practice only UTF-16 can fail); the caller adds "Encoding error: ".
Result<Decoding> decode_file_bytes(std::string_view bytes);

}  // namespace veldra
