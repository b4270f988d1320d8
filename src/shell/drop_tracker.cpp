/*
 * Holds the state of one drag and turns each GTK signal into at most one page event. Motion yields
 * nothing until the uri-list has filled the paths; leaving or dropping clears them, and the next
 * motion makes the tracker accept a new list.
 */
#include "shell/drop_tracker.hpp"

#include "shell/file_url.hpp"
#include "shell/transport.hpp"

namespace veldra::shell {

std::optional<PageEvent> DropTracker::motion(int x, int y) {
  dropped_ = false;
  x_ = x;
  y_ = y;
  if (!entered_) return std::nullopt;
  return with_paths("drag-over");
}

std::optional<PageEvent> DropTracker::uris_received(const std::vector<std::string>& uris) {
  if (dropped_ || entered_) return std::nullopt;
  // Entries that are not readable file links are skipped, so drag-enter can carry an empty list.
  for (const std::string& uri : uris) {
    if (auto path = path_from_file_url(uri)) paths_.push_back(std::move(*path));
  }
  entered_ = true;
  return with_paths("drag-enter");
}

std::optional<PageEvent> DropTracker::left() {
  const bool was_entered = entered_;
  reset();
  if (!was_entered) return std::nullopt;
  return PageEvent{"drag-leave", "null"};
}

std::optional<PageEvent> DropTracker::dropped(int x, int y) {
  x_ = x;
  y_ = y;
  std::optional<PageEvent> event;
  // Built before reset() empties the paths.
  if (entered_) event = with_paths("drag-drop");
  reset();
  dropped_ = true;
  return event;
}

PageEvent DropTracker::with_paths(const char* name) const {
  const nlohmann::json payload = {{"paths", paths_}, {"x", x_}, {"y", y_}};
  return {name, to_json_text(payload)};
}

void DropTracker::reset() {
  paths_.clear();
  entered_ = false;
}

}  // namespace veldra::shell
