#pragma once
// The application handle: what every command, background task and window callback reaches the
// shared state through. Modules take an `App&`; only the composition root (`app.h`) builds one.

#include <atomic>
#include <chrono>
#include <memory>

#include "core/runtime.h"
#include "core/watch.h"
#include "shell/shell.h"
#include "state.h"

namespace wrenfield {

namespace claude_code {
class ClaudeCodeState;
}

// How long a quit waits for the main window's page (windows/quit.h explains both): for its first
// word, and for a flush it said has started.
inline constexpr auto kAnswerTimeout = std::chrono::milliseconds(1000);
inline constexpr auto kFlushBound = std::chrono::milliseconds(30'000);

// What one quit waits on: the page says its flush has started, then that it has flushed.
struct QuitFlush {
  enum class Answer { none, started, flushed };
  Watch<Answer> answer{Answer::none};
  std::atomic<bool> requested = false;
  // The two waits; tests shorten them.
  std::chrono::milliseconds answer_timeout = kAnswerTimeout;
  std::chrono::milliseconds flush_bound = kFlushBound;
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
