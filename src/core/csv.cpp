#include "core/csv.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "core/simd.hpp"

namespace veldra {
namespace {

// Index of the first ',', CR or LF at or after p, or `end`. Never reads at or past `end`: the
// bytes there may still be being written by the reading thread.
const char* find_field_end(const char* p, const char* end) {
#if VELDRA_SSE2
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, comma), _mm_cmpeq_epi8(block, cr)),
                                      _mm_cmpeq_epi8(block, lf));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && *p != ',' && *p != '\r' && *p != '\n') ++p;
  return p;
}

bool contains_crlf(const char* p, const char* end) {
  while ((p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))) != nullptr) {
    if (p + 1 < end && p[1] == '\n') return true;
    ++p;
  }
  return false;
}

// Collects the records: per record its start in the text and the end of each cell relative to
// that start. Cells of a record are written back to back, each followed by one unused byte, so
// rows without quotes are indexed without moving a byte. Ends are kept in two bytes; a record
// whose cells end further out keeps them in four, beside the others (see BaseRows).
class RecordIndex {
 public:
  explicit RecordIndex(size_t text_size) {
    // Rough capacities: growing is cheap (mremap), so these only avoid the first few steps.
    starts_.reserve(text_size / 64 + 16);
    ends_.reserve(text_size / 8 + 16);
  }

  void begin_record(uint64_t start) {
    starts_.push_back(start);
    record_cells_ = 0;
    record_wide_ = false;
  }
  void add_cell(uint64_t end_from_start) {
    if (end_from_start > BaseRows::kNarrowEndLimit && !record_wide_) widen_record();
    if (record_wide_) wide_ends_.push_back(static_cast<uint32_t>(end_from_start));
    ends_.push_back(static_cast<uint16_t>(end_from_start));  // a wide record's are never read
    ++record_cells_;
  }
  // Records of a width other than the first one's are padded at the end.
  void end_record(bool quoted) {
    quoted_.push_back(quoted);
    const size_t index = starts_.size() - 1;
    if (record_wide_) wide_rows_.push_back(static_cast<uint32_t>(index));
    if (record_cells_ != width_ && !ragged_) {
      ragged_ = true;
      counts_.assign(index, static_cast<uint32_t>(width_));
    }
    if (ragged_) counts_.push_back(static_cast<uint32_t>(record_cells_));
    max_width_ = std::max(max_width_, record_cells_);
  }
  // Takes the first record out of the index as the header row; later records are measured
  // against its width.
  std::vector<std::string> take_header(const char* text) {
    std::vector<std::string> header;
    for (size_t c = 0; c < record_cells_; ++c) {
      const uint32_t begin = c == 0 ? 0 : end_of_current(c - 1) + 1;
      header.emplace_back(text + starts_[0] + begin, end_of_current(c) - begin);
    }
    width_ = max_width_ = record_cells_;
    ragged_ = false;
    counts_.clear();
    quoted_.clear();
    wide_rows_.clear();
    wide_ends_.clear();
    starts_.resize(0);
    ends_.resize(0);
    return header;
  }

  size_t records() const { return starts_.size(); }
  size_t width() const { return std::max<size_t>(max_width_, 1); }
  // Moves the index into `rows`, every record laid out at the full width.
  void take_into(BaseRows& rows);

 private:
  // Cell c of the record being read.
  uint32_t end_of_current(size_t c) const {
    return record_wide_ ? wide_ends_[wide_ends_.size() - record_cells_ + c] : ends_[ends_.size() - record_cells_ + c];
  }
  void widen_record() {
    record_wide_ = true;
    wide_ends_.insert(wide_ends_.end(), ends_.end() - record_cells_, ends_.end());
  }
  void pad_to(size_t width);

  MappedArray<uint64_t> starts_;
  MappedArray<uint16_t> ends_;
  std::vector<uint32_t> wide_rows_;
  std::vector<uint32_t> wide_ends_;  // the cells of wide_rows_, record after record
  std::vector<uint32_t> counts_;     // per record, once the widths differ
  std::vector<bool> quoted_;         // per record
  bool ragged_ = false;
  bool record_wide_ = false;
  size_t record_cells_ = 0;
  size_t width_ = 0;
  size_t max_width_ = 0;
};

void RecordIndex::take_into(BaseRows& rows) {
  const size_t width = this->width();
  // Ragged (or an all-empty text): lay every record out at the full width.
  if (ragged_ || width_ != width) pad_to(width);
  rows.width = width;
  rows.row_starts = std::move(starts_);
  rows.cell_ends = std::move(ends_);
  rows.wide_rows = std::move(wide_rows_);
  rows.wide_ends = std::move(wide_ends_);
  rows.quoted = std::move(quoted_);
  for (const uint32_t row : rows.wide_rows) rows.row_starts[row] |= BaseRows::kWide;
}

// A padded cell is empty and starts one byte after the previous end, which is never read. Padding
// can carry a record's ends past the two-byte range, which makes it wide.
void RecordIndex::pad_to(size_t width) {
  MappedArray<uint16_t> padded(starts_.size() * width);
  padded.resize(starts_.size() * width);
  std::vector<uint32_t> wide_rows;
  std::vector<uint32_t> wide_ends;
  std::vector<uint32_t> row(width);
  size_t from = 0;
  size_t wide_from = 0;
  size_t next_wide = 0;
  for (size_t r = 0; r < starts_.size(); ++r) {
    const size_t count = ragged_ ? counts_[r] : width_;
    const bool was_wide = next_wide < wide_rows_.size() && wide_rows_[next_wide] == r;
    for (size_t c = 0; c < count; ++c) row[c] = was_wide ? wide_ends_[wide_from + c] : ends_[from + c];
    from += count;
    if (was_wide) {
      wide_from += count;
      ++next_wide;
    }
    uint32_t last = count == 0 ? 0 : row[count - 1] + 1;
    for (size_t c = count; c < width; ++c) row[c] = last++;
    if (row[width - 1] > BaseRows::kNarrowEndLimit) {
      wide_rows.push_back(static_cast<uint32_t>(r));
      wide_ends.insert(wide_ends.end(), row.begin(), row.end());
    } else {
      std::copy(row.begin(), row.end(), padded.data() + r * width);
    }
  }
  ends_ = std::move(padded);
  wide_rows_ = std::move(wide_rows);
  wide_ends_ = std::move(wide_ends);
}

// Parses records front to back. The text may still be arriving (read by another thread): every
// scan stops at the bytes known to be there and asks for more, so a record can span the point
// where reading had got to.
class Parser {
 public:
  // Often enough to stop within milliseconds, rarely enough to cost nothing.
  static constexpr size_t kAbandonCheckLines = 4096;

  Parser(char* text, size_t begin, size_t size, ArrivingText* arriving, size_t expected_size)
      : t_(text), pos_(begin), limit_(size), complete_(arriving == nullptr), arriving_(arriving),
        index_(expected_size - std::min(begin, expected_size)) {}

  Result<LineEnding> run() {
    for (size_t lines = 1; have(pos_ + 1); ++lines) {
      if (lines % kAbandonCheckLines == 0 && arriving_ != nullptr && arriving_->abandoned()) {
        return Error{"CSV parse abandoned"};
      }
      if (t_[pos_] == '\n' || t_[pos_] == '\r') {  // an empty line is no record
        skip_terminator();
        continue;
      }
      if (auto failed = parse_record()) return *failed;
      if (!header_taken_) {
        header_ = index_.take_header(t_);
        header_taken_ = true;
      }
    }
    return crlf_ ? LineEnding::CrLf : LineEnding::Lf;
  }
  size_t size() const { return limit_; }
  RecordIndex& index() { return index_; }
  std::vector<std::string>& header() { return header_; }

 private:
  // Whether the text holds at least `k` bytes, waiting for them while they may still come.
  bool have(size_t k) {
    while (limit_ < k && !complete_) pull();
    return limit_ >= k;
  }
  void pull() {
    const ArrivingText::Progress progress = arriving_->wait_beyond(limit_);
    limit_ = progress.available;
    complete_ = progress.complete;
  }

  size_t scan_field_end(size_t from) {
    while (true) {
      const size_t end = static_cast<size_t>(find_field_end(t_ + from, t_ + limit_) - t_);
      if (end < limit_ || complete_) return end;
      from = limit_;
      pull();
    }
  }

  // The next quote at or after `from`, or the end of the text; notes a CR LF on the way.
  size_t scan_quote(size_t from) {
    const size_t run_start = from;
    while (true) {
      const char* q = static_cast<const char*>(std::memchr(t_ + from, '"', limit_ - from));
      const size_t end = q == nullptr ? limit_ : static_cast<size_t>(q - t_);
      if (!crlf_ && contains_crlf(t_ + std::max(run_start, from > 0 ? from - 1 : 0), t_ + end)) crlf_ = true;
      if (q != nullptr || complete_) return end;
      from = limit_;
      pull();
    }
  }

  std::optional<Error> parse_record() {
    if (index_.records() >= 0x7fff'ffffu) return Error{"CSV parse error: too many records"};
    const size_t start = pos_;
    size_t write = pos_;
    bool quoted = false;
    index_.begin_record(start);
    while (true) {
      if (have(pos_ + 1) && t_[pos_] == '"') {
        quoted = true;
        write = parse_quoted(write);
      } else {
        write = move_text(write, scan_field_end(pos_));
      }
      if (write - start > 0xffff'fff0u) return Error{"CSV parse error: record too long"};
      index_.add_cell(write - start);
      if (!have(pos_ + 1) || t_[pos_] != ',') break;
      ++pos_;
      ++write;  // the byte after a cell is left unused
    }
    index_.end_record(quoted);
    if (have(pos_ + 1)) skip_terminator();
    return std::nullopt;
  }

  // Moves the text from pos_ to end down to `write` (a no-op until a row had quotes).
  size_t move_text(size_t write, size_t end) {
    if (write != pos_) std::memmove(t_ + write, t_ + pos_, end - pos_);
    write += end - pos_;
    pos_ = end;
    return write;
  }

  size_t parse_quoted(size_t write) {
    ++pos_;  // the opening quote
    while (true) {
      write = move_text(write, scan_quote(pos_));
      if (!have(pos_ + 1)) return write;  // unterminated: the rest of the text is the field
      if (have(pos_ + 2) && t_[pos_ + 1] == '"') {
        t_[write++] = '"';
        pos_ += 2;
        continue;
      }
      ++pos_;  // the closing quote
      break;
    }
    // Text after the closing quote belongs to the field, as it stands.
    return move_text(write, scan_field_end(pos_));
  }

  void skip_terminator() {
    if (t_[pos_] == '\r' && have(pos_ + 2) && t_[pos_ + 1] == '\n') {
      crlf_ = true;
      pos_ += 2;
    } else {
      ++pos_;
    }
  }

  char* t_;
  size_t pos_;
  size_t limit_;
  bool complete_;
  ArrivingText* arriving_;
  bool crlf_ = false;
  bool header_taken_ = false;
  std::vector<std::string> header_;
  RecordIndex index_;
};

}  // namespace

Result<ParsedCsv> parse_csv(MappedArray<char> text, size_t begin, ArrivingText* arriving) {
  const size_t known = arriving == nullptr ? text.size() : 0;
  Parser parser(text.data(), begin, known, arriving, arriving == nullptr ? known : text.capacity());
  const LineEnding ending = VELDRA_TRY(parser.run());
  text.resize(parser.size());

  RecordIndex& index = parser.index();
  ParsedCsv parsed;
  parsed.line_ending = ending;
  parsed.headers = std::move(parser.header());
  parsed.headers.resize(index.width());
  parsed.rows.text = std::move(text);
  index.take_into(parsed.rows);
  parsed.rows.row_starts.shrink_to_fit();
  parsed.rows.cell_ends.shrink_to_fit();
  return parsed;
}

namespace {

// The bytes that make a field need quotes: comma, quote, CR and LF.
constexpr std::array<bool, 256> kNeedsQuotes = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {',', '"', '\r', '\n'}) table[c] = true;
  return table;
}();

// The scan of short fields, and of every field where SSE2 is not used.
bool any_needs_quotes(std::string_view bytes) {
  for (char c : bytes) {
    if (kNeedsQuotes[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

#if VELDRA_SSE2
bool has_quote_trigger(const char* p) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hits =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(',')), _mm_cmpeq_epi8(block, _mm_set1_epi8('"'))),
                   _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))));
  return _mm_movemask_epi8(hits) != 0;
}
#endif

bool needs_quotes(std::string_view field) {
#if VELDRA_SSE2
  if (field.size() >= 16) {
    // Whole blocks, then one last block that overlaps the previous one, all within the field.
    for (size_t i = 0; i + 16 <= field.size(); i += 16) {
      if (has_quote_trigger(field.data() + i)) return true;
    }
    return has_quote_trigger(field.data() + field.size() - 16);
  }
#endif
  return any_needs_quotes(field);
}

}  // namespace

void append_csv_field(std::string& out, std::string_view field) {
  if (!needs_quotes(field)) {
    out.append(field);
    return;
  }
  out.push_back('"');
  size_t from = 0;
  for (size_t quote = field.find('"'); quote != std::string_view::npos; quote = field.find('"', from)) {
    out.append(field.substr(from, quote + 1 - from));
    out.push_back('"');
    from = quote + 1;
  }
  out.append(field.substr(from));
  out.push_back('"');
}

bool csv_writes_file_text_as_is(const FileRowText& row) {
  // An unquoted quote character must be quoted; an empty row is written in a form of its own.
  return !row.text.empty() && std::memchr(row.text.data(), '"', row.text.size()) == nullptr;
}

bool append_csv_file_record(std::string& out, const FileRowText& row, LineEnding ending) {
  if (csv_writes_file_text_as_is(row)) {
    out.append(row.text);
  } else if (row.text.empty()) {
    out.append(row.width >= 2 ? "," : "\"\"");  // the writing form of an all-empty record
  } else {
    return false;  // a quote character, which must be quoted
  }
  append_csv_terminator(out, ending);
  return true;
}

void append_csv_terminator(std::string& out, LineEnding ending) {
  out.append(ending == LineEnding::Lf ? "\n" : "\r\n");
}

}  // namespace veldra
