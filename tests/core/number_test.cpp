// The number syntax: short plain decimals take a direct path that must give the very doubles the
// general parser gives.
#include "core/number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <optional>
#include <random>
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

}  // namespace
}  // namespace veldra
