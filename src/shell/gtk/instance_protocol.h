#pragma once
// What travels over the single-instance socket: one JSON request line from the client, then
// one JSON answer line, or for "events" one line per event until the client leaves. Pure.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace wrenfield::shell::gtk {

// Commands that never run from a terminal: they carry the session token.
bool refused_from_terminal(std::string_view command);

// One event as `ctl --events` prints it, with any session token replaced.
Json event_line(std::string_view label, std::string_view event, const Json& payload);

}  // namespace wrenfield::shell::gtk
