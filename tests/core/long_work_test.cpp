// Long table-wide changes (sort, replace all) stopped by the user: nothing changes and nothing is
// recorded, while the same call left to run makes its change.
#include <gtest/gtest.h>

#include <string>

#include "command_harness.hpp"

namespace veldra {
namespace {

struct LongCommand {
  const char* name;
  const char* args;
};

const LongCommand kLongCommands[] = {
    {"sort_column", R"({"col":0,"ascending":true})"},
    {"sort_column", R"({"col":1,"ascending":false})"},
    {"replace_all", R"({"find":"a","replace":"Z","caseSensitive":false})"},
};

// Enough rows that the passes are split across threads and check for a cancel on the way.
std::string big_csv() {
  std::string csv = "text,number\n";
  for (int r = 0; r < 100'000; ++r) {
    csv += (r % 2 ? "a" : "b") + std::to_string(r * 7919 % 100'003) + "," + std::to_string(r * 31 % 977) + "\n";
  }
  return csv;
}

TEST(LongWork, CancelledChangesNothingAndRecordsNothing) {
  const std::string csv = big_csv();
  for (const LongCommand& command : kLongCommands) {
    SCOPED_TRACE(std::string(command.name) + " " + command.args);
    CommandHarness harness;
    harness.open(csv);
    harness.ok("update_cell", R"({"row":0,"col":0,"value":"first"})");
    harness.ok("undo");
    const Cells before = harness.rows();
    harness.cancel_calls();
    EXPECT_EQ(harness.error(command.name, command.args), "cancelled");
    EXPECT_EQ(harness.rows(), before);
    EXPECT_EQ(harness.undo_depth(), 0u);
    EXPECT_EQ(harness.redo_depth(), 1u);

    // The same call left to run does change the table.
    CommandHarness running;
    running.open(csv);
    running.ok(command.name, command.args);
    EXPECT_NE(running.rows(), before);
    EXPECT_EQ(running.undo_depth(), 1u);
  }
}

}  // namespace
}  // namespace veldra
