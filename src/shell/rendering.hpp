#pragma once
// WebKit's DMA-BUF renderer draws blank or crashing windows where there is no usable GPU render
// node (Xvfb, most VMs) and with NVIDIA's own driver. Such machines get the safe rendering mode.
#include <optional>
#include <string>

namespace veldra::shell {

struct RenderingMachine {
  bool already_chosen = false;   // the user set WEBKIT_DISABLE_DMABUF_RENDERER themselves
  bool has_render_node = false;  // a /dev/dri/renderD* this user can open
  bool nvidia_driver = false;    // NVIDIA's proprietary kernel driver is loaded
};

// Why this machine needs the safe mode, or nothing when the DMA-BUF renderer can be used.
std::optional<std::string> safe_rendering_reason(const RenderingMachine& machine);

// Looks at this machine and, where needed, switches WebKit to the safe mode before any web view
// exists, saying so on stderr.
void choose_rendering_mode();

}  // namespace veldra::shell
