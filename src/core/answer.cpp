#include "core/answer.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

#include "core/encoding.hpp"

namespace veldra {
namespace {

std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// How many bytes each byte of well-formed UTF-8 takes in a JSON string, as Json writes it.
constexpr std::array<uint8_t, 256> kEscapedSize = [] {
  std::array<uint8_t, 256> sizes{};
  for (size_t c = 0; c < sizes.size(); ++c) sizes[c] = c < 0x20 ? 6 : 1;  // \u00XX
  for (const char c : {'\b', '\t', '\n', '\f', '\r', '"', '\\'}) sizes[static_cast<unsigned char>(c)] = 2;
  return sizes;
}();

char short_escape(char c) {
  switch (c) {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return c;  // '"' and '\\'
  }
}

// A cell's text as a JSON string. Malformed UTF-8, which reading and editing never store, is left
// to Json's own writing, which replaces it.
size_t string_size(std::string_view text) {
  if (!is_valid_utf8(text)) return json_text(Json(std::string(text))).size();
  size_t size = 2;
  for (const char c : text) size += kEscapedSize[static_cast<unsigned char>(c)];
  return size;
}

void append_string(std::string& out, std::string_view text) {
  if (!is_valid_utf8(text)) {
    out += json_text(Json(std::string(text)));
    return;
  }
  out.push_back('"');
  size_t plain = 0;  // start of the bytes not yet written that need no escape
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (kEscapedSize[c] == 1) continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    if (kEscapedSize[c] == 2) {
      out.push_back('\\');
      out.push_back(short_escape(static_cast<char>(c)));
    } else {
      char escaped[7];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out.append(escaped, 6);
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out.push_back('"');
}

// Calls `text(cell)` for each text of an array of texts, and `mark(c)` for each bracket and comma.
template <typename Text, typename Mark>
void walk_texts(const Table& table, const std::vector<std::string>* headers, const std::vector<size_t>& rows,
                Text&& text, Mark&& mark) {
  const auto each_text = [&](size_t count, auto&& cell) {
    mark('[');
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) mark(',');
      text(cell(i));
    }
    mark(']');
  };
  if (headers != nullptr) return each_text(headers->size(), [&](size_t c) { return std::string_view((*headers)[c]); });
  mark('[');
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) mark(',');
    each_text(table.column_count(), [&](size_t c) { return table.cell(rows[r], c); });
  }
  mark(']');
}

}  // namespace

Answer::Answer(const Json& value) : text(json_text(value)) {}

void AnswerObject::add(std::string_view name, const Json& value) {
  fields_.push_back({json_text(Json(name)), json_text(value), Texts::None, nullptr, {}});
}

void AnswerObject::add_headers(std::string_view name, const Table& table) {
  fields_.push_back({json_text(Json(name)), {}, Texts::Headers, &table, {}});
}

void AnswerObject::add_rows(std::string_view name, const Table& table, std::vector<size_t> rows) {
  fields_.push_back({json_text(Json(name)), {}, Texts::Rows, &table, std::move(rows)});
}

Answer AnswerObject::done() const {
  const auto walk = [](const Field& field, auto&& text, auto&& mark) {
    walk_texts(*field.table, field.texts == Texts::Headers ? &field.table->headers() : nullptr, field.rows, text, mark);
  };
  size_t size = 2 + (fields_.empty() ? 0 : fields_.size() - 1);  // braces and commas
  for (const Field& field : fields_) {
    size += field.name.size() + 1;
    if (field.texts == Texts::None) {
      size += field.value.size();
    } else {
      walk(field, [&](std::string_view text) { size += string_size(text); }, [&](char) { ++size; });
    }
  }
  std::string out;
  out.reserve(size);  // exactly: a text of hundreds of megabytes must not grow by doubling
  out.push_back('{');
  for (size_t f = 0; f < fields_.size(); ++f) {
    const Field& field = fields_[f];
    if (f > 0) out.push_back(',');
    out += field.name;
    out.push_back(':');
    if (field.texts == Texts::None) {
      out += field.value;
    } else {
      walk(field, [&](std::string_view text) { append_string(out, text); }, [&](char c) { out.push_back(c); });
    }
  }
  out.push_back('}');
  return Answer(std::move(out));
}

}  // namespace veldra
