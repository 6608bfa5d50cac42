#include "windows/quit.h"

#include "app_handle.h"
#include "windows/main_window.h"
#include "windows/popover.h"

namespace wrenfield::quit {

using Answer = QuitFlush::Answer;

void request(App& app) {
  QuitFlush& flush = app.quit_flush;
  if (flush.requested.exchange(true)) return;
  if (!app.shell.window_exists(main_window::kLabel)) {
    app.shell.request_exit(0);
    return;
  }
  // Cleared before asking, so an answer that comes back at once counts and an earlier one does not.
  flush.answer.set(Answer::none);
  app.shell.emit(main_window::kLabel, kWillQuitEvent, nullptr);
  // The quit looks immediate while the hidden page finishes its writes.
  for (const char* label : {popover::kLabel, main_window::kLabel}) {
    if (app.shell.window_exists(label)) (void)app.shell.hide_window(label);
  }
  // Waited for on a thread of its own: the answers arrive as main-thread commands, and busy
  // workers must not hold the quit up.
  app.runtime.run_task([&app](std::stop_token stop) {
    QuitFlush& flush = app.quit_flush;
    const auto asked = std::chrono::steady_clock::now();
    const bool heard = flush.answer.wait_until([](Answer answer) { return answer != Answer::none; }, stop, flush.answer_timeout);
    if (heard && flush.answer.get() == Answer::started) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(asked + flush.flush_bound - std::chrono::steady_clock::now());
      (void)flush.answer.wait_until([](Answer answer) { return answer == Answer::flushed; }, stop, std::max(left, std::chrono::milliseconds(0)));
    }
    app.shell.request_exit(0);
  });
}

void flush_started(App& app) {
  // Only moves the wait on: an answer that the flush is done already stands.
  app.quit_flush.answer.modify([](Answer& answer) {
    if (answer == Answer::none) answer = Answer::started;
  });
}

void flushed(App& app) { app.quit_flush.answer.set(Answer::flushed); }

}  // namespace wrenfield::quit
