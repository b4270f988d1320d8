#include "core/encoding.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "core/simd.hpp"

namespace veldra {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

const unsigned char* bytes_of(std::string_view text) noexcept {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// How many bytes from `p` on are ASCII. Every file open runs this over the whole file, so it
// looks at 32 bytes per step where SSE2 is there and at 8 otherwise.
std::size_t ascii_run(const unsigned char* p, std::size_t n) noexcept {
  std::size_t i = 0;
#if VELDRA_SSE2
  const auto load = [p](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
  };
  while (i + 32 <= n && _mm_movemask_epi8(_mm_or_si128(load(i), load(i + 16))) == 0) {
    i += 32;
  }
  for (; i + 16 <= n; i += 16) {
    if (const int high = _mm_movemask_epi8(load(i)); high != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    }
  }
#else
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) break;
  }
#endif
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Length of the well-formed sequence starting with the non-ASCII byte `p[0]`, or 0 when there is
// none. The allowed range of the second byte depends on the lead byte; that range is what rules
// out overlong forms, surrogates and values above U+10FFFF.
std::size_t sequence_length(const unsigned char* p, std::size_t available) noexcept {
  const unsigned char lead = p[0];
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Writes the UTF-8 form of a scalar value (never a surrogate) and returns its length.
constexpr std::size_t put_utf8(char32_t code, char* out) noexcept {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

Error failure(std::string_view encoding) {
  return Error{"Could not decode as " + std::string(encoding)};
}

// windows-1252 maps 0x00-0x7F and 0xA0-0xFF to the same code points; only 0x80-0x9F differ,
// five of them staying C1 controls.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

struct EncodedChar {
  char bytes[3];
  unsigned char length;
};

// The UTF-8 form of every windows-1252 byte, worked out at compile time.
constexpr std::array<EncodedChar, 256> kWindows1252Utf8 = [] {
  std::array<EncodedChar, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const bool high = byte >= 0x80 && byte < 0xA0;
    const char32_t code = high ? kWindows1252High[byte - 0x80] : static_cast<char32_t>(byte);
    table[byte].length = static_cast<unsigned char>(put_utf8(code, table[byte].bytes));
  }
  return table;
}();

std::string decode_windows_1252(std::string_view body) {
  const unsigned char* in = bytes_of(body);
  const std::size_t n = body.size();
  // Every byte above 0x7F becomes at most three bytes: size the output once by that bound.
  std::size_t high_bytes = 0;
  for (std::size_t i = 0; i < n; ++i) high_bytes += in[i] >> 7;
  std::string text(n + 2 * high_bytes, '\0');
  char* out = text.data();
  for (std::size_t i = 0; i < n;) {
    const std::size_t run = ascii_run(in + i, n - i);
    std::memcpy(out, in + i, run);
    out += run;
    i += run;
    if (i == n) break;
    // Copying all three bytes stays within the three the bound gave this character.
    const EncodedChar& encoded = kWindows1252Utf8[in[i++]];
    std::memcpy(out, encoded.bytes, sizeof encoded.bytes);
    out += encoded.length;
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

enum class ByteOrder { Little, Big };

char32_t code_unit(const unsigned char* p, ByteOrder order) noexcept {
  return order == ByteOrder::Little ? char32_t{p[0]} | char32_t{p[1]} << 8
                                    : char32_t{p[0]} << 8 | char32_t{p[1]};
}

// Decodes UTF-16 without its byte-order mark. Any malformed input (an odd trailing byte, a lone
// surrogate) fails the whole decoding, so there is never a replacement character to produce.
Result<std::string> decode_utf16(std::string_view body, ByteOrder order) {
  const std::string_view name = order == ByteOrder::Little ? "UTF-16LE" : "UTF-16BE";
  if (body.size() % 2 != 0) return failure(name);
  const unsigned char* in = bytes_of(body);
  const std::size_t units = body.size() / 2;
  // A code unit becomes at most three bytes, a surrogate pair four: size the output once.
  std::size_t bound = 0;
  for (std::size_t k = 0; k < units; ++k) {
    const char32_t unit = code_unit(in + 2 * k, order);
    bound += 1 + (unit >= 0x80) + (unit >= 0x800);
  }
  std::string text(bound, '\0');
  char* out = text.data();
  for (std::size_t k = 0; k < units; ++k) {
    char32_t code = code_unit(in + 2 * k, order);
    if (code >= 0xD800 && code <= 0xDFFF) {
      if (code >= 0xDC00 || k + 1 == units) return failure(name);
      const char32_t trail = code_unit(in + 2 * ++k, order);
      if (trail < 0xDC00 || trail > 0xDFFF) return failure(name);
      code = 0x10000 + ((code - 0xD800) << 10) + (trail - 0xDC00);
    }
    out += put_utf8(code, out);
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

// The body is not UTF-8: pick the encoding by its first bytes and decode it as the WHATWG
// decode algorithm does, whose byte-order-mark sniffing removes the mark that made the pick.
Result<std::string> decode_fallback(std::string_view body) {
  if (body.starts_with(kUtf16LeBom)) return decode_utf16(body.substr(2), ByteOrder::Little);
  if (body.starts_with(kUtf16BeBom)) return decode_utf16(body.substr(2), ByteOrder::Big);
  // A UTF-8 mark here switches that algorithm to UTF-8. The mark is well-formed and the body is
  // not, so the rest after it is not either: that decoding always meets an error.
  if (body.starts_with(kUtf8Bom)) return failure("windows-1252");
  return decode_windows_1252(body);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  const unsigned char* p = bytes_of(bytes);
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      i += ascii_run(p + i, n - i);
      continue;
    }
    const std::size_t length = sequence_length(p + i, n - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

Result<Decoding> decode_file_bytes(std::string_view bytes) {
  Decoding decoding;
  decoding.has_bom = bytes.starts_with(kUtf8Bom);
  const std::string_view body = decoding.has_bom ? bytes.substr(kUtf8Bom.size()) : bytes;
  if (is_valid_utf8(body)) {
    decoding.utf8_body = body;
    return decoding;
  }
  decoding.converted = VELDRA_TRY(decode_fallback(body));
  return decoding;
}

}  // namespace veldra
