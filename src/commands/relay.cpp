/*
 * Turns a timer command into JSON tagged by its action and emits it to the main window. Only the
 * fields an action uses are written, so the others may keep their defaults.
 */
#include "commands/relay.h"

#include "windows/main_window.h"

namespace wrenfield::commands {
namespace {

std::string_view mode_text(SwitchMode mode) {
  switch (mode) {
    case SwitchMode::restart: return "restart";
    case SwitchMode::carry: return "carry";
    case SwitchMode::new_: return "new";
  }
  // Reached only by a value outside the enum. The switch has no default, which lets compilers warn
  // when a new mode is not handled.
  return "new";
}

}  // namespace

Json TimerCommand::to_json() const {
  switch (action) {
    case Action::start: {
      Json json{{"action", "start"}, {"projectId", project_id}, {"description", description}};
      // Without a mode the key is left out altogether, not written as null.
      if (mode) json["mode"] = mode_text(*mode);
      return json;
    }
    case Action::stop: return Json{{"action", "stop"}};
    case Action::pause: return Json{{"action", "pause"}};
    case Action::break_: return Json{{"action", "break"}, {"minutes", minutes}};
    case Action::resume: return Json{{"action", "resume"}};
    case Action::discard:
      return Json{{"action", "discard"},
                  {"entryId", entry_id},
                  {"since", format_rfc3339(since)},
                  {"then", then_continue ? "continue" : "stop"}};
  }
  return Json{{"action", "stop"}};
}

// The shell's emit does not report failures: an event for an absent window is simply lost.
void relay_to_window(App& app, const TimerCommand& command) {
  app.shell.emit(main_window::kLabel, kTimerCommandEvent, command.to_json());
}

}  // namespace wrenfield::commands
