// The module's two entry points, looked up by name by the program that loads it.
#include "shell/view_module.hpp"

#include "shell/app.hpp"

extern "C" {

__attribute__((visibility("default"))) veldra::shell::App* veldra_view_start(veldra::shell::ViewStart start) {
  return new veldra::shell::App(std::move(start));
}

__attribute__((visibility("default"))) int veldra_view_stop(veldra::shell::App* app) {
  const int status = app->exit_status();
  delete app;
  return status;
}
}
