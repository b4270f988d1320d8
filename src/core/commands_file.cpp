// Creating, opening and saving the document, asking before changes are discarded, and reading
// windows of rows.
#include <algorithm>
#include <limits>

#include "core/commands.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"

namespace veldra {
namespace {

Json open_result(const CsvDocument& document) {
  Json result;
  result["path"] = document.path;
  result["file_name"] = file_name_of(document.path);
  result["headers"] = document.table.headers();
  add_rows_tail(result, document, HistoryState::Omitted);
  return result;
}

Json save_result(const std::string& path) {
  Json result;
  result["path"] = path;
  return result;
}

// The answer is built from the new document before it is installed: the same rows the page would
// read right after, without taking the lock twice.
Result<Json> install(CsvCache& cache, CsvDocument document) {
  Json result = open_result(document);
  cache.replace(std::move(document));
  return result;
}

Result<Json> open_path(CsvCache& cache, const std::string& path) {
  Result<LoadedTable> loaded = read_table_file(path);
  if (!loaded) return std::move(loaded).take_error();
  LoadedTable& table = loaded.value();
  return install(cache, CsvDocument(path, std::move(table.table), table.has_bom, table.lf_line_endings));
}

Result<Json> save_to(CsvCache& cache, const std::string& path) {
  return cache.with_document([&](CsvDocument& document) -> Result<Json> {
    Status saved = save_table_file(path, document.table, RowSelection{},
                                   SaveOptions{document.has_bom, document.lf_line_endings});
    if (!saved) return std::move(saved).take_error();
    document.path = path;
    return save_result(path);
  });
}

}  // namespace

Result<Json> new_file(CommandContext& context, const Args&) {
  Table table({"Column A", "Column B", "Column C"}, 2);
  return install(context.cache, CsvDocument("", std::move(table), false, true));
}

Result<Json> open_file_path(CommandContext& context, const Args& args) {
  return open_path(context.cache, args.text("path"));
}

Result<Json> open_csv_dialog(CommandContext& context, const Args&) {
  const std::optional<DialogChoice> choice =
      context.dialogs.choose_open_file({{"CSV files", {"csv", "tsv", "txt"}}, {"All files", {"*"}}});
  if (!choice) return Error{"cancelled"};
  Result<std::string> path = path_from_choice(*choice);
  if (!path) return std::move(path).take_error();
  return open_path(context.cache, path.value());
}

Result<Json> save_csv(CommandContext& context, const Args& args) {
  return save_to(context.cache, args.text("path"));
}

Result<Json> save_csv_dialog(CommandContext& context, const Args& args) {
  const std::optional<DialogChoice> choice =
      context.dialogs.choose_save_file({{"CSV files", {"csv"}}}, args.text("defaultName"));
  if (!choice) return Error{"cancelled"};
  Result<std::string> path = path_from_choice(*choice);
  if (!path) return std::move(path).take_error();
  return save_to(context.cache, with_csv_extension(std::move(path).value()));
}

Result<Json> confirm_discard(CommandContext& context, const Args&) {
  return Json(context.dialogs.ask(
      {"Unsaved changes", "You have unsaved changes. Discard them?", "Discard", "Cancel"}));
}

Result<Json> fetch_rows(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    const uint64_t start = args.index("start");
    const uint64_t count = args.index("count");
    const uint64_t visible = document.visible_count();
    const uint64_t end = count > std::numeric_limits<uint64_t>::max() - start ? std::numeric_limits<uint64_t>::max()
                                                                              : start + count;
    const uint64_t s = std::min(start, visible);
    const uint64_t e = std::min(end, visible);
    Json rows = Json::array();
    Json indices = Json::array();
    for (uint64_t p = s; p < e; ++p) {
      const size_t row = document.storage_index(p);
      rows.push_back(row_json(document.table, row));
      indices.push_back(row);
    }
    Json result;
    result["start"] = s;
    result["rows"] = std::move(rows);
    result["indices"] = std::move(indices);
    return result;
  });
}

}  // namespace veldra
