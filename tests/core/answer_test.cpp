// Answers written straight from the table: the same text Json writes, in text of exactly its size.
#include "core/answer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/file_io.hpp"

namespace veldra {
namespace {

// Replacing broken bytes keeps dump from throwing on the malformed samples, so there is an
// expected text for them too.
std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Table two_rows() {
  Result<LoadedTable> loaded = read_table_bytes("h1,h2\nx,y\nz,w\n");
  EXPECT_TRUE(loaded.ok());
  return std::move(loaded->table);
}

TEST(AnswerObject, WritesCellsAndHeadersAsJsonWritesThem) {
  // The sample with a NUL needs its explicit length of 5; built from the bare literal it would end
  // after "nul".
  const std::string texts[] = {
      "",
      "plain",
      "quote \" and backslash \\",
      "tab\tline\nreturn\r back\b feed\f",
      std::string("nul\0x", 5),
      "\x01\x1f\x7f",
      "é 😀 ÀBC",
      "malformed \xff\xfe UTF-8",
      "a surrogate \xed\xa0\x80 encoded",
      "cut short \xe2\x82",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(json_text(Json(text)));
    Table table = two_rows();
    table.set_cell(1, 0, text);
    table.set_header(1, text);
    AnswerObject answer;
    answer.add("count", 2);
    answer.add_headers("headers", table);
    // Row 1 is asked for twice and ahead of row 0, so the answer has to follow this list and not
    // the table's order.
    answer.add_rows("rows", table, {1, 0, 1});
    answer.add("text", text);
    const Json row0 = Json::array({"x", "y"});
    const Json row1 = Json::array({text, "w"});
    const Json expected = {{"count", 2},
                           {"headers", Json::array({"h1", text})},
                           {"rows", Json::array({row1, row0, row1})},
                           {"text", text}};
    EXPECT_EQ(answer.done().text, json_text(expected));
  }
}

TEST(AnswerObject, WritesEmptyObjectsAndListsOfNoRows) {
  const Table table = two_rows();
  EXPECT_EQ(AnswerObject().done().text, "{}");
  AnswerObject answer;
  answer.add_rows("rows", table, {});
  EXPECT_EQ(answer.done().text, R"({"rows":[]})");
}

// A cell of hundreds of megabytes must not leave its answer with room to spare.
TEST(AnswerObject, TakesExactlyTheRoomOfItsText) {
  // Each repeat is 12 bytes but takes 18 in JSON, since four quotes, the CR and the LF each become
  // two characters; room measured from the raw text would fall 600,000 bytes short.
  std::string big;
  for (int i = 0; i < 100'000; ++i) big += "say \"\"hi\"\"\r\n";
  Table table = two_rows();
  table.set_cell(0, 1, big);
  AnswerObject answer;
  answer.add_rows("rows", table, {0});
  const std::string text = answer.done().text;
  EXPECT_EQ(text, json_text({{"rows", Json::array({Json::array({"x", big})})}}));
  // A string grown by appending usually ends with spare capacity, so equality shows that the final
  // length was known beforehand.
  EXPECT_EQ(text.capacity(), text.size());
}

}  // namespace
}  // namespace veldra
