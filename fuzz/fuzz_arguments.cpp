// Decoding a command's arguments never crashes, and what it accepts has the declared kinds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/arguments.hpp"

// Picks a command from the table with the first input byte, decodes the remaining bytes as its
// JSON arguments, and reads every accepted argument back through the accessor for its declared
// kind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size == 0) return 0;
  const auto& table = command_table();
  const CommandSpec& command = table[data[0] % table.size()];
  // A one-byte input leaves empty text here, which decode_arguments takes as an object without
  // arguments.
  const std::string_view json(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)parse_json(json);
  Result<Args> args = decode_arguments(command, json);
  if (!args) return 0;
  for (const ParamSpec& param : command.params) {
    switch (param.kind) {
      case ArgKind::Index:
        (void)args->index(param.name);
        break;
      case ArgKind::OptionalIndex:
        (void)args->optional_index(param.name);
        break;
      case ArgKind::Text:
        (void)args->text(param.name);
        break;
      case ArgKind::Flag:
        (void)args->flag(param.name);
        break;
    }
  }
  return 0;
}
