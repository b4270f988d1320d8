#pragma once
// Decoding a command's JSON arguments against what the command declares.
#include <string>
#include <string_view>

#include "core/commands.hpp"

namespace veldra {

// Checks and decodes every declared argument; extra keys are ignored. A missing or mistyped
// argument fails with a message naming the command and the argument.
Result<Args> decode_arguments(const CommandSpec& command, std::string_view json_text);

// Parses JSON strictly (also refusing NUL bytes and nesting deeper than 100 levels), except that escaped lone UTF-16 surrogates ("\ud800"), which JavaScript
// strings may hold but UTF-8 cannot, become U+FFFD instead of failing the whole call.
Result<Json> parse_json(std::string_view text);

}  // namespace veldra
