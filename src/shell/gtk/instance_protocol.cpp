#include "shell/gtk/instance_protocol.h"

#include <cstdlib>

#include "config.h"

namespace wrenfield::shell::gtk {

std::filesystem::path default_app_data_dir() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home && *data_home == '/') return std::filesystem::path(data_home) / kBundleIdentifier;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/tmp") / ".local/share" / kBundleIdentifier;
}

std::filesystem::path instance_socket_path(const std::filesystem::path& app_data_dir) {
  const std::string name = std::string(kBundleIdentifier) + ".sock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return std::filesystem::path(runtime) / name;
  return app_data_dir / name;
}

bool refused_from_terminal(std::string_view command) {
  return command == "desktop_session_get" || command == "desktop_session_set" || command == "desktop_session_clear";
}

Json event_line(std::string_view label, std::string_view event, const Json& payload) {
  Json line = Json::object();
  line["label"] = label;
  line["event"] = event;
  line["payload"] = payload;
  if (event == "desktop-session" && payload.is_object() && payload.contains("token")) {
    line["payload"]["token"] = "[redacted]";
  }
  return line;
}

}  // namespace wrenfield::shell::gtk
