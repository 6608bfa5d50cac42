#include "commands/arguments.h"
#include "commands/bodies.h"
#include "config.h"
#include "windows/desktop_settings.h"
#include "windows/main_window.h"
#include "server_sync/server_change.h"

namespace wrenfield::commands {

Result<Json> open_app_cmd(App& app, const Json& args) {
  auto path = optional_argument<std::string>("open_app_cmd", args, "path");
  if (!path) return std::unexpected(path.error());
  main_window::open_app(app, *path);
  return Json(nullptr);
}

Result<Json> toggle_autostart_cmd(App& app, const Json&) {
  set_autostart(app, !autostart_enabled(app));
  return Json(nullptr);
}

Result<Json> desktop_settings_get(App& app, const Json&) { return desktop_settings(app).to_json(); }

Result<Json> desktop_set_menu_bar(App& app, const Json& args) {
  auto enabled = argument<bool>("desktop_set_menu_bar", args, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  auto settings = set_menu_bar(app, *enabled);
  if (!settings) return std::unexpected(settings.error());
  return settings->to_json();
}

Result<Json> desktop_set_open_at_login(App& app, const Json& args) {
  auto enabled = argument<bool>("desktop_set_open_at_login", args, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  set_autostart(app, *enabled);
  return desktop_settings(app).to_json();
}

Result<Json> desktop_set_server_url(App& app, const Json& args) {
  auto url = argument<std::string>("desktop_set_server_url", args, "serverUrl");
  if (!url) return std::unexpected(url.error());
  auto normalized = normalize_server_url(*url);
  if (!normalized) return std::unexpected(normalized.error());
  if (auto changed = sync::change_server(app, *normalized); !changed) return std::unexpected(changed.error());
  main_window::reload_for_server_change(app);
  return Json(nullptr);
}

Result<Json> desktop_set_tray_clock(App& app, const Json& args) {
  auto enabled = argument<bool>("desktop_set_tray_clock", args, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  auto settings = set_tray_clock_in_icon(app, *enabled);
  if (!settings) return std::unexpected(settings.error());
  return settings->to_json();
}

}  // namespace wrenfield::commands
