// The decisions about time away, as tables of the desktop's signals.
#include <gtest/gtest.h>

#include "away/rules.h"
#include "time_zone.h"

namespace wrenfield::away {
namespace {

using Kind = shell::PresenceSignal::Kind;
using std::chrono::minutes;

// 2025-03-04 is a Tuesday; times are minutes after midnight UTC that day.
Instant at(int minute) { return *parse_rfc3339("2025-03-04T00:00:00Z") + minutes(minute); }
constexpr int hm(int hours, int mins) { return hours * 60 + mins; }

// Steps are listed in the order they arrive, while minute is the time a signal is dated. The two
// can disagree: one case delivers an idle signal dated 11:58 after a wake at 13:00.
struct Step {
  Kind kind;
  int minute;
};

// One row: the signals, the session running throughout them, the threshold, and the question
// expected at the end. An empty running stands for no session or a held one, and an empty question
// means none may be open.
struct Case {
  const char* name;
  std::vector<Step> signals;
  std::optional<Running> running;
  int threshold_min;
  std::optional<std::pair<int, int>> question;  // since, until
};

// Feeds the signals to one Presence and returns the question left at the end. Passing open starts
// the sequence with a question already waiting, which lets a test check whether it is extended or
// replaced.
std::optional<Question> play(const Case& c, std::optional<Question> open = std::nullopt) {
  Presence presence;
  for (const auto& step : c.signals) {
    // apply yields a stretch only on the signal that ends the absence. For idle 14:00, locked
    // 14:00, active 14:40 and unlocked 14:41, the first three yield nothing because the screen is
    // still locked, and the last yields 14:00 to 14:41.
    if (auto stretch = apply(presence, {step.kind, at(step.minute)})) {
      // The earlier question goes back in so that ask can join the two. After 12:00 to 12:30, a
      // stretch from 13:00 to 13:45 gives 12:00 to 13:45; one from 13:00 to 13:04 is under the
      // threshold and leaves the question as it was.
      open = ask(open, *stretch, c.running, minutes(c.threshold_min));
    }
  }
  return open;
}

// Starts at 09:00, before every stretch it is used with, so its start never shortens a question.
// The cases about a session started while away use their own entry.
const Running kEntry{"entry00000000001", at(hm(9, 0))};

// An absence lasts until no idle, locked or sleeping state remains, and starts at the earliest
// time reported. The threshold is inclusive and applies after the stretch is cut to the session's
// start: away 12:00 to 12:40 with a start at 12:20 leaves 20 minutes and asks, but a start at
// 12:35 leaves 5 and does not.
TEST(AwayRules, SignalSequencesAndTheQuestion) {
  const Case cases[] = {
      {"idle from the last input to the return", {{Kind::idle, hm(14, 5)}, {Kind::active, hm(14, 47)}}, kEntry, 10,
       std::pair(hm(14, 5), hm(14, 47))},
      {"a stretch shorter than the threshold asks nothing", {{Kind::idle, hm(14, 5)}, {Kind::active, hm(14, 14)}}, kEntry,
       10, std::nullopt},
      {"exactly the threshold asks", {{Kind::idle, hm(14, 5)}, {Kind::active, hm(14, 15)}}, kEntry, 10,
       std::pair(hm(14, 5), hm(14, 15))},
      {"a lock dated by its last input, over at the unlock", {{Kind::locked, hm(11, 58)}, {Kind::unlocked, hm(12, 30)}},
       kEntry, 10, std::pair(hm(11, 58), hm(12, 30))},
      {"typing the password is input, but the stretch ends at the unlock",
       {{Kind::idle, hm(14, 0)}, {Kind::locked, hm(14, 0)}, {Kind::active, hm(14, 40)}, {Kind::unlocked, hm(14, 41)}},
       kEntry, 10, std::pair(hm(14, 0), hm(14, 41))},
      {"a night asleep counts from the moment of sleep", {{Kind::sleeping, hm(18, 0)}, {Kind::awake, hm(23, 0)}}, kEntry,
       10, std::pair(hm(18, 0), hm(23, 0))},
      {"a short sleep asks nothing", {{Kind::sleeping, hm(12, 0)}, {Kind::awake, hm(12, 5)}}, kEntry, 10, std::nullopt},
      {"idle before the sleep dates it earlier",
       {{Kind::idle, hm(11, 40)}, {Kind::sleeping, hm(11, 52)}, {Kind::awake, hm(13, 0)}, {Kind::active, hm(13, 1)}},
       kEntry, 10, std::pair(hm(11, 40), hm(13, 1))},
      {"waking to a locked screen ends at the unlock",
       {{Kind::sleeping, hm(12, 0)}, {Kind::locked, hm(12, 0)}, {Kind::awake, hm(13, 0)}, {Kind::unlocked, hm(13, 2)}},
       kEntry, 10, std::pair(hm(12, 0), hm(13, 2))},
      {"a second stretch before the answer extends the question",
       {{Kind::idle, hm(12, 0)}, {Kind::active, hm(12, 30)}, {Kind::idle, hm(13, 0)}, {Kind::active, hm(13, 45)}}, kEntry,
       10, std::pair(hm(12, 0), hm(13, 45))},
      {"a short second stretch leaves the question as it was",
       {{Kind::idle, hm(12, 0)}, {Kind::active, hm(12, 30)}, {Kind::idle, hm(13, 0)}, {Kind::active, hm(13, 4)}}, kEntry,
       10, std::pair(hm(12, 0), hm(12, 30))},
      {"the idle monitor's late word after a wake widens the stretch",
       {{Kind::sleeping, hm(12, 0)}, {Kind::awake, hm(13, 0)}, {Kind::idle, hm(11, 58)}, {Kind::active, hm(13, 1)}},
       kEntry, 10, std::pair(hm(11, 58), hm(13, 1))},
      {"nothing running (a held session) asks nothing", {{Kind::idle, hm(14, 5)}, {Kind::active, hm(15, 0)}},
       std::nullopt, 10, std::nullopt},
      {"the threshold at zero is off", {{Kind::idle, hm(14, 5)}, {Kind::active, hm(15, 0)}}, kEntry, 0, std::nullopt},
      {"a session started while away counts from its start", {{Kind::idle, hm(12, 0)}, {Kind::active, hm(12, 40)}},
       Running{"entry00000000002", at(hm(12, 20))}, 10, std::pair(hm(12, 20), hm(12, 40))},
      {"and asks nothing when that leaves too little", {{Kind::idle, hm(12, 0)}, {Kind::active, hm(12, 40)}},
       Running{"entry00000000002", at(hm(12, 35))}, 10, std::nullopt},
      {"a return without a stretch asks nothing", {{Kind::unlocked, hm(9, 30)}, {Kind::active, hm(9, 31)}}, kEntry, 10,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto question = play(c);
    if (!c.question) {
      EXPECT_FALSE(question) << c.name;
      continue;
    }
    // Must stop the test on failure, since the lines below dereference the question. They also
    // read c.running, so a row that expects a question needs a running entry.
    ASSERT_TRUE(question) << c.name;
    EXPECT_EQ(question->entry_id, c.running->entry_id) << c.name;
    EXPECT_EQ(question->since, at(c.question->first)) << c.name;
    EXPECT_EQ(question->until, at(c.question->second)) << c.name;
  }
}

// A question belongs to one entry id. It survives only while that id is running, and a later
// stretch over another entry replaces it.
TEST(AwayRules, TheQuestionLastsAsLongAsItsEntryRuns) {
  const Question open{kEntry.entry_id, at(hm(12, 0)), at(hm(12, 30))};
  EXPECT_EQ(still_open(open, kEntry), open);
  EXPECT_FALSE(still_open(open, std::nullopt)) << "the session ended or is held";
  EXPECT_FALSE(still_open(open, Running{"entry00000000002", at(hm(12, 40))})) << "the session moved on";

  // A stretch over the next entry asks afresh about it.
  const Case next{"", {{Kind::idle, hm(13, 0)}, {Kind::active, hm(13, 30)}}, Running{"entry00000000002", at(hm(12, 40))},
                  10, std::nullopt};
  // Had the old question been extended, since would be 12:00. The new entry gets its own question
  // from 13:00, with nothing left of the first.
  const auto asked = play(next, open);
  ASSERT_TRUE(asked);
  EXPECT_EQ(*asked, (Question{"entry00000000002", at(hm(13, 0)), at(hm(13, 30))}));
}

// A lock, a sleep and a wake make one absence, not several: it dates from the lock at 10:00 and
// ends only at the unlock at 11:01. That moment becomes present_since, from which reminders
// measure time at the desk.
TEST(AwayRules, PresenceRemembersTheReturn) {
  Presence presence{.present_since = at(hm(8, 0))};
  EXPECT_FALSE(apply(presence, {Kind::locked, at(hm(10, 0))}));
  EXPECT_TRUE(presence.away());
  EXPECT_FALSE(apply(presence, {Kind::sleeping, at(hm(10, 5))})) << "still locked";
  EXPECT_FALSE(apply(presence, {Kind::awake, at(hm(11, 0))})) << "still locked";
  const auto stretch = apply(presence, {Kind::unlocked, at(hm(11, 1))});
  ASSERT_TRUE(stretch);
  EXPECT_EQ(stretch->since, at(hm(10, 0)));
  EXPECT_FALSE(presence.away());
  EXPECT_EQ(presence.present_since, at(hm(11, 1)));
}

// --- Reminders ---

// Weekday 1 (Tuesday) at a minute of the day, with the same instant as `at`.
LocalTime tuesday(int minute) { return LocalTime{1, minute}; }

// One check of the reminder: the minute it runs, whether a session is running then, and whether it
// should notify.
struct Tick {
  int minute;
  bool tracking;
  bool expected;
};

// The first check without a session starts the count, so 10:00 leads to a reminder at 10:15. The
// next waits a full hour: 11:14 is too early, 11:15 is due. A session seen at 10:10 clears the
// count; it restarts at 10:20 and is due at 10:35.
TEST(AwayRules, RemindersAfterActivityWithoutASession) {
  const ReminderSettings settings{.enabled = true, .after_min = 15};  // Monday to Friday, 09:00 to 17:00
  const struct {
    const char* name;
    std::vector<Tick> ticks;
  } cases[] = {
      {"after 15 minutes without a session, then not within the hour",
       {{hm(10, 0), false, false}, {hm(10, 14), false, false}, {hm(10, 15), false, true}, {hm(10, 30), false, false},
        {hm(11, 14), false, false}, {hm(11, 15), false, true}}},
      {"a session resets the count", {{hm(10, 0), false, false}, {hm(10, 10), true, false}, {hm(10, 20), false, false},
                                      {hm(10, 34), false, false}, {hm(10, 35), false, true}}},
      {"only 15 minutes into the working hours", {{hm(8, 0), false, false}, {hm(9, 10), false, false},
                                                   {hm(9, 15), false, true}}},
      {"never at or after the end of the working hours", {{hm(16, 0), false, false}, {hm(17, 0), false, false},
                                                           {hm(18, 0), false, false}}},
  };
  for (const auto& c : cases) {
    // Shared by the ticks of one case, because the count and the last reminder carry over between
    // them; each case starts with a fresh one.
    ReminderState state;
    // At the desk since midnight, so presence never delays a reminder here and only sessions and
    // working hours decide.
    const Presence presence{.present_since = at(0)};
    for (const auto& tick : c.ticks) {
      EXPECT_EQ(remind(state, settings, tick.tracking, presence, at(tick.minute), tuesday(tick.minute)), tick.expected)
          << c.name << " at minute " << tick.minute;
    }
  }
}

TEST(AwayRules, RemindersWaitForThePersonAndTheirDays) {
  ReminderSettings settings{.enabled = true, .after_min = 15};
  ReminderState state;
  Presence presence{.present_since = at(0)};
  // Starts the count at 10:00, so by 10:30 the time without a session is long enough and each
  // refusal below has another cause.
  EXPECT_FALSE(remind(state, settings, false, presence, at(hm(10, 0)), tuesday(hm(10, 0))));

  presence.idle = true;
  EXPECT_FALSE(remind(state, settings, false, presence, at(hm(10, 30)), tuesday(hm(10, 30)))) << "away from the desk";
  // A fresh Presence stands for a return at 10:40. At 10:50 only 10 of the 15 minutes have passed;
  // at 10:55 exactly 15 have.
  presence = Presence{.present_since = at(hm(10, 40))};
  EXPECT_FALSE(remind(state, settings, false, presence, at(hm(10, 50)), tuesday(hm(10, 50)))) << "back only 10 minutes";
  // Weekdays count from Monday as 0, so 5 is Saturday. The instant is unchanged; only the local
  // day passed in differs.
  EXPECT_FALSE(remind(state, settings, false, presence, at(hm(10, 55)), LocalTime{5, hm(10, 55)})) << "a Saturday";
  settings.enabled = false;
  EXPECT_FALSE(remind(state, settings, false, presence, at(hm(10, 55)), tuesday(hm(10, 55)))) << "off";
  settings.enabled = true;
  // The same minute that was refused for the Saturday and for the disabled setting is now
  // accepted, so those refusals neither restarted the count nor used up the hourly reminder.
  EXPECT_TRUE(remind(state, settings, false, presence, at(hm(10, 55)), tuesday(hm(10, 55))));
}

TEST(AwayRules, LocalTimeInTwoZonesAcrossDaylightSaving) {
  // The first two Berlin rows are an hour apart in UTC but two on the clock, 01:30 and 03:30,
  // because the offset goes from one hour to two. The first instant is still Saturday evening in
  // New York, hence weekday 5 there and 6 in Berlin.
  const struct {
    const char* zone;
    const char* instant;
    int weekday;
    int minute;
  } cases[] = {
      // Berlin moves to summer time at 01:00 UTC on Sunday 30 March 2025; New York did on 9 March.
      {"Europe/Berlin", "2025-03-30T00:30:00Z", 6, hm(1, 30)},
      {"Europe/Berlin", "2025-03-30T01:30:00Z", 6, hm(3, 30)},
      {"Europe/Berlin", "2025-07-01T07:00:00Z", 1, hm(9, 0)},
      {"Europe/Berlin", "2025-01-07T08:00:00Z", 1, hm(9, 0)},
      {"America/New_York", "2025-03-30T00:30:00Z", 5, hm(20, 30)},
      {"America/New_York", "2025-03-08T14:00:00Z", 5, hm(9, 0)},
      {"America/New_York", "2025-03-10T13:00:00Z", 0, hm(9, 0)},
  };
  for (const auto& c : cases) {
    // Must come before local_time, whose answer depends on the zone in force.
    InTimeZone zone(c.zone);
    const LocalTime local = local_time(*parse_rfc3339(c.instant));
    EXPECT_EQ(local.weekday, c.weekday) << c.zone << " " << c.instant;
    EXPECT_EQ(local.minute_of_day, c.minute) << c.zone << " " << c.instant;
  }
  // Nine in the morning in Berlin, winter and summer: a reminder set for 09:00 to 17:00 waits for
  // 09:15 local time either way.
  InTimeZone zone("Europe/Berlin");
  const ReminderSettings settings{.enabled = true, .after_min = 15};
  // The January instants are one hour behind Berlin and the July ones two, so 08:14 and 07:14 UTC
  // are both 09:14 local, one minute too early.
  for (const char* instant : {"2025-01-07T08:14:00Z", "2025-07-01T07:14:00Z", "2025-01-07T08:15:00Z", "2025-07-01T07:15:00Z"}) {
    const Instant when = *parse_rfc3339(instant);
    // Two hours without a session and at the desk satisfy both waits, leaving only the 15 minutes
    // since 09:00 to decide.
    ReminderState state{.untracked_since = when - std::chrono::hours(2)};
    const bool due = remind(state, settings, false, Presence{.present_since = when - std::chrono::hours(2)}, when, local_time(when));
    // The expected result is read from the text: the two instants at a quarter past are due, the
    // two at 14 minutes past are not.
    EXPECT_EQ(due, std::string_view(instant).ends_with("15:00Z")) << instant;
  }
}

}  // namespace
}  // namespace wrenfield::away
