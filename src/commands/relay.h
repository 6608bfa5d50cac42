#pragma once
// Local mode: the popover's timer commands handed to the main window's page, which owns the data.

#include <cstdint>
#include <optional>
#include <string>

#include "app_handle.h"
#include "commands/table.h"
#include "core/instant.h"
#include "core/json.h"

namespace wrenfield::commands {

inline constexpr const char* kTimerCommandEvent = "desktop-timer-command";

// The payload of "desktop-timer-command", tagged by `action`.
struct TimerCommand {
  enum class Action { start, stop, pause, break_, resume, discard } action = Action::stop;
  std::string project_id;              // start
  std::string description;             // start
  std::optional<SwitchMode> mode;      // start; written only when given
  std::uint32_t minutes = 0;           // break, 1 to 240
  std::string entry_id;                // discard: the running entry, ended at `since`
  Instant since;                       // discard
  bool then_continue = false;          // discard: its next entry starts now ("then": "continue" or "stop")

  Json to_json() const;
};

// Any thread. Emits the command to the main window without waiting for it.
void relay_to_window(App& app, const TimerCommand& command);

}  // namespace wrenfield::commands
