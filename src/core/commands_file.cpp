// Creating, opening and saving the document, asking before changes are discarded, and reading
// windows of rows.
#include <algorithm>
#include <limits>

#include "core/commands.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"

namespace veldra {
namespace {

Answer open_result(const CsvDocument& document) {
  AnswerObject result;
  result.add("path", document.path);
  result.add("file_name", file_name_of(document.path));
  result.add_headers("headers", document.table);
  add_rows_tail(result, document, HistoryState::Omitted);
  return result.done();
}

Json save_result(const std::string& path) {
  Json result;
  result["path"] = path;
  return result;
}

// The answer is built from the new document before it is installed: the same rows the page would
// read right after, without taking the lock twice.
Result<Answer> install(CsvCache& cache, CsvDocument document) {
  Answer result = open_result(document);
  cache.replace(std::move(document));
  return result;
}

Result<Answer> open_path(CommandContext& context, const std::string& path) {
  LoadedTable table = VELDRA_TRY(read_table_file(path, context.work));
  // A cancel that came while the last rows were parsed still keeps the open document.
  if (context.work.cancelled()) return cancelled_error();
  return install(context.cache, CsvDocument(path, std::move(table.table), table.format, table.identity));
}

// Whether saving to `path` would overwrite what another program wrote to the document's own file
// since Veldra last read or saved it.
bool overwrites_outside_change(const CsvDocument& document, const std::string& path) {
  return document.on_disk && path == document.path && disk_state(path, *document.on_disk) == DiskState::Changed;
}

MessageBox overwrite_question(const std::string& path) {
  return {"File changed on disk", file_name_of(path) + " changed on disk since it was opened. Overwrite it?",
          "Overwrite", "Cancel"};
}

// The question is asked without the lock, on whichever thread the save runs: for save_csv that is
// the command thread, so a save keeps its place after the edits sent before it; the message box is
// modal, so nothing waits on it that the user could be doing meanwhile.
Result<Answer> save_to(CommandContext& context, const std::string& path) {
  const bool outside = VELDRA_TRY(context.cache.with_document(
      [&](CsvDocument& document) -> Result<bool> { return overwrites_outside_change(document, path); }));
  if (outside && !context.dialogs.ask(overwrite_question(path))) return cancelled_error();
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    document.on_disk = VELDRA_TRY(save_table_file(path, document.table, RowSelection::all(), document.format, context.work));
    document.path = path;
    return save_result(path);
  });
}

}  // namespace

Result<Answer> new_file(CommandContext& context, const Args&) {
  Table table({"Column A", "Column B", "Column C"}, 2);
  return install(context.cache, CsvDocument("", std::move(table), FileFormat{}));
}

Result<Answer> open_file_path(CommandContext& context, const Args& args) {
  return open_path(context, args.text("path"));
}

Result<Answer> open_csv_dialog(CommandContext& context, const Args&) {
  const std::optional<DialogChoice> choice =
      context.dialogs.choose_open_file({{"CSV files", {"csv", "tsv", "txt"}}, {"All files", {"*"}}});
  if (!choice) return cancelled_error();
  return open_path(context, VELDRA_TRY(path_from_choice(*choice)));
}

Result<Answer> save_csv(CommandContext& context, const Args& args) {
  return save_to(context, args.text("path"));
}

Result<Answer> save_csv_dialog(CommandContext& context, const Args& args) {
  const std::optional<DialogChoice> choice =
      context.dialogs.choose_save_file({{"CSV files", {"csv"}}}, args.text("defaultName"));
  if (!choice) return cancelled_error();
  return save_to(context, with_csv_extension(VELDRA_TRY(path_from_choice(*choice))));
}

Result<Answer> confirm_discard(CommandContext& context, const Args&) {
  return Json(context.dialogs.ask(
      {"Unsaved changes", "You have unsaved changes. Discard them?", "Discard", "Cancel"}));
}

Result<Answer> file_status(CommandContext& context, const Args&) {
  return context.cache.with_document([](CsvDocument& document) -> Result<Json> {
    const DiskState state = document.on_disk ? disk_state(document.path, *document.on_disk) : DiskState::Unchanged;
    Json result;
    result["changed"] = state == DiskState::Changed;
    result["missing"] = state == DiskState::Missing;
    return result;
  });
}

Result<Answer> fetch_rows(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Answer> {
    const uint64_t start = args.index("start");
    const uint64_t count = args.index("count");
    const uint64_t visible = document.visible_count();
    const uint64_t end = count > std::numeric_limits<uint64_t>::max() - start ? std::numeric_limits<uint64_t>::max()
                                                                              : start + count;
    const uint64_t s = std::min(start, visible);
    const uint64_t e = std::min(end, visible);
    std::vector<size_t> rows;
    rows.reserve(e - s);
    for (uint64_t p = s; p < e; ++p) rows.push_back(document.storage_index(p));
    AnswerObject result;
    result.add("start", s);
    result.add_rows("rows", document.table, rows);
    result.add("indices", Json(rows));
    return result.done();
  });
}

}  // namespace veldra
