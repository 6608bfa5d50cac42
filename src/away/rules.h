#pragma once
// The decisions about time away from the desk, as pure functions: a stretch away from the
// desktop's signals, the question it asks about the running session, and when to remind the
// person that nothing is being tracked.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "config.h"
#include "core/instant.h"
#include "shell/shell.h"

namespace wrenfield::away {

// What the signals tell of the person. Starts present.
struct Presence {
  bool idle = false;
  bool locked = false;
  bool asleep = false;
  std::optional<Instant> away_since;  // the start of the stretch away under way
  Instant present_since{};            // the end of the last stretch away

  bool away() const { return idle || locked || asleep; }
};

// A stretch away that has ended: from the last input, the lock or the sleep, whichever came first,
// to the return.
struct Stretch {
  Instant since;
  Instant until;
};

// Applies one signal; answers the stretch that ended with it, if one did.
std::optional<Stretch> apply(Presence& presence, const shell::PresenceSignal& signal);

// The running entry of the session, the one a question is about.
struct Running {
  std::string entry_id;
  Instant start;
};

// The question put to the person: what to do with the time away of the running entry.
struct Question {
  std::string entry_id;
  Instant since;  // never before the entry's start
  Instant until;

  bool operator==(const Question&) const = default;
};

// The question after a stretch away: a new one when the stretch, clipped to the entry's start,
// lasted at least `threshold`; the open one extended when it is about the same entry; none while
// nothing runs (a held session is never asked about) or with the threshold at zero (off).
std::optional<Question> ask(const std::optional<Question>& open, const Stretch& stretch,
                            const std::optional<Running>& running, std::chrono::minutes threshold);

// The open question while its entry still runs; none once the session ended or moved on.
std::optional<Question> still_open(const std::optional<Question>& open, const std::optional<Running>& running);

// A wall-clock moment in the person's time zone.
struct LocalTime {
  int weekday = 0;         // 0 Monday to 6 Sunday
  int minute_of_day = 0;   // 0 to 1439
};

// `at` in the process's time zone (TZ, else the system's).
LocalTime local_time(Instant at);

// What the reminder remembers between ticks.
struct ReminderState {
  std::optional<Instant> untracked_since;  // since when nothing has been tracked, as the ticks saw it
  std::optional<Instant> last_shown;
};

inline constexpr auto kReminderGap = std::chrono::hours(1);

// Whether to remind now: on a working day, once the person has been at the desk for `after_min`
// minutes of working hours with nothing running (a break still under way counts as tracking),
// and not within an hour of the last reminder. Updates `state`; marks the reminder shown.
bool remind(ReminderState& state, const ReminderSettings& settings, bool tracking, const Presence& presence,
            Instant now, LocalTime local);

}  // namespace wrenfield::away
