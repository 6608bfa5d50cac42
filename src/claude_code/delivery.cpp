/*
 * Runs one pass of the tracker and sends the blocks it returns to the main window, on a 20-second
 * timer or once on request. Both ways queue a closure that shares ownership of the state but holds
 * the shell by reference, so the shell must outlive the queued work.
 */
#include <chrono>

#include <fmt/format.h>

#include "claude_code/tracker.h"
#include "core/report.h"
#include "core/runtime.h"
#include "shell/shell.h"

namespace wrenfield::claude_code {

void run_tick(shell::Shell& shell, ClaudeCodeState& state) {
  std::vector<ActivityBlock> pending;
  std::uint64_t long_lines = 0;
  {
    auto locked = state.lock();
    pending = locked.tracker.tick(now());
    // Copied under the same lock as the tick, so that no other pass can come between the two.
    long_lines = locked.tracker.last_read.long_lines;
  }
  if (long_lines > 0) {
    report("skipped Claude Code transcript lines", fmt::format("{} longer than {} MB", long_lines, kDefaultLineLimit >> 20));
  }
  // Emitted after the mutex is released; a block the window misses goes out again next pass.
  if (!pending.empty()) shell.emit("main", "claude-code-activity", activity_json(pending));
}

void spawn(Runtime& runtime, shell::Shell& shell, std::shared_ptr<ClaudeCodeState> state) {
  runtime.every(std::chrono::seconds(20), [&shell, state = std::move(state)] { run_tick(shell, *state); });
}

void tick_soon(Runtime& runtime, shell::Shell& shell, std::shared_ptr<ClaudeCodeState> state) {
  runtime.spawn([&shell, state = std::move(state)] { run_tick(shell, *state); });
}

}  // namespace wrenfield::claude_code
