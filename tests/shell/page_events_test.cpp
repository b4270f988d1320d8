/*
 * Checks the two steps that bring shell events to the page. DropTracker turns the raw signals of a
 * drag into at most one page event per call, remembering the position and paths between calls.
 * PageEvents passes events on through a callback, or holds them while no page is ready to listen.
 * An event is a name and a payload that is already JSON text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/drop_tracker.hpp"
#include "shell/page_events.hpp"

namespace veldra::shell {
namespace {

// Collects what PageEvents delivers. The callback keeps a pointer to this object, so a Recorder
// must not be copied or moved. `delivered` is declared first so that it exists before the callback
// can be made and outlives it.
struct Recorder {
  std::vector<PageEvent> delivered;
  PageEvents events{[this](const PageEvent& event) { delivered.push_back(event); }};
};

TEST(PageEvents, HoldsEventsUntilThePageIsReadyThenDeliversThemInOrderOnce) {
  Recorder page;
  page.events.send(open_file_event("/tmp/a.csv"));
  page.events.send(open_file_event("/tmp/b.csv"));
  EXPECT_TRUE(page.delivered.empty());

  page.events.page_ready();
  page.events.page_ready();  // a second `ready` must not repeat anything
  EXPECT_EQ(page.delivered, (std::vector<PageEvent>{{"open-file", R"("/tmp/a.csv")"},
                                                    {"open-file", R"("/tmp/b.csv")"}}));
}

TEST(PageEvents, DeliversAtOnceToAReadyPage) {
  Recorder page;
  page.events.page_ready();
  page.events.send({"close-requested", "null"});
  EXPECT_EQ(page.delivered, (std::vector<PageEvent>{{"close-requested", "null"}}));
}

// page_gone puts the queue back in use: the event sent after it waits for the next page_ready
// instead of going to a page that is being replaced.
TEST(PageEvents, HoldsEventsAgainWhileAReloadedPageStarts) {
  Recorder page;
  page.events.page_ready();
  page.events.page_gone();
  page.events.send(open_file_event("/tmp/a.csv"));
  EXPECT_TRUE(page.delivered.empty());
  page.events.page_ready();
  EXPECT_EQ(page.delivered.size(), 1u);
}

// send_if_ready drops the event where send would queue it. A drag-leave delivered late would tell
// a new page about a drag it never saw.
TEST(PageEvents, DropsFeedbackEventsWhileNoPageListens) {
  Recorder page;
  page.events.send_if_ready({"drag-leave", "null"});
  page.events.page_ready();
  EXPECT_TRUE(page.delivered.empty());
}

TEST(OpenFileEvent, CarriesThePathAsJsonText) {
  // The payload includes its own quotes, and the newline byte becomes a backslash and an n.
  EXPECT_EQ(open_file_event("a \"b\"\n.csv").payload_json, R"("a \"b\"\n.csv")");
  // A path that is not UTF-8 still becomes valid JSON text.
  EXPECT_EQ(open_file_event("caf\xE9.csv").payload_json, "\"caf\xEF\xBF\xBD.csv\"");
}

using Events = std::vector<std::optional<PageEvent>>;

TEST(DropTracker, ReportsEnterOverAndDropWithThePaths) {
  DropTracker drops;
  const std::vector<std::string> uris = {"file:///tmp/a.csv", "file:///tmp/b%20c.csv"};
  // A braced list is evaluated from left to right, so these calls run in the order written, which
  // the tracker's state depends on. The first motion reports nothing as the paths are still
  // unknown, but its position, 10 and 20, is used for the drag-enter once they arrive.
  const Events events = {drops.motion(10, 20), drops.uris_received(uris), drops.motion(15, 25),
                         drops.dropped(16, 26), drops.uris_received(uris)};
  const Events expected = {
      std::nullopt,
      PageEvent{"drag-enter", R"({"paths":["/tmp/a.csv","/tmp/b c.csv"],"x":10,"y":20})"},
      PageEvent{"drag-over", R"({"paths":["/tmp/a.csv","/tmp/b c.csv"],"x":15,"y":25})"},
      PageEvent{"drag-drop", R"({"paths":["/tmp/a.csv","/tmp/b c.csv"],"x":16,"y":26})"},
      std::nullopt,  // the uri-list fetched for the drop does not start a new drag
  };
  EXPECT_EQ(events, expected);
}

// A leave clears the drag, so a second one reports nothing, and the next drag-enter carries only
// the new path and position.
TEST(DropTracker, ReportsALeaveAndStartsAfreshOnTheNextDrag) {
  DropTracker drops;
  drops.motion(1, 1);
  drops.uris_received({"file:///tmp/a.csv"});
  EXPECT_EQ(drops.left(), (PageEvent{"drag-leave", "null"}));
  EXPECT_EQ(drops.left(), std::nullopt);
  drops.motion(2, 2);
  EXPECT_EQ(drops.uris_received({"file:///tmp/b.csv"}),
            (PageEvent{"drag-enter", R"({"paths":["/tmp/b.csv"],"x":2,"y":2})"}));
}

TEST(DropTracker, LeavesOutUrisThatAreNotLocalFiles) {
  DropTracker drops;
  drops.motion(0, 0);
  EXPECT_EQ(drops.uris_received({"https://example.com/a.csv", "file:///tmp/a.csv", "file://host/b.csv"}),
            (PageEvent{"drag-enter", R"({"paths":["/tmp/a.csv"],"x":0,"y":0})"}));
}

// Without paths the page was never told of a drag-enter, so neither the leave nor the drop may be
// reported.
TEST(DropTracker, SaysNothingForADragThatNeverBroughtData) {
  DropTracker drops;
  EXPECT_EQ(drops.motion(5, 5), std::nullopt);
  EXPECT_EQ(drops.left(), std::nullopt);
  EXPECT_EQ(drops.dropped(5, 5), std::nullopt);
}

}  // namespace
}  // namespace veldra::shell
