// Search and replace over every cell, and sorting by a column. These work on all rows in storage
// order, hidden or not; the view is only recomputed after a change.
#include <span>

#include "core/commands.hpp"
#include "core/parallel.hpp"
#include "core/search.hpp"
#include "core/sort.hpp"

namespace veldra {
namespace {

CaseMode case_mode(const Args& args) {
  return args.flag("caseSensitive") ? CaseMode::Sensitive : CaseMode::Insensitive;
}

Answer replace_result(const CsvDocument& document, uint64_t count) {
  AnswerObject result;
  result.add("count", count);
  add_rows_tail(result, document, HistoryState::Included);
  add_filter_state_if_filtered(result, document);
  return result.done();
}

// Replacing a text by the very same bytes changes nothing, whatever the case mode.
bool replaces_nothing(const std::string& find, const std::string& replace) {
  return find.empty() || find == replace;
}

bool replace_in_cell(CsvDocument& document, uint64_t row, uint64_t col, const Args& args) {
  if (replaces_nothing(args.text("find"), args.text("replace"))) return false;
  if (row >= document.table.row_count() || col >= document.table.column_count()) return false;
  std::optional<std::string> text =
      replace_matches(document.table.cell(row, col), args.text("find"), args.text("replace"), case_mode(args));
  if (!text) return false;
  document.record({CellEdit{std::string(document.table.cell(row, col)), std::move(*text), row, col}});
  document.refresh_view_if_filtered();
  return true;
}

// Finds the hits of `query` and keeps them as the document's last search; a cancelled search
// keeps none.
Status keep_search(CsvDocument& document, std::string query, CaseMode mode, Work& work) {
  document.last_search.reset();
  Result<HitSet> hits = HitSet::find(document.table, query, mode, work);
  if (!hits) return std::move(hits).take_error();
  document.last_search = LastSearch{std::move(query), mode, document.history.changes, std::move(*hits)};
  return Done{};
}

// The hits of the last search as they are now: found again when the table has changed since,
// because a stored hit names its cell by position.
Result<const HitSet*> current_hits(CsvDocument& document, Work& work) {
  static const HitSet kNoHits;
  if (!document.last_search) return &kNoHits;
  if (document.last_search->changes != document.history.changes) {
    Status found = keep_search(document, document.last_search->query, document.last_search->mode, work);
    if (!found) return std::move(found).take_error();
  }
  return &document.last_search->hits;
}

ShownRows shown_rows(const CsvDocument& document) {
  return ShownRows(document.view ? &*document.view : nullptr, document.table.row_count());
}

Json step_json(const HitStep& step, uint64_t total) {
  Json result;
  result["index"] = step.index;
  result["row"] = step.hit.row;
  result["col"] = step.hit.col;
  result["view"] = step.view ? Json(*step.view) : Json(nullptr);
  result["total"] = total;
  return result;
}

}  // namespace

// The most hits search_csv lists (an answer of some 20 MB); more are reached through search_count,
// search_step and search_marks, which never list them all.
constexpr uint64_t kMostListedHits = 1'000'000;

Result<Answer> search_csv(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Answer> {
    Status found = keep_search(document, args.text("query"), case_mode(args), context.work);
    if (!found) return std::move(found).take_error();
    const uint64_t total = document.last_search->hits.total();
    if (total > kMostListedHits) return Error{"Too many hits to list: " + std::to_string(total)};
    Json matches = Json::array();
    for (const SearchMatch& match : document.last_search->hits.list()) {
      Json hit;
      hit["row"] = match.row;
      hit["col"] = match.col;
      matches.push_back(std::move(hit));
    }
    return matches;
  });
}

Result<Answer> search_count(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Answer> {
    Status found = keep_search(document, args.text("query"), case_mode(args), context.work);
    if (!found) return std::move(found).take_error();
    return Json(document.last_search->hits.total());
  });
}

Result<Answer> search_step(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Answer> {
    Result<const HitSet*> hits = current_hits(document, context.work);
    if (!hits) return std::move(hits).take_error();
    const StepDirection direction = args.flag("forward") ? StepDirection::Forward : StepDirection::Backward;
    const std::optional<HitStep> step = step_hits(**hits, shown_rows(document), args.optional_index("index"), direction);
    return step ? step_json(*step, (*hits)->total()) : Json(nullptr);
  });
}

Result<Answer> search_marks(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Answer> {
    Result<const HitSet*> hits = current_hits(document, context.work);
    if (!hits) return std::move(hits).take_error();
    Json marks = Json::array();
    for (const ShownHit& hit : hits_in_view(**hits, shown_rows(document), args.index("start"), args.index("count"))) {
      Json mark;
      mark["view"] = hit.view;
      mark["col"] = hit.col;
      marks.push_back(std::move(mark));
    }
    Json result;
    result["total"] = (*hits)->total();
    result["hits"] = std::move(marks);
    return result;
  });
}

Result<Answer> replace_one(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Answer> {
    const bool replaced = replace_in_cell(document, args.index("row"), args.index("col"), args);
    return replace_result(document, replaced ? 1 : 0);
  });
}

Result<Answer> replace_all(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Answer> {
    const std::string& find = args.text("find");
    const std::string& replace = args.text("replace");
    if (replaces_nothing(find, replace)) return replace_result(document, 0);
    ReplacedCells changes = VELDRA_TRY(cells_to_replace(document.table, find, case_mode(args), context.work));
    const size_t count = changes.size();
    if (count > 0) {
      document.record({ReplaceAll{find, replace, args.flag("caseSensitive"), std::move(changes)}});
      document.refresh_view_if_filtered();
    }
    return replace_result(document, count);
  });
}

Result<Answer> sort_column(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Answer> {
    const uint64_t col = args.index("col");
    if (col >= document.table.column_count()) return Error{"Column out of bounds"};
    const SortDirection direction = args.flag("ascending") ? SortDirection::Ascending : SortDirection::Descending;
    SortOrder sorted = VELDRA_TRY(sorted_order(document.table, col, direction, context.work));
    const std::span<const uint32_t> order(sorted.rows.begin(), sorted.rows.size());
    if (!maps_each_index_to_itself(order.size(), [&](size_t i) { return order[i]; })) {
      // The history's copy of the order and the table's new row order are made in the pages the
      // sort leaves, if it leaves any: the first beyond the order, the second in its room when
      // that is large enough, else after the first. Pages past the copy are given back.
      MappedArray<uint64_t> packed_room = sorted.rows.split_off_tail<uint64_t>();
      packed_room.resize(PackedOrder::words_for(order.size()));
      MappedArray<uint32_t> rows_room = sorted.room.capacity() >= order.size()
                                            ? std::move(sorted.room)
                                            : packed_room.split_off_tail<uint32_t>();
      packed_room.shrink_to_fit();
      document.record({RowReorder{PackedOrder(order, std::move(packed_room)), std::move(rows_room)}});
      document.refresh_view_if_filtered();
    }
    AnswerObject result;
    add_rows_tail(result, document, HistoryState::Omitted);
    add_filter_state_if_filtered(result, document);
    return result.done();
  });
}

}  // namespace veldra
