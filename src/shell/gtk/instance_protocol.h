#pragma once
// What travels over the single-instance socket: one JSON request line from the client, then
// one JSON answer line, or for "events" one line per event until the client leaves. Pure.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace wrenfield::shell::gtk {

// $XDG_RUNTIME_DIR/<bundle id>.sock, else the same name in the application-data directory.
std::filesystem::path instance_socket_path(const std::filesystem::path& app_data_dir);

// The application-data directory without GTK: $XDG_DATA_HOME (else ~/.local/share)/<bundle id>.
std::filesystem::path default_app_data_dir();

// Commands that never run from a terminal: they carry the session token.
bool refused_from_terminal(std::string_view command);

// One event as `ctl --events` prints it, with any session token replaced.
Json event_line(std::string_view label, std::string_view event, const Json& payload);

}  // namespace wrenfield::shell::gtk
