/*
 * Sends events straight to a ready page and queues the others until page_ready() flushes them.
 */
#include "shell/page_events.hpp"

#include "shell/transport.hpp"

namespace veldra::shell {

void PageEvents::send(PageEvent event) {
  if (ready_) {
    deliver_(event);
  } else {
    held_.push_back(std::move(event));
  }
}

void PageEvents::send_if_ready(PageEvent event) {
  if (ready_) deliver_(event);
}

void PageEvents::page_ready() {
  ready_ = true;
  // Moved to a local, so an event sent during delivery cannot change the vector being looped over.
  std::vector<PageEvent> held = std::move(held_);
  held_.clear();
  for (const PageEvent& event : held) deliver_(event);
}

PageEvent open_file_event(const std::string& path) { return {"open-file", to_json_text(path)}; }

}  // namespace veldra::shell
