/*
 * Builds per-user folder paths by joining a base with the program's folder name; nothing is
 * created on disk.
 */
#include "shell/data_directory.hpp"

#include <glib.h>

namespace veldra::shell {

std::string app_directory(const char* base) {
  char* path = g_build_filename(base, "veldra", nullptr);
  std::string directory = path;
  g_free(path);
  return directory;
}

std::string page_data_directory() { return app_directory(g_get_user_data_dir()); }

}  // namespace veldra::shell
