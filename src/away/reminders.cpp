#include "away/reminders.h"

#include "windows/popover.h"

namespace wrenfield::away {
namespace {

// A break still under way counts as tracked time: its end brings the session back.
bool tracking(AppState& state, Instant at) {
  if (state.running_entry()) return true;
  const auto held = state.held_entry();
  return held && held->hold == "break" && held->break_until && *held->break_until > at;
}

}  // namespace

void check_reminder(App& app) {
  AppState& state = app.app_state();
  const Instant at = now();
  const bool tracked = tracking(state, at);
  const LocalTime local = local_time(at);
  const auto due = state.away.update([&](AwaySlot& slot) -> std::optional<std::uint32_t> {
    if (!remind(slot.reminder, slot.reminders, tracked, slot.presence, at, local)) return std::nullopt;
    return slot.reminders.after_min;
  });
  if (!due) return;
  app.shell.dispatch([&app, minutes = *due] {
    shell::Notification reminder;
    reminder.id = "reminder";
    reminder.title = kReminderTitle;
    reminder.body = fmt::format("You've been at your desk for {} min with no session running.", minutes);
    reminder.action_label = "Start a session";
    reminder.on_action = [&app] { popover::show(app); };
    // The shell says once on standard error when the desktop has no notification service.
    (void)app.shell.notify(reminder);
  });
}

}  // namespace wrenfield::away
