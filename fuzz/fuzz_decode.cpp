// Arbitrary file contents through the decoding rule: whatever comes out must be UTF-8 text that
// the rest of the core can trust, and UTF-8 files must come through unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/encoding.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const veldra::Result<veldra::Decoding> decoding = veldra::decode_file_bytes(bytes);
  const bool starts_with_bom = bytes.starts_with("\xEF\xBB\xBF");
  const std::string_view body = bytes.substr(starts_with_bom ? 3 : 0);
  if (!decoding) {
    // Only a UTF-16 mark, or a second UTF-8 mark, can lead to a failure.
    require(!veldra::is_valid_utf8(body));
    require(body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF") || body.starts_with("\xEF\xBB\xBF"));
    return 0;
  }
  require(decoding->has_bom == starts_with_bom);
  if (decoding->converted) {
    require(!veldra::is_valid_utf8(body));
    require(veldra::is_valid_utf8(*decoding->converted));
  } else {
    require(decoding->utf8_body.data() == body.data() && decoding->utf8_body.size() == body.size());
    require(veldra::is_valid_utf8(decoding->utf8_body));
  }
  return 0;
}
