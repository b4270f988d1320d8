// Column statistics.
#include "core/commands.hpp"
#include "core/stats.hpp"

namespace veldra {
namespace {

// Keeps a statistic that has no value distinct from one that is 0.
Json number_or_null(std::optional<double> value) { return value ? Json(*value) : Json(nullptr); }

Json stats_json(const ColumnStats& stats) {
  Json top = Json::array();
  for (const TopValue& entry : stats.top) {
    Json item;
    item["value"] = entry.value;
    item["freq"] = entry.freq;
    top.push_back(std::move(item));
  }
  Json result;
  result["column"] = stats.column;
  result["name"] = stats.name;
  result["kind"] = stats.numeric ? "numeric" : "text";
  result["count"] = stats.count;
  result["missing"] = stats.missing;
  result["mean"] = number_or_null(stats.mean);
  result["median"] = number_or_null(stats.median);
  result["min"] = number_or_null(stats.min);
  result["max"] = number_or_null(stats.max);
  result["std"] = number_or_null(stats.std);
  result["sum"] = number_or_null(stats.sum);
  // Handled apart from the others because number_or_null takes a double, and the count would be
  // converted to one on the way.
  result["unique"] = stats.unique ? Json(*stats.unique) : Json(nullptr);
  result["top"] = std::move(top);
  return result;
}

}  // namespace

Result<Answer> describe_column(CommandContext& context, const Args& args) {
  const std::optional<uint64_t> start = args.optional_index("startRow");
  const std::optional<uint64_t> end = args.optional_index("endRow");
  // A range is formed only when both ends are given: startRow 10 without endRow passes nullopt to
  // describe, just as if neither had been sent. An end of 0 still counts as given, since the test
  // is for presence, not value.
  const std::optional<PositionRange> range =
      start && end ? std::optional<PositionRange>(PositionRange{*start, *end}) : std::nullopt;
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    return stats_json(describe(document, args.index("col"), range));
  });
}

}  // namespace veldra
