#include "commands/arguments.h"
#include "commands/bodies.h"

namespace wrenfield::commands {

Result<Json> open_app_cmd(App&, const Json& args) {
  auto path = optional_argument<std::string>("open_app_cmd", args, "path");
  if (!path) return std::unexpected(path.error());
  return not_available();
}

Result<Json> toggle_autostart_cmd(App&, const Json&) { return not_available(); }

Result<Json> desktop_settings_get(App&, const Json&) { return not_available(); }

Result<Json> desktop_set_menu_bar(App&, const Json& args) {
  auto enabled = argument<bool>("desktop_set_menu_bar", args, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  return not_available();
}

Result<Json> desktop_set_open_at_login(App&, const Json& args) {
  auto enabled = argument<bool>("desktop_set_open_at_login", args, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  return not_available();
}

Result<Json> desktop_set_server_url(App&, const Json& args) {
  auto url = argument<std::string>("desktop_set_server_url", args, "serverUrl");
  if (!url) return std::unexpected(url.error());
  return not_available();
}

}  // namespace wrenfield::commands
