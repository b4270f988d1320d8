#pragma once
// Events from the host to the page. A page that has not said `ready` has no listener yet, so its
// events wait here and go out, in order and once each, when it says so.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace veldra::shell {

struct PageEvent {
  std::string name;
  std::string payload_json;
  bool operator==(const PageEvent&) const = default;
};

class PageEvents {
 public:
  using Deliver = std::function<void(const PageEvent&)>;
  explicit PageEvents(Deliver deliver) : deliver_(std::move(deliver)) {}

  // Delivers at once to a ready page, otherwise keeps the event until the page is ready.
  void send(PageEvent event);
  // The page has subscribed: delivers what was kept.
  void page_ready();
  // A new page is loading (a reload, a crashed web process): it must say `ready` again.
  void page_gone() { ready_ = false; }
  // Events that only make sense to a listening page (drag feedback) are dropped otherwise.
  void send_if_ready(PageEvent event);
  bool ready() const { return ready_; }

 private:
  Deliver deliver_;
  bool ready_ = false;
  std::vector<PageEvent> held_;
};

// The request to open a file, as the page receives it.
PageEvent open_file_event(const std::string& path);

}  // namespace veldra::shell
