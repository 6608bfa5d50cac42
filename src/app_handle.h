#pragma once
// The application handle: what every command, background task and window callback reaches the
// shared state through. Modules take an `App&`; only the composition root (`app.h`) builds one.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/runtime.h"
#include "core/watch.h"
#include "shell/shell.h"
#include "state.h"

namespace wrenfield {

namespace claude_code {
class ClaudeCodeState;
}

// What one quit waits on: the main window's page answers that it has flushed (windows/quit.h).
struct QuitFlush {
  Watch<std::uint64_t> answers{0};
  std::atomic<bool> started = false;
};

struct App {
  shell::Shell& shell;
  Runtime& runtime;
  std::shared_ptr<AppState> state;                          // registered once by the set-up step
  std::shared_ptr<claude_code::ClaudeCodeState> tracker;    // registered beside it
  QuitFlush quit_flush;                                     // the page's answer to a quit

  // Looking the state up before set-up registered it is a programming error.
  AppState& app_state() const;
};

}  // namespace wrenfield
