#include "background_tasks.h"

#include "away/reminders.h"
#include "claude_code/tracker.h"
#include "server_sync/realtime.h"
#include "server_sync/session.h"
#include "server_sync/timer.h"
#include "windows/tray.h"

namespace wrenfield {
namespace {

constexpr auto kTitleTick = std::chrono::seconds(1);
constexpr auto kRefreshTick = std::chrono::seconds(30);

}  // namespace

void start_background_tasks(App& app) {
  // A thread of its own: desktop_session_get waits for it on the worker pool.
  app.runtime.run_task([&app](std::stop_token) { sync::restore_saved_session(app); });
  realtime::spawn(app);
  claude_code::spawn(app.runtime, app.shell, app.tracker);
  // Nothing wakes the main thread while the title stands still.
  app.runtime.every(kTitleTick, [&app] {
    if (tray::title_moves(app)) tray::render_title(app);
  });
  app.runtime.every(kRefreshTick, [&app] {
    AppState& state = app.app_state();
    const bool signed_in = state.session.update([](const SessionSlot& slot) { return slot.token.has_value(); });
    if (signed_in && state.menu_bar.load()) sync::refresh_timer(app);
  });
  app.runtime.every(away::kReminderCheck, [&app] { away::check_reminder(app); });
}

}  // namespace wrenfield
