#pragma once
// The text that crosses between the page and the host. Everything is JSON text, so no value of
// the page is ever turned into script source and NUL or lone surrogates survive as escapes.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/bridge.hpp"
#include "core/commands.hpp"
#include "core/result.hpp"

namespace veldra::shell {

// {"ok": RESULT} around a result that already is JSON text; it is spliced, not parsed again.
std::string ok_reply_from_json(std::string_view result_json);
// {"ok": VALUE}
std::string ok_reply(const nlohmann::json& value);
// {"err": "message"}
std::string error_reply(std::string_view message);
// The page's answer to one core command.
std::string encode_reply(const Reply& reply);

// JSON text of a value. Text that is not valid UTF-8 (a file name in another encoding, say)
// is written with U+FFFD in place of the broken bytes rather than failing.
std::string to_json_text(const nlohmann::json& value);

// A host-service message from the page: {op, ...fields}, as the JSON text WebKit makes of it.
// Read like the core's arguments: an escaped lone surrogate becomes U+FFFD.
struct ShellMessage {
  std::string op;
  Json fields;
};
Result<ShellMessage> read_shell_message(std::string_view json_text);

}  // namespace veldra::shell
