// Any bytes read as a table; writing that table and reading it back is stable; parsing while the
// text arrives in pieces gives the same table as parsing it whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/csv.hpp"
#include "core/file_io.hpp"

namespace {

using namespace veldra;

// The bytes a save writes: the mark when the file had one, and also when the text itself begins
// with U+FEFF, which a read would otherwise take for the mark.
std::string written(const LoadedTable& loaded) {
  const std::string mark = "\xEF\xBB\xBF";
  std::string text = table_text(loaded.table, RowSelection::all(), loaded.format.line_ending).value();
  return loaded.format.bom == ByteOrderMark::Utf8 || text.starts_with(mark) ? mark + text : text;
}

class Pieces : public ArrivingText {
 public:
  Pieces(size_t size, uint8_t step) : size_(size), step_(step % 13 + 1) {}
  Progress wait_beyond(size_t have) override {
    available_ = std::min(size_, std::max(available_, have) + step_);
    return {available_, available_ == size_};
  }

 private:
  size_t size_;
  size_t step_;
  size_t available_ = 0;
};

std::string parsed_form(const std::string& text, ArrivingText* arriving) {
  MappedArray<char> buffer(text.size());
  buffer.resize(arriving == nullptr ? text.size() : 0);
  if (!text.empty()) std::memcpy(buffer.data(), text.data(), text.size());
  Result<ParsedCsv> parsed = parse_csv(std::move(buffer), 0, arriving);
  if (!parsed) std::abort();
  std::string form = parsed->line_ending == LineEnding::Lf ? "lf|" : "crlf|";
  for (const auto& header : parsed->headers) form += header + '\x1f';
  for (size_t r = 0; r < parsed->rows.row_count(); ++r) {
    for (size_t c = 0; c < parsed->rows.width; ++c) form.append(parsed->rows.cell(r, c)).push_back('\x1f');
    form.push_back('\x1e');
  }
  return form;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Result<LoadedTable> first = read_table_bytes(bytes);
  if (!first) return 0;  // only UTF-16 that breaks off can fail, with its message
  const std::string text = written(*first);
  Result<LoadedTable> second = read_table_bytes(text);
  if (!second || written(*second) != text) std::abort();

  Pieces pieces(text.size(), size > 0 ? data[0] : 1);
  if (parsed_form(text, &pieces) != parsed_form(text, nullptr)) std::abort();
  return 0;
}
