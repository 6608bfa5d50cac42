#include "background_tasks.h"

#include "claude_code/tracker.h"
#include "popover.h"
#include "tray.h"

namespace wrenfield {
namespace {

constexpr auto kTitleTick = std::chrono::seconds(1);
constexpr auto kRefreshTick = std::chrono::seconds(30);

}  // namespace

void start_background_tasks(App& app) {
  // The saved-session restore: it ends by raising the restore-finished signal and redrawing.
  app.runtime.spawn([&app] {
    app.app_state().restore_finished->set(true);
    tray::render_title(app);
    popover::push_state(app);
  });
  claude_code::spawn(app.runtime, app.shell, app.tracker);
  app.runtime.every(kTitleTick, [&app] { tray::render_title(app); });
  app.runtime.every(kRefreshTick, [&app] {
    AppState& state = app.app_state();
    const bool signed_in = state.session.update([](const SessionSlot& slot) { return slot.token.has_value(); });
    if (!signed_in || !state.menu_bar.load()) return;
  });
}

}  // namespace wrenfield
