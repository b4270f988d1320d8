/*
 * Decides whether WebKit's DMA-BUF renderer must be turned off. this_machine() gathers the facts,
 * safe_rendering_reason() judges them without touching the system, and choose_rendering_mode()
 * acts through the environment.
 */
#include "shell/rendering.hpp"

#include <cstdio>
#include <filesystem>

#include <glib.h>
#include <unistd.h>

namespace veldra::shell {
namespace {

constexpr const char* kDisableDmabuf = "WEBKIT_DISABLE_DMABUF_RENDERER";

bool has_usable_render_node() {
  std::error_code error;
  // A missing /dev/dri sets `error` and yields an empty range, so the answer is false rather than
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string path = entry.path().string();
    if (entry.path().filename().string().starts_with("renderD") && access(path.c_str(), R_OK | W_OK) == 0)
      return true;
  }
  return false;
}

RenderingMachine this_machine() {
  return {
      .already_chosen = g_getenv(kDisableDmabuf) != nullptr,
      .has_render_node = has_usable_render_node(),
      .nvidia_driver = std::filesystem::exists("/proc/driver/nvidia/version"),
  };
}

}  // namespace

std::optional<std::string> safe_rendering_reason(const RenderingMachine& machine) {
  // Tested first so the user's setting wins, whatever its value: even "0" counts as chosen.
  if (machine.already_chosen) return std::nullopt;
  if (!machine.has_render_node) return "no GPU render node is available";
  if (machine.nvidia_driver) return "the NVIDIA driver does not show DMA-BUF web views reliably";
  return std::nullopt;
}

void choose_rendering_mode() {
  const auto reason = safe_rendering_reason(this_machine());
  if (!reason) return;
  // Changing the environment is not thread-safe, so this has to run before other threads start.
  g_setenv(kDisableDmabuf, "1", TRUE);
  std::fprintf(stderr, "Veldra: using the safe rendering mode: %s\n", reason->c_str());
}

}  // namespace veldra::shell
