/*
 * Checks three parts of the shell: the glob made from a file extension, the answers dialogs give
 * once closed, and the choice of safe rendering. The table-driven tests put each row's name in
 * SCOPED_TRACE, so a failure tells which row broke.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "shell/gtk_dialogs.hpp"
#include "shell/rendering.hpp"

namespace veldra::shell {
namespace {

TEST(PatternForExtension, MatchesTheExtensionInAnyCase) {
  // Each letter becomes a two-case bracket, while a digit stays bare and "*" does not turn into
  // "*.*".
  const std::pair<const char*, const char*> cases[] = {
      {"csv", "*.[cC][sS][vV]"},
      {"TSV", "*.[tT][sS][vV]"},
      {"mp4", "*.[mM][pP]4"},
      {"*", "*"},
  };
  for (const auto& [extension, pattern] : cases) {
    SCOPED_TRACE(extension);
    EXPECT_EQ(pattern_for_extension(extension), pattern);
  }
}

// With no main loop left to show dialogs, a task waiting for one must still get an answer, or the
// core's threads could never finish.
TEST(GtkDialogs, AnswersWaitingAndLaterCallsAsCancelledOnceClosed) {
  GtkDialogs dialogs;
  // Declared after dialogs, so its destructor, which waits for the task, runs while the captured
  // reference is still valid.
  auto waiting = std::async(std::launch::async, [&dialogs] {
    return dialogs.ask({"Unsaved changes", "Discard them?", "Discard", "Cancel"});
  });
  // The task may call ask() before or after this line; both orders must end in a cancel.
  dialogs.close();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
  EXPECT_FALSE(dialogs.choose_open_file({{"CSV files", {"csv"}}}).has_value());
  EXPECT_FALSE(dialogs.choose_save_file({{"CSV files", {"csv"}}}, "a.csv").has_value());
}

TEST(SafeRenderingReason, AsksForTheSafeModeOnlyWhereDmabufBreaks) {
  struct Case {
    const char* name;
    RenderingMachine machine;
    bool safe;
  };
  // The last row shows the precedence: already_chosen outweighs a missing render node and NVIDIA's
  // driver together.
  const Case cases[] = {
      {"a working GPU", {.already_chosen = false, .has_render_node = true, .nvidia_driver = false}, false},
      {"no render node (Xvfb, VMs)", {.already_chosen = false, .has_render_node = false, .nvidia_driver = false}, true},
      {"NVIDIA's driver", {.already_chosen = false, .has_render_node = true, .nvidia_driver = true}, true},
      {"the user already chose", {.already_chosen = true, .has_render_node = false, .nvidia_driver = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safe_rendering_reason(c.machine).has_value(), c.safe);
  }
}

}  // namespace
}  // namespace veldra::shell
