#pragma once
// Case-aware matching on the UTF-8 bytes of cell texts, shared by search, replace and the
// "contains" filter. Only ASCII letters fold: É and é stay different even when case is ignored.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veldra {

enum class CaseMode { Sensitive, Insensitive };

// Whether the text is plain ASCII: its lower-case mapping then only folds A-Z, byte for byte.
inline bool is_ascii(std::string_view text) noexcept {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Whether the two texts have the same bytes once ASCII letters A-Z are read as a-z.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

// A needle prepared once per search, so scans over millions of cells redo no per-needle work.
// It views the needle, which must outlive it. It never allocates.
//
// Sensitive: the needle's bytes occur as a contiguous run of the text's bytes. Insensitive: a
// window of the text equals the needle under equals_ignoring_ascii_case and starts and ends on
// character boundaries (its first byte and the byte after it, if any, are not 10xxxxxx).
// An empty needle never matches.
class NeedleMatcher {
 public:
  NeedleMatcher(std::string_view needle, CaseMode mode) noexcept;
  // The same, but the two bytes tested in place are the pair that holds together least often in
  // `sample`, some of the text to be scanned: in a table of few words, bytes rare in English may
  // not be, and a rare pair may stand in other words too (u?g of urgent in budget).
  NeedleMatcher(std::string_view needle, CaseMode mode, std::string_view sample) noexcept;

  bool contains(std::string_view text) const noexcept { return find(text, 0) != std::string_view::npos; }

  // The first match starting at or after `from`, or npos.
  std::size_t find(std::string_view text, std::size_t from) const noexcept;

  // The first position in [from, end) where a match could start, or `end`: the needle's two
  // rarest bytes are in their places there. Every match starts at such a position, and in
  // ordinary text few others do. Reads the bytes up to end + size() - 2, so a scan over many
  // cells at once can pass a stretch of text that holds them all. The needle must not be empty.
  std::size_t candidate(const char* text, std::size_t from, std::size_t end) const noexcept;

  // Whether the match rules hold for the window of `text` at `at`, which ends inside it.
  bool window_matches(std::string_view text, std::size_t at) const noexcept;

  std::size_t size() const noexcept { return needle_.size(); }

 private:
  // A byte of the needle tested in place: the text's byte at `offset`, with the case bit set when
  // the needle's byte is a letter and case is ignored, equals `value`.
  struct Probe {
    std::size_t offset = 0;
    unsigned char case_bit = 0;
    unsigned char value = 0;
    bool holds(const unsigned char* at) const noexcept { return (at[offset] | case_bit) == value; }
  };

  static Probe probe(std::string_view needle, CaseMode mode, std::size_t offset) noexcept;

  std::string_view needle_;
  CaseMode mode_;
  Probe rarest_;
  Probe second_;  // the same as rarest_ for a needle of one byte
};

// Whether the needle occurs in the text under the mode's rules.
bool contains_match(std::string_view text, std::string_view needle, CaseMode mode) noexcept;

// The text with every match of `find`, taken left to right without overlap, replaced; nothing
// when there is no match. A result comes back whenever something matched, even if it equals the
// text (replacing abc by ABC in ABC ignoring case), and callers count such a cell as changed.
std::optional<std::string> replace_matches(std::string_view text, std::string_view find,
                                           std::string_view replacement, CaseMode mode);

}  // namespace veldra
