/*
 * Checks both directions of the JSON transport: encode_reply wraps a result or an error in one
 * object, and read_shell_message turns text into an op and its fields. A result is already JSON
 * and is spliced in unchanged, whereas an error is plain text and has to be escaped. Both
 * directions run over the same awkward texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/transport.hpp"

namespace veldra::shell {
namespace {

using nlohmann::json;

// Texts that break naive transports: NUL, quotes, backslashes, newlines, U+2028/U+2029 (line
// breaks in old JavaScript source), non-ASCII, and script-closing markup.
const std::pair<const char*, std::string> kAwkwardTexts[] = {
    {"NUL", std::string("a\0b", 3)},
    {"quotes and backslashes", R"(say "hi" \ or \" not)"},
    {"newlines and tabs", "one\ntwo\r\nthree\tfour"},
    {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c"},
    {"non-ASCII path", "/home/j\xC3\xB6rg/K\xC3\xB8" "benhavn/\xE6\x95\xB0\xE6\x8D\xAE.csv"},
    {"emoji outside the BMP", "\xF0\x9F\x98\x80"},
    {"markup", "</script><script>alert(1)</script>"},
    {"empty", ""},
};

TEST(EncodeReply, WrapsAResultAsOkWithoutParsingIt) {
  for (const auto& [name, text] : kAwkwardTexts) {
    SCOPED_TRACE(name);
    const json cells = {{"headers", {"a", text}}, {"rows", {{text, "x"}}}};
    const std::string reply = encode_reply({true, cells.dump()});
    // Comparing parsed values leaves spacing and key order out of the check.
    EXPECT_EQ(json::parse(reply), (json{{"ok", cells}}));
  }
}

// Compares raw text because nlohmann's parser rejects a lone surrogate, so this reply could not be
// parsed back here.
TEST(EncodeReply, SplicesTheResultTextExactly) {
  // An escaped lone surrogate from the core stays an escape for the page's JSON.parse.
  EXPECT_EQ(encode_reply({true, R"(["\ud800",null])"}), R"({"ok":["\ud800",null]})");
  EXPECT_EQ(encode_reply({true, "null"}), R"({"ok":null})");
}

TEST(EncodeReply, EncodesAnErrorMessageAsAJsonString) {
  for (const auto& [name, text] : kAwkwardTexts) {
    SCOPED_TRACE(name);
    const std::string reply = encode_reply({false, text});
    EXPECT_EQ(json::parse(reply), (json{{"err", text}}));
    // A raw NUL would cut the reply short wherever it is handled as a C string; it must travel as
    // an escape.
    EXPECT_EQ(reply.find('\0'), std::string::npos);
  }
}

TEST(EncodeReply, ReplacesBytesThatAreNotUtf8InAnError) {
  // In UTF-8, E9 opens a three-byte sequence, but "." cannot continue it, so that one byte becomes
  // U+FFFD (EF BF BD) and ".csv" survives.
  const std::string reply = encode_reply({false, "IO error: /tmp/caf\xE9.csv"});
  EXPECT_EQ(json::parse(reply)["err"], "IO error: /tmp/caf\xEF\xBF\xBD.csv");
}

TEST(ReadShellMessage, KeepsEveryTextOfTheFields) {
  for (const auto& [name, text] : kAwkwardTexts) {
    SCOPED_TRACE(name);
    const auto message = read_shell_message(json{{"op", "clipboard_write"}, {"text", text}}.dump());
    ASSERT_TRUE(message.ok());
    EXPECT_EQ(message->op, "clipboard_write");
    EXPECT_EQ(message->fields["text"], text);
  }
}

TEST(ReadShellMessage, TurnsEscapedLoneSurrogatesIntoReplacementCharacters) {
  const auto message = read_shell_message(R"({"op":"clipboard_write","text":"a\ud800b\udfff"})");
  ASSERT_TRUE(message.ok());
  EXPECT_EQ(message->fields["text"], "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(ReadShellMessage, RefusesMessagesWithoutAnOpName) {
  // Covers empty input, text that is not JSON, JSON that is not an object, and an op that is
  // absent or not a string.
  const char* cases[] = {"", "not json", "[]", "\"ready\"", R"({"text":"x"})", R"({"op":7})", R"({"op":null})"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_shell_message(text).ok());
  }
}

}  // namespace
}  // namespace veldra::shell
