/*
 * Checks how file bytes become UTF-8 text and which byte sequences count as valid UTF-8. A table
 * of small inputs pins down the choice between UTF-8, UTF-16 and windows-1252, along with the
 * reported mark and the error messages. Further tests cover the single-byte mapping, the absence
 * of a copy for UTF-8 input, and long inputs in which a sequence may fall at different offsets. A
 * decoding holds either converted text or a view into the caller's bytes, so those bytes must
 * outlive it wherever the view is read.
 */
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace veldra {
namespace {

using namespace std::string_literals;

// Converted text wins when present; otherwise the body is a view of the input bytes and is copied
// out here.
std::string text_of(const Decoding& decoding) {
  return decoding.converted ? *decoding.converted : std::string(decoding.utf8_body);
}

// For a failing case only the error text is compared, so has_bom has no effect there.
struct DecodeCase {
  const char* name;
  std::string bytes;
  bool has_bom;
  std::string text;  // the decoded text, or the error message when `fails`
  bool fails = false;
};

// Literals with NUL bytes need the s suffix, or the string would end at the first NUL. Some are
// split because a hex escape swallows following hex digits: \xBF joined to caf would read on into
// c, a and f. The flag has_bom is true for a UTF-8 mark and false for UTF-16 marks. In the
// surrogate cases D83D and DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
const DecodeCase kDecodeCases[] = {
    {"empty file", "", false, ""},
    {"only a UTF-8 mark", "\xEF\xBB\xBF", true, ""},
    {"UTF-8 with a mark", "\xEF\xBB\xBF" "caf\xC3\xA9", true, "café"},
    {"UTF-8 without a mark", "caf\xC3\xA9", false, "café"},
    {"windows-1252", "caf\xE9", false, "café"},
    {"NUL bytes in windows-1252", "\0\xE9"s, false, "\0é"s},
    {"UTF-16 without a mark read as UTF-8", "a\0b\0"s, false, "a\0b\0"s},
    {"UTF-16 without a mark read as windows-1252", "\xE9\0"s, false, "é\0"s},
    {"UTF-16LE with a mark", "\xFF\xFE" "c\0a\0f\0\xE9\0"s, false, "café"},
    {"UTF-16BE with a mark", "\xFE\xFF\0c\0a\0f\0\xE9"s, false, "café"},
    {"UTF-16LE surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, false, "😀"},
    {"UTF-16BE surrogate pair", "\xFE\xFF\xD8\x3D\xDE\x00"s, false, "😀"},
    {"UTF-16LE mark alone", "\xFF\xFE", false, ""},
    {"UTF-16LE second mark kept as a character", "\xFF\xFE\xFF\xFE", false, "\xEF\xBB\xBF"},
    {"UTF-16LE with an odd trailing byte", "\xFF\xFE" "c\0a"s, false,
     "Could not decode as UTF-16LE", true},
    {"UTF-16BE with an odd trailing byte", "\xFE\xFF\0c\0"s, false,
     "Could not decode as UTF-16BE", true},
    {"UTF-16LE lone high surrogate at the end", "\xFF\xFE\x3D\xD8", false,
     "Could not decode as UTF-16LE", true},
    {"UTF-16LE high surrogate before a letter", "\xFF\xFE\x3D\xD8" "A\0"s, false,
     "Could not decode as UTF-16LE", true},
    {"UTF-16BE lone low surrogate", "\xFE\xFF\xDE\x00\0A"s, false,
     "Could not decode as UTF-16BE", true},
    {"UTF-16BE two high surrogates", "\xFE\xFF\xD8\x3D\xD8\x3D", false,
     "Could not decode as UTF-16BE", true},
    {"UTF-8 mark before invalid UTF-8", "\xEF\xBB\xBF" "caf\xE9", true, "café"},
    {"UTF-8 mark before UTF-16LE", "\xEF\xBB\xBF\xFF\xFE" "A\0"s, true, "A"},
    {"second UTF-8 mark kept in UTF-8", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", true, "\xEF\xBB\xBF" "a"},
    // The second mark switches the standard's decoding to UTF-8, which then meets the bad byte.
    {"second UTF-8 mark before invalid UTF-8", "\xEF\xBB\xBF\xEF\xBB\xBF\xE9", true,
     "Could not decode as windows-1252", true},
    {"overlong two-byte form", "\xC0\x80", false, "À€"},
    {"overlong three-byte form", "\xE0\x80\x80", false, "à€€"},
    {"UTF-8 encoded surrogate", "\xED\xA0\x80", false, "í\xC2\xA0€"},
    {"value above U+10FFFF", "\xF4\x90\x80\x80", false, "ô\xC2\x90€€"},
    {"highest scalar value", "\xF4\x8F\xBF\xBF", false, "\xF4\x8F\xBF\xBF"},
    {"truncated two-byte sequence at the end", "ab\xC3", false, "abÃ"},
    {"truncated four-byte sequence at the end", "ab\xF0\x9F\x98", false, "abðŸ˜"},
};

TEST(DecodeFileBytes, FollowsTheDecodingRuleForEachKindOfFile) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    const Result<Decoding> decoding = decode_file_bytes(c.bytes);
    ASSERT_EQ(decoding.ok(), !c.fails);
    if (c.fails) {
      EXPECT_EQ(decoding.error(), c.text);
      continue;
    }
    EXPECT_EQ(decoding->has_bom, c.has_bom);
    EXPECT_EQ(text_of(decoding.value()), c.text);
  }
}

TEST(DecodeFileBytes, ViewsUtf8BodiesInPlaceAfterTheMark) {
  const std::string bytes = "\xEF\xBB\xBF" "a,b\n";
  const Result<Decoding> decoding = decode_file_bytes(bytes);
  ASSERT_TRUE(decoding.ok());
  EXPECT_FALSE(decoding->converted.has_value());
  // Pointer equality proves that no copy was made: the body starts right behind the three bytes of
  // the mark.
  EXPECT_EQ(decoding->utf8_body.data(), bytes.data() + 3);
  EXPECT_EQ(decoding->utf8_body.size(), bytes.size() - 3);
}

TEST(DecodeFileBytes, MapsWindows1252ControlRangeToTheStandardsIndex) {
  // Indexed by byte - 0x80. The bytes 81, 8D, 8F, 90 and 9D have no printable character and map to
  // the control code point of the same number, so 0x81 becomes C2 81.
  const std::string_view expected[32] = {
      "€", "\xC2\x81", "‚", "ƒ", "„", "…", "†", "‡", "ˆ", "‰", "Š", "‹", "Œ", "\xC2\x8D", "Ž", "\xC2\x8F",
      "\xC2\x90", "‘", "’", "“", "”", "•", "–", "—", "˜", "™", "š", "›", "œ", "\xC2\x9D", "ž", "Ÿ",
  };
  for (int byte = 0x80; byte <= 0x9F; ++byte) {
    SCOPED_TRACE(byte);
    // The argument is a temporary that is gone after this line, so the checks read the converted
    // text and not the view.
    const Result<Decoding> decoding = decode_file_bytes(std::string(1, static_cast<char>(byte)));
    ASSERT_TRUE(decoding.ok());
    ASSERT_TRUE(decoding->converted.has_value());
    EXPECT_EQ(*decoding->converted, expected[byte - 0x80]);
  }
}

TEST(DecodeFileBytes, MapsWindows1252UpperHalfToLatin1) {
  for (int byte = 0xA0; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    const Result<Decoding> decoding = decode_file_bytes(std::string(1, static_cast<char>(byte)));
    ASSERT_TRUE(decoding.ok());
    // Two-byte UTF-8 of the code point equal to the byte: 0xE9 gives 0xC0 | 3 = C3 and 0x80 | 0x29
    // = A9.
    const std::string expected = {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
    EXPECT_EQ(decoding->converted, expected);
  }
}

// Long mixed input crosses the block steps of the ASCII scan at every offset; decoding must not
// depend on where a byte sits.
TEST(DecodeFileBytes, DecodesLongWindows1252TextByteForByte) {
  std::string bytes;
  std::string expected;
  for (int round = 0; round < 3; ++round) {
    // The strides 1, 2 and 3 place the same bytes at different offsets in each round. NUL is left
    // out.
    for (int byte = 1; byte < 256; byte += 1 + round) {
      const std::string one(1, static_cast<char>(byte));
      bytes += one;
      // A lone byte from 0x80 up is invalid UTF-8, so decoding it alone takes the windows-1252
      // path and gives its expected text.
      expected += byte < 0x80 ? one : *decode_file_bytes(one)->converted;
    }
  }
  const Result<Decoding> decoding = decode_file_bytes(bytes);
  ASSERT_TRUE(decoding.ok());
  EXPECT_EQ(decoding->converted, expected);
}

TEST(IsValidUtf8, AcceptsWellFormedAndRejectsMalformedSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // Valid and invalid cases sit on both sides of each limit: ED 9F BF is U+D7FF, the last value
  // before the surrogates, and ED A0 80 would be the first surrogate.
  const Case cases[] = {
      {"empty", "", true},
      {"ASCII with NUL", "a\0b"s, true},
      {"lowest two-byte", "\xC2\x80", true},
      {"highest two-byte", "\xDF\xBF", true},
      {"lowest three-byte", "\xE0\xA0\x80", true},
      {"last before surrogates", "\xED\x9F\xBF", true},
      {"first after surrogates", "\xEE\x80\x80", true},
      {"lowest four-byte", "\xF0\x90\x80\x80", true},
      {"highest scalar value", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation byte", "\x80", false},
      {"overlong two-byte C0", "\xC0\x80", false},
      {"overlong two-byte C1", "\xC1\xBF", false},
      {"overlong three-byte", "\xE0\x80\x80", false},
      {"overlong three-byte upper edge", "\xE0\x9F\xBF", false},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
      {"high surrogate", "\xED\xA0\x80", false},
      {"low surrogate", "\xED\xBF\xBF", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead byte F5", "\xF5\x80\x80\x80", false},
      {"byte FF", "\xFF", false},
      {"truncated two-byte", "\xC3", false},
      {"truncated three-byte", "\xE2\x82", false},
      {"truncated four-byte", "\xF0\x9F\x98", false},
      {"ASCII in place of a continuation", "\xE2\x82" "A", false},
      {"ASCII in place of a last continuation", "\xF0\x9F\x98" "A", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  }
}

// The ASCII scan takes 8, 16 and 32 bytes per step: a bad or good sequence at any offset of a
// long run, and a truncated one at the very end, must be seen wherever it falls.
TEST(IsValidUtf8, FindsSequencesAtEveryOffsetOfLongAsciiRuns) {
  for (std::size_t offset = 0; offset < 80; ++offset) {
    SCOPED_TRACE(offset);
    std::string text(100, 'x');
    // Replaces three letters with the three bytes of the euro sign, so the length stays 100 and
    // even offset 79 leaves text behind it.
    text.replace(offset, 3, "\xE2\x82\xAC");
    EXPECT_TRUE(is_valid_utf8(text));
    // Breaks the last continuation byte, leaving a lead byte with one continuation too few.
    text[offset + 2] = 'x';
    EXPECT_FALSE(is_valid_utf8(text));
    text = std::string(offset, 'x') + "\xFF" + std::string(70, 'y');
    EXPECT_FALSE(is_valid_utf8(text));
    // The lead byte is the last one, so its missing continuation lies past the end of the input.
    EXPECT_FALSE(is_valid_utf8(std::string(offset, 'x') + "\xC3"));
  }
}

}  // namespace
}  // namespace veldra
