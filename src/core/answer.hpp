#pragma once
// A command's answer as the JSON text that reaches the page. Answers that carry cells are written
// straight from the table into text of exactly their size: a cell can hold hundreds of megabytes,
// and a copy in a Json value, then in its text while that grows, would cost several times the file.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/table.hpp"

namespace veldra {

// Field order is kept, so answers are built in their documented order.
using Json = nlohmann::ordered_json;

struct Answer {
  Answer(const Json& value);  // most answers are small values
  explicit Answer(std::string json_text) : text(std::move(json_text)) {}
  std::string text;
};

// An answer object, field by field; cell texts are read from the table only in `done`.
class AnswerObject {
 public:
  void add(std::string_view name, const Json& value);
  // The table's headers: an array of texts.
  void add_headers(std::string_view name, const Table& table);
  // The rows at storage indices `rows`: an array with an array of cell texts per row.
  void add_rows(std::string_view name, const Table& table, std::vector<size_t> rows);

  // The whole object's text; the table must be as it was when its fields were added.
  Answer done() const;

 private:
  enum class Texts { None, Headers, Rows };
  struct Field {
    std::string name;   // as JSON text
    std::string value;  // as JSON text, unless the value is texts of `table`
    Texts texts = Texts::None;
    const Table* table = nullptr;
    std::vector<size_t> rows;
  };
  std::vector<Field> fields_;
};

}  // namespace veldra
