/*
 * Says which commands the socket turns away and builds the lines sent to event clients, in
 * functions that keep no state.
 */
#include "shell/gtk/instance_protocol.h"

namespace wrenfield::shell::gtk {

bool refused_from_terminal(std::string_view command) {
  return command == "desktop_session_get" || command == "desktop_session_set" || command == "desktop_session_clear";
}

Json event_line(std::string_view label, std::string_view event, const Json& payload) {
  Json line = Json::object();
  line["label"] = label;
  line["event"] = event;
  line["payload"] = payload;
  if (event == "desktop-session" && payload.is_object() && payload.contains("token")) {
    // Only the copy inside `line` changes; the caller's payload keeps its token.
    line["payload"]["token"] = "[redacted]";
  }
  return line;
}

}  // namespace wrenfield::shell::gtk
