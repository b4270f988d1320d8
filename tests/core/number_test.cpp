// The number syntax: short plain decimals take a direct path that must give the very doubles the
// general parser gives, and the whole accepts exactly what the plain definition (a pattern, then
// strtod for the value) accepts.
#include "core/number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>

namespace veldra {
namespace {

double general_parse(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TEST(ParseNumber, ShortDecimalsAreTheCorrectlyRoundedDoubles) {
  std::mt19937_64 random(5);
  for (int round = 0; round < 200'000; ++round) {
    const size_t digits = 1 + random() % 17;  // past the 15 digits of the direct path too
    std::string text;
    for (size_t i = 0; i < digits; ++i) text += static_cast<char>('0' + random() % 10);
    if (random() % 4 != 0) text.insert(random() % (text.size() + 1), ".");
    SCOPED_TRACE(text);
    const std::optional<double> parsed = parse_number(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(std::bit_cast<uint64_t>(*parsed), std::bit_cast<uint64_t>(general_parse(text)));
    const std::optional<double> negative = parse_number("-" + text);
    ASSERT_TRUE(negative.has_value());
    EXPECT_EQ(std::bit_cast<uint64_t>(*negative), std::bit_cast<uint64_t>(-general_parse(text)));
  }
}

TEST(ParseNumber, AcceptsOnlyTheWholeTextAsANumber) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"7276.59", 7276.59}, {"-0", -0.0}, {"+4", 4.0},        {".5", 0.5},          {"5.", 5.0},
      {"1e3", 1000.0},      {"", {}},     {".", {}},          {"1.2.3", {}},        {"1,5", {}},
      {"12a", {}},          {"- 1", {}},  {"0x10", {}},       {"1e", {}},           {"1 ", {}},
      {"1e400", HUGE_VAL},  {"-1e400", -HUGE_VAL},  {"1e-400", 0.0},  {"-1e-400", -0.0},  {"5e-324", 5e-324},
      {"INF", HUGE_VAL},    {"-Infinity", -HUGE_VAL}, {"infinit", {}},  {"nan1", {}},       {"+-1", {}},
      {"1E+05", 1e5},       {"9007199254740993", 9007199254740992.0},  {"0x1p3", {}},       {"1_000", {}},
      {"\t1", {}},          {"1e5.5", {}},          {"e5", {}},        {"0001.2500", 1.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> parsed = parse_number(c.text);
    ASSERT_EQ(parsed.has_value(), c.value.has_value());
    if (parsed) {
      EXPECT_EQ(*parsed, *c.value);
      EXPECT_EQ(std::signbit(*parsed), std::signbit(*c.value));
    }
  }
}

std::optional<double> plain_definition(const std::string& text) {
  static const std::regex decimal(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  static const std::regex word(R"([+-]?(inf|infinity|nan))", std::regex::icase);
  if (!std::regex_match(text, decimal) && !std::regex_match(text, word)) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);
}

// Short plain decimals as tables hold them: every place of the point, none, two, leading zeros,
// the largest values, and a stray byte at each end and next to the point (the bytes next to the
// digits, and high ones).
TEST(ParseNumber, ShortDecimalsWithStrayBytesAgreeWithThePlainDefinition) {
  const char* const texts[] = {"1234",     "12345678", "99999999", "00000000", "0000",     "1.234",    "12.34",
                               "123.4",    "1234.",    ".1234",    "9999999.", ".9999999", "0.000001", "7276.59",
                               "4999.55",  "1.2.3",    "12..3",    "1234e",    "e1234",    "12 34",    "1234567a",
                               "a1234567", "12.3/",    "/12.3",    "12:3",     "1.5e3",    "1,234",    "123456789",
                               "12.3456789", "1.0000001", "12.3:",   "0.1",      "9.999999", "....",
                               "\xff" "234", "12\xfa" "4", "1234\xf9", "-1234.5", "+99.9999"};
  for (const char* const text : texts) {
    SCOPED_TRACE(text);
    const std::optional<double> parsed = parse_number(text);
    const std::optional<double> expected = plain_definition(text);
    ASSERT_EQ(parsed.has_value(), expected.has_value());
    if (parsed) {
      EXPECT_EQ(std::bit_cast<uint64_t>(*parsed), std::bit_cast<uint64_t>(*expected));
    }
  }
}

// Texts made of the pieces that trip number parsers: signs, many digits and leading zeros, points,
// exponents past the double range, the words, and stray characters anywhere.
TEST(ParseNumber, AgreesWithThePlainDefinition) {
  const char* const signs[] = {"", "", "+", "-", "--", " "};
  const char* const words[] = {"inf", "INF", "Infinity", "nan", "NaN", "infinit", "nana", "infinityy"};
  const char* const strays[] = {"x", ",", " ", "0x", "_", "\t", "e", "."};
  std::mt19937_64 random(9);
  for (int round = 0; round < 10'000; ++round) {
    std::string text = signs[random() % std::size(signs)];
    if (random() % 10 == 0) {
      text += words[random() % std::size(words)];
    } else {
      const size_t digits = random() % 26;
      for (size_t i = 0; i < digits; ++i) text += static_cast<char>('0' + (random() % 4 == 0 ? 0 : random() % 10));
      if (random() % 3 != 0) text.insert(random() % (text.size() + 1), ".");
      if (random() % 3 == 0) {
        text += random() % 2 == 0 ? "e" : "E";
        text += signs[random() % 4];
        const size_t exponent_digits = random() % 5;
        for (size_t i = 0; i < exponent_digits; ++i) text += static_cast<char>('0' + random() % 10);
      }
    }
    if (random() % 8 == 0) text.insert(random() % (text.size() + 1), strays[random() % std::size(strays)]);
    SCOPED_TRACE(text);
    const std::optional<double> parsed = parse_number(text);
    const std::optional<double> expected = plain_definition(text);
    ASSERT_EQ(parsed.has_value(), expected.has_value());
    if (!parsed) continue;
    if (std::isnan(*expected)) {
      EXPECT_TRUE(std::isnan(*parsed));
    } else {
      EXPECT_EQ(std::bit_cast<uint64_t>(*parsed), std::bit_cast<uint64_t>(*expected));
    }
  }
}

}  // namespace
}  // namespace veldra
