#pragma once
// The composition root: `run` assembles the application on a window shell, and `set_up` builds
// the shared state, the windows and the background tasks.

#include "app_handle.h"

namespace wrenfield {

// Assembles the application on `shell` and runs its event loop; returns the exit status.
// Main thread only.
int run(shell::Shell& shell, Runtime& runtime);

// The set-up step, public for tests: resolves the program's folders (moving what an earlier
// version left in the data folder), loads the configuration, builds the shared state, lets the
// views follow it, installs the menu-bar item and windows, and starts the background tasks.
Result<> set_up(App& app);

// Any thread, once. The views follow the shared state: the tray title and the popover's state
// redraw after every change, the main window's page hears of every session installed or ended.
void follow_state(App& app);

// The run-event handler.
shell::EventReply on_run_event(App& app, const shell::RunEvent& event);

}  // namespace wrenfield
