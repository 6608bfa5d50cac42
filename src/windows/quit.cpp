#include "windows/quit.h"

#include "app_handle.h"
#include "windows/main_window.h"
#include "windows/popover.h"

namespace wrenfield::quit {

void request(App& app) {
  QuitFlush& flush = app.quit_flush;
  if (flush.started.exchange(true)) return;
  if (!app.shell.window_exists(main_window::kLabel)) {
    app.shell.request_exit(0);
    return;
  }
  // Noted before asking, so an answer that comes back at once is not missed.
  const std::uint64_t seen = flush.answers.version();
  app.shell.emit(main_window::kLabel, kWillQuitEvent, nullptr);
  // The quit looks immediate while the hidden page finishes its writes.
  for (const char* label : {popover::kLabel, main_window::kLabel}) {
    if (app.shell.window_exists(label)) (void)app.shell.hide_window(label);
  }
  // Waited for on a thread of its own: the answer arrives as a main-thread command, and busy
  // workers must not hold the quit up.
  app.runtime.run_task([&app, seen](std::stop_token stop) {
    (void)app.quit_flush.answers.wait_changed(seen, stop, kFlushTimeout);
    app.shell.request_exit(0);
  });
}

void flushed(App& app) {
  app.quit_flush.answers.modify([](std::uint64_t& count) { ++count; });
}

}  // namespace wrenfield::quit
