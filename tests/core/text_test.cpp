/*
 * Checks searching and replacing in UTF-8 text in two ways: tables of hand-picked cases with their
 * answers, and 10,000 rounds of random text compared with a slow, plain implementation. The tables
 * put the same case to the free function and to a NeedleMatcher, which must agree. The random test
 * takes its answers from reference_replace, which walks the text one position at a time and asks
 * reference_window whether the needle matches there. An empty needle counts as no match
 * throughout.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "plain_matching.hpp"

namespace veldra {
namespace {

constexpr CaseMode kSensitive = CaseMode::Sensitive;
constexpr CaseMode kInsensitive = CaseMode::Insensitive;

// Ignoring case folds only A to Z, and a match may not begin or end inside a multi-byte character.
// Sensitive mode compares plain bytes, so there \xA9 is found within é (C3 A9), while ignoring
// case it is not.
TEST(ContainsMatch, AnswersWhetherTheNeedleOccurs) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view needle;
    CaseMode mode;
    bool expected;
  };
  // Several pairs differ only in bit 0x20, as upper and lower case do: [ is 5B and { is 7B, @ is
  // 40 and ` is 60, É ends in 89 and é in A9. Folding by setting that bit without first checking
  // for a letter would make them match.
  const Case cases[] = {
      {"ignoring case finds upper case inside", "xABCx", "abc", kInsensitive, true},
      {"ignoring case finds mixed case", "aBc", "abc", kInsensitive, true},
      {"ignoring case finds the needle at the end", "xxxAB", "ab", kInsensitive, true},
      {"ignoring case folds inside the needle", "a-1Z", "A-1z", kInsensitive, true},
      {"ignoring case finds a needle after 40 bytes", "0123456789012345678901234567890123456789ABC", "abc", kInsensitive, true},
      {"non-ASCII letters keep their case", "ÀBC", "àbc", kInsensitive, false},
      {"É does not match é", "É", "é", kInsensitive, false},
      {"brackets are not letters", "{", "[", kInsensitive, false},
      {"at sign is not a letter", "a`", "A@", kInsensitive, false},
      {"case matters when sensitive", "xABCx", "abc", kSensitive, false},
      {"sensitive finds the exact bytes", "xABCx", "ABC", kSensitive, true},
      {"needle longer than the text", "ab", "abc", kInsensitive, false},
      {"needle longer than the text when sensitive", "ab", "abc", kSensitive, false},
      {"empty needle in a text", "abc", "", kInsensitive, false},
      {"empty needle in a text when sensitive", "abc", "", kSensitive, false},
      {"empty needle in an empty text", "", "", kSensitive, false},
      {"window ending inside a character", "é", "\xC3", kInsensitive, false},
      {"window starting inside a character", "é", "\xA9", kInsensitive, false},
      {"sensitive compares plain bytes inside a character", "é", "\xA9", kSensitive, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(contains_match(c.text, c.needle, c.mode), c.expected);
    EXPECT_EQ(NeedleMatcher(c.needle, c.mode).contains(c.text), c.expected);
  }
}

// The result is empty only when nothing matched. A match whose replacement leaves the text as it
// was, such as x to X in "X", still gives a string, so callers can tell the two apart.
TEST(ReplaceMatches, ReplacesEveryMatchLeftToRight) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view find;
    std::string_view replacement;
    CaseMode mode;
    std::optional<std::string> expected;
  };
  // In "aaa" with "aa" to "b", the match at 0 moves the search on to 2, where one byte is too
  // short for another match, so the last a is kept: "ba".
  const Case cases[] = {
      {"every occurrence", "a-a-a", "a", "b", kSensitive, "b-b-b"},
      {"matches do not overlap", "aaa", "aa", "b", kInsensitive, "ba"},
      {"matches do not overlap when sensitive", "aaa", "aa", "b", kSensitive, "ba"},
      {"a result even when unchanged", "X", "x", "X", kInsensitive, "X"},
      {"a result for the same text in other case", "ABC", "abc", "ABC", kInsensitive, "ABC"},
      {"matches at both ends", "abXAB", "ab", "-", kInsensitive, "-X-"},
      {"replacement is not searched again", "aa", "a", "aa", kSensitive, "aaaa"},
      {"empty replacement deletes", "a,b,c", ",", "", kSensitive, "abc"},
      {"non-ASCII letters keep their case", "Ça va, ça", "ça", "X", kInsensitive, "Ça va, X"},
      {"no match", "abc", "x", "y", kInsensitive, std::nullopt},
      {"case differs when sensitive", "ABC", "abc", "x", kSensitive, std::nullopt},
      {"empty find", "abc", "", "x", kSensitive, std::nullopt},
      {"empty find in an empty text", "", "", "x", kInsensitive, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replace_matches(c.text, c.find, c.replacement, c.mode), c.expected);
  }
}

// Ä (C3 84) and ä (C3 A4) also differ only in bit 0x20 of a byte, yet must stay unequal because
// they are not ASCII.
TEST(EqualsIgnoringAsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(equals_ignoring_ascii_case("AbC", "aBc"));
  EXPECT_TRUE(equals_ignoring_ascii_case("", ""));
  EXPECT_FALSE(equals_ignoring_ascii_case("abc", "abc "));
  EXPECT_FALSE(equals_ignoring_ascii_case("Ä", "ä"));
  EXPECT_FALSE(equals_ignoring_ascii_case("[", "{"));
}

// The start position is inclusive and the result counts from the beginning of the text, not from
// the start position. From 7 only one byte is left, and 100 lies past the end; both must give npos
// rather than fail.
TEST(NeedleMatcher, FindsEachMatchFromAGivenPosition) {
  const NeedleMatcher matcher("ab", kInsensitive);
  const std::string_view text = "AB-ab-aB";
  EXPECT_EQ(matcher.find(text, 0), 0u);
  EXPECT_EQ(matcher.find(text, 1), 3u);
  EXPECT_EQ(matcher.find(text, 4), 6u);
  EXPECT_EQ(matcher.find(text, 7), std::string_view::npos);
  EXPECT_EQ(matcher.find(text, 100), std::string_view::npos);
}

// The plain version of replace_matches. `copied` is the end of the last match, so the text from
// there to i is what must be carried over before the next replacement. The final return adds the
// tail after the last match.
std::optional<std::string> reference_replace(std::string_view text, std::string_view find,
                                             std::string_view replacement, CaseMode mode) {
  // Without this, a match of length zero would leave i where it is and the loop would not end.
  if (find.empty()) return std::nullopt;
  std::string result;
  bool matched = false;
  std::size_t copied = 0;
  // Adding to i, rather than subtracting the needle's size from the text's, keeps the unsigned sum
  // right when the needle is longer than the text.
  for (std::size_t i = 0; i + find.size() <= text.size();) {
    if (!reference_window(text, i, find, mode)) {
      ++i;
      continue;
    }
    result += std::string(text.substr(copied, i - copied)) + std::string(replacement);
    matched = true;
    i += find.size();
    copied = i;
  }
  if (!matched) return std::nullopt;
  return result + std::string(text.substr(copied));
}

// max_pieces counts pieces, not bytes, and zero pieces is possible, so needles are sometimes
// empty. The result need not be valid UTF-8, and a stray \xC3 followed by a stray \xA9 forms a
// whole é.
std::string random_text(std::mt19937& random, std::size_t max_pieces) {
  // Letters in both cases, brackets that differ from letters only in bit 0x20, non-ASCII letters
  // in both cases, and stray bytes of a multi-byte character to test the boundary rule.
  static const std::string_view pieces[] = {"a", "A", "b", "B", "[", "{", "é", "É", "€", "\xC3", "\xA9", "-"};
  std::string text;
  const std::size_t count = std::uniform_int_distribution<std::size_t>(0, max_pieces)(random);
  for (std::size_t i = 0; i < count; ++i) {
    text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
  }
  return text;
}

TEST(TextMatching, AgreesWithThePlainRulesOnRandomTexts) {
  // The fixed seed makes a failing round come back on the next run. The sample drawn inside the
  // mode loop also advances the generator, so adding or removing a draw changes the texts that
  // follow.
  std::mt19937 random(20261215);
  for (int round = 0; round < 10000; ++round) {
    const std::string text = random_text(random, 40);
    const std::string needle = random_text(random, 3);
    for (const CaseMode mode : {kSensitive, kInsensitive}) {
      SCOPED_TRACE(testing::Message() << "round " << round << (mode == kSensitive ? " sensitive" : " insensitive"));
      // One reference result serves all three checks, as it holds a value exactly when some
      // position matched. No piece contains < or >, so the inserted "<>" stands out in the result.
      const std::optional<std::string> expected = reference_replace(text, needle, "<>", mode);
      ASSERT_EQ(contains_match(text, needle, mode), expected.has_value()) << text << " / " << needle;
      // Probes chosen by a sample of other text find the same.
      ASSERT_EQ(NeedleMatcher(needle, mode, random_text(random, 40)).contains(text), expected.has_value())
          << text << " / " << needle;
      ASSERT_EQ(replace_matches(text, needle, "<>", mode), expected) << text << " / " << needle;
    }
  }
}

}  // namespace
}  // namespace veldra
