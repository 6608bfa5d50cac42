#pragma once
// The application handle: what every command, background task and window callback reaches the
// shared state through, and `run`, the composition root.

#include <memory>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "quit.h"
#include "shell/shell.h"
#include "state.h"

namespace wrenfield {

namespace claude_code {
class ClaudeCodeState;
}

struct App {
  shell::Shell& shell;
  Runtime& runtime;
  std::shared_ptr<AppState> state;                          // registered once by the set-up step
  std::shared_ptr<claude_code::ClaudeCodeState> tracker;    // registered beside it
  QuitFlush quit_flush;                                     // the page's answer to a quit

  // Looking the state up before set-up registered it is a programming error.
  AppState& app_state() const;
};

// Assembles the application on `shell` and runs its event loop; returns the exit status.
// Main thread only.
int run(shell::Shell& shell, Runtime& runtime);

// The set-up step, public for tests: resolves the data folder, loads the configuration, builds
// the shared state, installs the menu-bar item and windows, and starts the background tasks.
Result<> set_up(App& app);

// The run-event handler.
shell::EventReply on_run_event(App& app, const shell::RunEvent& event);

}  // namespace wrenfield
