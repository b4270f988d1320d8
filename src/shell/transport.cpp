/*
 * Builds the JSON replies for the page and parses its host messages; plain values go through
 * to_json_text, while results that already are JSON are spliced in unchanged.
 */
#include "shell/transport.hpp"

#include "core/arguments.hpp"

namespace veldra::shell {

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ok_reply_from_json(std::string_view result_json) {
  std::string text = R"({"ok":)";
  text += result_json;
  text += '}';
  return text;
}

std::string ok_reply(const nlohmann::json& value) { return ok_reply_from_json(to_json_text(value)); }

std::string error_reply(std::string_view message) {
  return to_json_text({{"err", std::string(message)}});
}

std::string encode_reply(const Reply& reply) {
  return reply.ok ? ok_reply_from_json(reply.text) : error_reply(reply.text);
}

Result<ShellMessage> read_shell_message(std::string_view json_text) {
  auto parsed = parse_json(json_text);
  if (!parsed || !parsed->is_object() || !parsed->contains("op") || !(*parsed)["op"].is_string())
    return Error{"A host message needs an op name"};
  // The op is copied out before the parsed object moves into the message, because afterwards it
  // would be read from a moved-from value.
  std::string op = (*parsed)["op"].get<std::string>();
  return ShellMessage{std::move(op), std::move(parsed).value()};
}

}  // namespace veldra::shell
