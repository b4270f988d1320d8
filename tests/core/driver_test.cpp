// The headless driver, run as the browser tests and scripts run it: request lines in, answer and
// event lines out, whatever bytes arrive.
#include <gtest/gtest.h>

#include <string>

#include "core/commands.hpp"
#include "driver.hpp"

namespace veldra {
namespace {

std::string nested(size_t depth, const std::string& open, const std::string& inner, const std::string& close) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + inner.size());
  for (size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(Driver, AnswersEveryHostileLineWithAnErrorKeepingTheIdAndGoesOn) {
  struct Case {
    const char* name;
    std::string line;
    std::string answer;
  };
  const std::string too_deep = "invalid JSON: nested deeper than 100 levels";
  const Case cases[] = {
      {"arrays nested deep in an argument",
       R"({"id":1,"cmd":"fetch_rows","args":{"start":)" + nested(100000, "[", "", "]") + R"(,"count":1}})",
       R"({"id":1,"err":"Invalid arguments for command 'fetch_rows': )" + too_deep + R"("})"},
      {"objects nested deep in the arguments",
       R"({"id":2,"cmd":"new_file","args":)" + nested(1000000, R"({"a":)", "1", "}") + "}",
       R"({"id":2,"err":"Invalid arguments for command 'new_file': )" + too_deep + R"("})"},
      {"objects nested deep beside the command", R"({"id":3,"cmd":"new_file","x":)" + nested(1000, "[", "", "]") + "}",
       R"({"id":3,"err":")" + too_deep + R"("})"},
      {"text after a NUL", std::string(R"({"id":4,"cmd":"new_file","args":{}})") + '\0' + "xyz{[",
       R"({"id":4,"err":"invalid JSON: text after the request"})"},
      {"a NUL inside the arguments", std::string(R"({"id":5,"cmd":"new_file","args":{"a":1)") + '\0' + "}}",
       R"({"id":5,"err":"Invalid arguments for command 'new_file': invalid JSON: NUL byte"})"},
      {"a number out of range", R"({"id":6,"cmd":"fetch_rows","args":{"start":1e400,"count":1}})",
       R"({"id":6,"err":"Invalid arguments for command 'fetch_rows': invalid JSON"})"},
      {"the id after a number out of range", R"({"cmd":"fetch_rows","args":{"start":1e400,"count":1},"id":"last"})",
       R"({"id":"last","err":"Invalid arguments for command 'fetch_rows': invalid JSON"})"},
      {"a trailing comma", R"({"id":8,"cmd":"new_file",})", R"({"id":8,"err":"invalid JSON"})"},
      {"no command", R"({"id":9})", R"({"id":9,"err":"expected a JSON object with a \"cmd\" text"})"},
      {"arrays nested deep instead of a request", nested(100000, "[", "", "]"),
       R"({"id":null,"err":"expected a JSON object with a \"cmd\" text"})"},
      {"an unreadable id", R"({"id":tru,"cmd":"new_file"})", R"({"id":null,"err":"invalid JSON"})"},
  };
  Driver driver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver.send(c.line + "\n");
    EXPECT_EQ(driver.line(), c.answer);
    driver.send(R"({"id":"next","cmd":"add_row"})" "\n");
    EXPECT_EQ(driver.line(), R"({"id":"next","err":"No file loaded"})");
  }
  EXPECT_EQ(driver.finish(), 0);
}

TEST(Driver, PassesArgumentsOnAsTheyWereAndAnswersCancelWorkAtOnce) {
  Driver driver;
  driver.send(R"( { "cmd" : "new_file" , "id" : [1, {"k": "}"}] } )" "\n");
  EXPECT_EQ(driver.line().substr(0, 34), R"({"id":[1,{"k":"}"}],"ok":{"path":")");
  driver.send(R"({"id":2,"cmd":"update_cell","args":{"row":0,"col":0,"value":"a \"quoted\" \\ text"}})" "\n"
              R"({"id":3,"cmd":"fetch_rows","args":{"start":0,"count":1}})" "\n");
  EXPECT_EQ(driver.line(), R"({"id":2,"ok":null})");
  EXPECT_EQ(driver.line(), R"({"id":3,"ok":{"start":0,"rows":[["a \"quoted\" \\ text","",""]],"indices":[0]}})");
  driver.send(R"({"id":4,"cmd":"cancel_work"})" "\n");
  EXPECT_EQ(driver.line(), R"({"id":4,"ok":null})");
  EXPECT_EQ(driver.finish(), 0);
}

}  // namespace
}  // namespace veldra
