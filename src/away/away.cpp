/*
 * Turns presence signals from the desktop into a question about time away from a running entry,
 * and carries out the person's answer. The watch feeds signals in, each one updates the presence
 * and perhaps the question in the shared AwaySlot, and an answer takes the question out again. The
 * slot is changed inside update callbacks; the popover, server and window calls come after those
 * return.
 */
#include "away/away.h"

#include "commands/relay.h"
#include "server_sync/timer.h"
#include "windows/popover.h"

namespace wrenfield::away {
namespace {

// An entry that already has an end counts as not running.
std::optional<Running> running_of(AppState& state) {
  const auto entry = state.running_entry();
  if (!entry || entry->end) return std::nullopt;
  return Running{entry->id, entry->start};
}

}  // namespace

void watch(App& app) {
  AppState& state = app.app_state();
  const auto [threshold_min, reminders_on] = state.away.update([](AwaySlot& slot) {
    // A new watch starts from a person at the desk; what the old one saw no longer applies.
    slot.presence = Presence{.present_since = now()};
    return std::pair(slot.idle_threshold_min, slot.reminders.enabled);
  });
  if (threshold_min == 0 && !reminders_on) {
    app.shell.stop_presence();
    return;
  }
  // Reminders alone still need to know when the person is away: the default time tells.
  const auto idle_after = std::chrono::minutes(threshold_min > 0 ? threshold_min : kDefaultIdleThresholdMin);
  app.shell.watch_presence(idle_after, [&app](const shell::PresenceSignal& signal) { on_signal(app, signal); });
}

void on_signal(App& app, const shell::PresenceSignal& signal) {
  AppState& state = app.app_state();
  const auto running = running_of(state);
  const bool asked = state.away.update([&](AwaySlot& slot) {
    const auto stretch = apply(slot.presence, signal);
    if (!stretch) return false;
    // The threshold passed here is the raw setting, so it is 0 when only reminders keep the watch
    // going, not the default that watch uses.
    auto next = ask(slot.question, *stretch, running, std::chrono::minutes(slot.idle_threshold_min));
    // Compared with the old question only if that is still open, so an unchanged question does not
    // bring the popover up again.
    const bool changed = next && next != still_open(slot.question, running);
    slot.question = std::move(next);
    return changed;
  });
  if (asked) popover::show(app);
}

void answer(App& app, Choice choice) {
  AppState& state = app.app_state();
  const auto running = running_of(state);
  const auto question = state.away.update([&](AwaySlot& slot) {
    auto open = still_open(slot.question, running);
    // Taken out in the same update that reads it, so a second answer finds no question and edits
    // nothing.
    slot.question.reset();
    return open;
  });
  if (question && choice != Choice::keep) {
    const bool then_continue = choice == Choice::discard_continue;
    switch (state.source()) {
      case Source::server:
        if (!sync::discard_time_away(app, *question, then_continue)) {
          // Asked again, unless a new question came meanwhile.
          state.away.update([&](AwaySlot& slot) {
            if (!slot.question) slot.question = question;
          });
        }
        break;
      case Source::local: {
        commands::TimerCommand command;
        command.action = commands::TimerCommand::Action::discard;
        command.entry_id = question->entry_id;
        command.since = question->since;
        command.then_continue = then_continue;
        commands::relay_to_window(app, command);
        break;
      }
      case Source::none:
        break;
    }
  }
  // Bumped for every choice, even keep, because the question has been cleared and the views must
  // redraw without it.
  state.changes.bump();
}

}  // namespace wrenfield::away
