/*
 * Folds desktop signals into ended stretches away, and decides whether one raises a question or a
 * reminder is due. Each signal goes through apply, which returns a stretch once the last reason
 * for being away clears; ask weighs that stretch against the running entry and the open question.
 * remind reads the same Presence, so signals have to be applied before it for a current answer.
 * The caller owns the state between calls.
 */
#include "away/rules.h"

#include <time.h>

#include <algorithm>

namespace wrenfield::away {

std::optional<Stretch> apply(Presence& presence, const shell::PresenceSignal& signal) {
  using Kind = shell::PresenceSignal::Kind;
  // Reasons overlap: a lock during idleness keeps the earlier start, and a signal dated further
  // back moves the start back.
  const auto leave = [&](bool& flag) {
    flag = true;
    presence.away_since = presence.away_since ? std::min(*presence.away_since, signal.at) : signal.at;
  };
  switch (signal.kind) {
    case Kind::idle: leave(presence.idle); break;
    case Kind::locked: leave(presence.locked); break;
    case Kind::sleeping: leave(presence.asleep); break;
    case Kind::active: presence.idle = false; break;
    case Kind::unlocked: presence.locked = false; break;
    case Kind::awake: presence.asleep = false; break;
  }
  // Unlocking while still idle ends nothing, since all three flags must be clear.
  if (presence.away() || !presence.away_since) return std::nullopt;
  // Signals that arrive late may date the return before the stretch's start.
  const Stretch stretch{*presence.away_since, std::max(signal.at, *presence.away_since)};
  presence.away_since.reset();
  presence.present_since = stretch.until;
  return stretch;
}

std::optional<Question> ask(const std::optional<Question>& open, const Stretch& stretch,
                            const std::optional<Running>& running, std::chrono::minutes threshold) {
  auto current = still_open(open, running);
  if (!running || threshold <= std::chrono::minutes(0)) return current;
  // Away 9:00 to 9:30 with an entry begun at 9:25 counts as 5 minutes.
  const Instant since = std::max(stretch.since, running->start);
  if (stretch.until - since < threshold) return current;
  // The entry is known to match here, so the question widens to cover both stretches and the time
  // between them.
  if (current) {
    current->since = std::min(current->since, since);
    current->until = std::max(current->until, stretch.until);
    return current;
  }
  return Question{running->entry_id, since, stretch.until};
}

std::optional<Question> still_open(const std::optional<Question>& open, const std::optional<Running>& running) {
  if (!open || !running || running->entry_id != open->entry_id) return std::nullopt;
  return open;
}

LocalTime local_time(Instant at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(at));
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_wday counts from Sunday.
  return LocalTime{(local.tm_wday + 6) % 7, local.tm_hour * 60 + local.tm_min};
}

bool remind(ReminderState& state, const ReminderSettings& settings, bool tracking, const Presence& presence,
            Instant now, LocalTime local) {
  if (tracking) {
    state.untracked_since.reset();
    return false;
  }
  // The wait starts at the first untracked tick, even with reminders off or the person away.
  if (!state.untracked_since) state.untracked_since = now;
  if (!settings.enabled || presence.away()) return false;
  const auto after = std::chrono::minutes(settings.after_min);
  const bool working_day = settings.days[static_cast<std::size_t>(local.weekday)];
  // The whole wait must fit into working hours: from 540 with 15 minutes gives 555, so 9:15 at the
  // earliest.
  const bool within_hours = local.minute_of_day >= settings.from_min + static_cast<int>(settings.after_min) &&
                            local.minute_of_day < settings.to_min;
  if (!working_day || !within_hours) return false;
  // Coming back to the desk restarts the wait.
  const Instant active_since = std::max(*state.untracked_since, presence.present_since);
  if (now - active_since < after) return false;
  if (state.last_shown && now - *state.last_shown < kReminderGap) return false;
  state.last_shown = now;
  return true;
}

}  // namespace wrenfield::away
