#pragma once
// The document: the one open table with its history, filters and view, and the cache that holds it
// behind the core's only lock.
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/disk_file.hpp"
#include "core/history.hpp"
#include "core/result.hpp"
#include "core/scan_order.hpp"
#include "core/search.hpp"
#include "core/table.hpp"
#include "core/text.hpp"

namespace veldra {

inline constexpr size_t kInitialRows = 50;

enum class FilterOp : uint8_t { Contains, Equals, StartsWith, EndsWith, Empty, NotEmpty };

struct ColumnFilter {
  uint64_t column = 0;  // may lie beyond the last column: its cells read as empty
  FilterOp op = FilterOp::Contains;
  std::string value;
};

// A filter made ready for testing millions of cells: the needle of "contains" prepared once, the
// operand of "starts_with"/"ends_with" lower-cased once. It views `filter`, which must outlive it.
class PreparedFilter {
 public:
  PreparedFilter(const ColumnFilter& filter, size_t column_count);
  bool passes(const ScannedRow& row) const;

 private:
  bool passes_cell(std::string_view cell) const;

  const ColumnFilter& filter_;
  bool column_exists_;
  NeedleMatcher contains_;
  std::string lowered_value_;
};

std::vector<PreparedFilter> prepare_filters(std::span<const ColumnFilter> filters, size_t column_count);

// Whether the row passes every filter, stopping at the first that fails.
bool row_passes(const ScannedRow& row, std::span<const PreparedFilter> filters);

struct CsvDocument {
  CsvDocument(std::string path, Table table, FileFormat format, std::optional<FileIdentity> on_disk = std::nullopt)
      : path(std::move(path)), table(std::move(table)), format(format), on_disk(on_disk) {}

  std::string path;
  Table table;  // headers and rows in storage order
  History history;
  std::vector<ColumnFilter> filters;
  std::optional<std::vector<uint32_t>> view;  // storage indices passing all filters; absent without filters
  std::optional<LastSearch> last_search;       // the hits the page pages through
  FileFormat format;
  std::optional<FileIdentity> on_disk;  // the file at `path` as last read or saved; none for a new document

  size_t visible_count() const { return view ? view->size() : table.row_count(); }
  size_t storage_index(size_t view_position) const {
    return view ? (*view)[view_position] : view_position;
  }
  // The cell of a row beyond its end (or of a column beyond the last) reads as empty.
  std::string_view cell_or_empty(uint64_t row, uint64_t col) const {
    return col < table.column_count() ? table.cell(row, col) : std::string_view{};
  }
  void refresh_view();
  void refresh_view_if_filtered() {
    if (!filters.empty()) refresh_view();
  }

  // The ways commands change the table, through the history (apply_and_record, undo_step,
  // redo_step), with the last search's hits kept in step. undo and redo answer false when there
  // is nothing to undo or redo.
  void record(HistoryEntry entry);
  bool undo();
  bool redo();
};

class CsvCache {
 public:
  // Runs `work(CsvDocument&)` under the lock and answers what it answers; without a document,
  // answers "No file loaded" and does not run it.
  template <typename Work>
  auto with_document(Work&& work) -> decltype(work(std::declval<CsvDocument&>())) {
    std::lock_guard lock(mutex_);
    if (!document_) return Error{"No file loaded"};
    return work(*document_);
  }

  // Installs a new document, discarding the previous one with its history and filters.
  void replace(CsvDocument document);

 private:
  std::mutex mutex_;
  std::optional<CsvDocument> document_;
};

}  // namespace veldra
