#pragma once
// Turns GTK's drag-and-drop signals on the web view into the page's drag events. The page's own
// DOM drop carries no file paths, so the host reads the dragged uri-list and reports the paths.
#include <optional>
#include <string>
#include <vector>

#include "shell/page_events.hpp"

namespace veldra::shell {

class DropTracker {
 public:
  // The pointer moved over the view: `drag-over` once the paths are known.
  std::optional<PageEvent> motion(int x, int y);
  // The dragged uri-list arrived (WebKit asks for it on the first motion and again on the drop):
  // `drag-enter` the first time in a drag.
  std::optional<PageEvent> uris_received(const std::vector<std::string>& uris);
  // The pointer left the view without dropping: `drag-leave` if the page saw the drag enter.
  std::optional<PageEvent> left();
  // The files were dropped: `drag-drop` with the paths.
  std::optional<PageEvent> dropped(int x, int y);

 private:
  PageEvent with_paths(const char* name) const;
  void reset();

  std::vector<std::string> paths_;
  bool entered_ = false;
  bool dropped_ = false;  // the uri-list fetched for the drop itself must not start a new drag
  int x_ = 0;
  int y_ = 0;
};

}  // namespace veldra::shell
