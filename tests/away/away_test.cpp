// Time away in the running program on the headless shell: the watch, the question in the popover,
// the answer relayed to the window in local mode, the settings, and the reminder's notification.
#include <gtest/gtest.h>

#include <fstream>

#include "away/away.h"
#include "away/reminders.h"
#include "call_command.h"
#include "headless_app.h"
#include "time_zone.h"
#include "windows/popover.h"
#include "windows/tray.h"

namespace wrenfield {
namespace {

using Kind = shell::PresenceSignal::Kind;
using std::chrono::minutes;

// With an empty hold the entry has no end and counts as running. With any other hold it ends 30
// minutes after its start, as a held session does.
MirrorEntry mirrored(const std::string& id, Instant start, std::string hold = "") {
  MirrorEntry entry;
  entry.id = id;
  entry.description = "Landing page";
  entry.start = format_rfc3339(start);
  entry.project_id = "p4n8b2v6c1x9z3a";
  entry.project_name = "Website";
  entry.project_color = 3;
  entry.hold = std::move(hold);
  // Tests entry.hold because the parameter was moved from on the line above.
  if (!entry.hold.empty()) entry.end = format_rfc3339(start + minutes(30));
  return entry;
}

// Runs the tray, the popover and the away watch on the headless shell without a server. Sessions
// are put straight into the mirror, and the window's part is checked through the events sent to
// it.
class AwayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tray::install(headless.app));
    ASSERT_TRUE(popover::ensure(headless.app));
    // Relayed commands reach only a window that exists.
    ASSERT_TRUE(headless.shell.create_window(shell::WindowOptions{.label = "main", .visible = false}));
    away::watch(headless.app);
  }

  // The mode is "local", so an answer is relayed to the window as an event and no server record is
  // edited. The held entry is passed apart from the running one, because only a running entry can
  // be asked about.
  void run_locally(std::optional<MirrorEntry> running, std::optional<MirrorEntry> held = std::nullopt) {
    headless.state().mirror.set(TimerReport{"local", std::move(running), std::move(held), {}});
  }
  // Reports one whole absence: the idle signal carries the time of the last input, the active one
  // the time of the return. The pump comes last, so that tests look at windows and events after
  // queued work has run.
  void away_between(Instant since, Instant until) {
    headless.shell.fire_presence({Kind::idle, since});
    headless.shell.fire_presence({Kind::active, until});
    headless.shell.pump();
  }
  // Needs at least one state event to have been emitted, since back() on an empty list is
  // undefined.
  Json last_state() { return headless.emitted("state").back().payload; }
  bool popover_shown() { return headless.shell.window(popover::kLabel)->visible; }
  std::string settings_text() {
    std::ifstream file(headless.settings_file());
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  HeadlessApp headless;
  // Lies 90 minutes back, before every stretch the tests report (the longest is 60 minutes), so no
  // question is shortened to the session's start.
  const Instant start = now() - minutes(90);
};

TEST_F(AwayTest, AReturnAsksInThePopoverAndTheAnswerGoesToTheWindow) {
  EXPECT_EQ(headless.shell.presence_watch(), minutes(10)) << "the default threshold";
  run_locally(mirrored("entry0000000001", start));
  const Instant since = now() - minutes(42), until = now();
  away_between(since, until);

  EXPECT_TRUE(popover_shown());
  EXPECT_EQ(headless.shell.window(popover::kLabel)->position, std::pair(1012.0 - 160, 28.0)) << "under the item";
  EXPECT_EQ(last_state()["away"], Json({{"entryId", "entry0000000001"},
                                        {"since", format_rfc3339(since)},
                                        {"until", format_rfc3339(until)}}));

  // The one choice becomes two fields in the relayed command: the action "discard" and what
  // follows it, "continue". The command carries since, where the session is to be cut, but not
  // until.
  ASSERT_TRUE(call(headless.app, "away_answer", {{"choice", "discard_continue"}}));
  const auto relayed = headless.emitted("desktop-timer-command");
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_EQ(relayed[0].payload, Json({{"action", "discard"},
                                      {"entryId", "entry0000000001"},
                                      {"since", format_rfc3339(since)},
                                      {"then", "continue"}}));
  // Both the state sent to the pages and the stored slot must drop the question, or an answered
  // question could be shown or answered again.
  EXPECT_EQ(last_state()["away"], Json(nullptr));
  EXPECT_FALSE(headless.state().away.get().question);

  // Answered already: a second answer relays nothing.
  ASSERT_TRUE(call(headless.app, "away_answer", {{"choice", "discard_stop"}}));
  EXPECT_EQ(headless.emitted("desktop-timer-command").size(), 1u);
}

TEST_F(AwayTest, KeepChangesNothingAndHeldOrShortStretchesAskNothing) {
  run_locally(mirrored("entry0000000001", start));
  away_between(now() - minutes(20), now());
  ASSERT_TRUE(call(headless.app, "away_answer", {{"choice", "keep"}}));
  EXPECT_TRUE(headless.emitted("desktop-timer-command").empty());
  EXPECT_EQ(last_state()["away"], Json(nullptr));
  (void)headless.shell.hide_window(popover::kLabel);

  // The popover was hidden just above, so finding it still hidden proves that these 9 minutes, one
  // short of the default 10, did not open it again.
  away_between(now() - minutes(9), now());
  EXPECT_FALSE(popover_shown()) << "shorter than the threshold";

  // Sixty minutes would be long enough to ask, so the silence can come only from there being no
  // running entry.
  run_locally(std::nullopt, mirrored("entry0000000001", start, "pause"));
  away_between(now() - minutes(60), now());
  EXPECT_FALSE(popover_shown()) << "a held session is never asked about";
  EXPECT_FALSE(headless.state().away.get().question);

  // An unknown choice is an error, unlike a known choice given when no question is open, which
  // succeeds and does nothing.
  EXPECT_FALSE(call(headless.app, "away_answer", {{"choice", "later"}}));
}

TEST_F(AwayTest, TheQuestionIsShownOnlyWhileItsEntryRuns) {
  run_locally(mirrored("entry0000000001", start));
  away_between(now() - minutes(30), now());
  ASSERT_FALSE(last_state()["away"].is_null());
  // Another entry now runs, while the question was asked about the first. The push has to follow
  // the change, because last_state reads only what was emitted.
  run_locally(mirrored("entry0000000002", now()));
  popover::push_state(headless.app);
  EXPECT_EQ(last_state()["away"], Json(nullptr)) << "the session moved on";
}

TEST_F(AwayTest, SettingsSaveAndRearmTheWatch) {
  // The command answers with the settings as they now stand and rearms the watch at once, with no
  // restart needed.
  auto answer = call(headless.app, "desktop_set_idle_threshold", {{"minutes", 25}});
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ((*answer)["idleThresholdMin"], 25);
  EXPECT_EQ(headless.shell.presence_watch(), minutes(25));

  // Zero is a valid threshold that turns the question off, whereas zero minutes for a reminder is
  // refused further down.
  EXPECT_TRUE(call(headless.app, "desktop_set_idle_threshold", {{"minutes", 0}}));
  EXPECT_FALSE(headless.shell.presence_watch()) << "both off: nothing watched";

  const Json reminders = {{"enabled", true}, {"afterMin", 20}, {"days", {1, 3, 5}}, {"from", "08:30"}, {"to", "16:00"}};
  answer = call(headless.app, "desktop_set_reminders", {{"reminders", reminders}});
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ((*answer)["reminders"], reminders);
  EXPECT_EQ(headless.shell.presence_watch(), minutes(10)) << "reminders alone watch with the default time";
  // Compares the whole text, so key order, indentation and the absence of other keys are all part
  // of what is checked.
  EXPECT_EQ(settings_text(), R"({
  "idleThresholdMin": 0,
  "reminders": {
    "enabled": true,
    "afterMin": 20,
    "days": [
      1,
      3,
      5
    ],
    "from": "08:30",
    "to": "16:00"
  }
})");
  // Reads the file back through the loader, which shows that the saved form can be parsed: "08:30"
  // returns as 8 * 60 + 30 = 510 minutes after midnight.
  const DesktopConfig loaded = load_config(headless.settings_file().parent_path());
  EXPECT_EQ(loaded.idle_threshold_min, 0u);
  EXPECT_EQ(loaded.reminders.from_min, 8 * 60 + 30);

  // Each row breaks one rule: a threshold too large or negative, hours that end before they begin,
  // a reminder after zero minutes, a day numbered 8, and a time without its leading zero.
  const struct {
    const char* command;
    Json args;
  } refused[] = {
      {"desktop_set_idle_threshold", {{"minutes", 241}}},
      {"desktop_set_idle_threshold", {{"minutes", -1}}},
      {"desktop_set_reminders", {{"reminders", {{"enabled", true}, {"afterMin", 20}, {"days", {1}}, {"from", "16:00"}, {"to", "08:30"}}}}},
      {"desktop_set_reminders", {{"reminders", {{"enabled", true}, {"afterMin", 0}, {"days", {1}}, {"from", "08:00"}, {"to", "09:00"}}}}},
      {"desktop_set_reminders", {{"reminders", {{"enabled", true}, {"afterMin", 5}, {"days", {8}}, {"from", "08:00"}, {"to", "09:00"}}}}},
      {"desktop_set_reminders", {{"reminders", {{"enabled", true}, {"afterMin", 5}, {"days", {1}}, {"from", "8:00"}, {"to", "09:00"}}}}},
  };
  for (const auto& c : refused) {
    const auto result = call(headless.app, c.command, c.args);
    ASSERT_FALSE(result) << c.args.dump();
    EXPECT_TRUE(result.error().is(ErrorKind::invalid_input)) << c.args.dump();
  }
  // The accepted settings had 20 minutes, so a saved row carrying 0 or 5 would show here.
  EXPECT_EQ(load_config(headless.settings_file().parent_path()).reminders.after_min, 20u) << "nothing refused was saved";
}

TEST_F(AwayTest, TheReminderNotifiesOnceAndItsActionOpensThePopover) {
  // Set before any local time is read. The hours below run to minute 1439 and the end itself is
  // excluded, so the result would otherwise depend on when the test runs.
  InTimeZone zone(zone_around_noon());
  ReminderSettings every_day{.enabled = true, .after_min = 1, .days = {true, true, true, true, true, true, true},
                             .from_min = 0, .to_min = 23 * 60 + 59};
  ASSERT_TRUE(call(headless.app, "desktop_set_reminders", {{"reminders", reminders_json(every_day)}}));
  // Backdates both conditions past the one minute required: time at the desk and time without a
  // session. Without this the first check would only begin the count and notify nobody.
  headless.state().away.update([](AwaySlot& slot) {
    slot.presence.present_since = now() - minutes(30);
    slot.reminder.untracked_since = now() - minutes(5);
  });

  away::check_reminder(headless.app);
  // The second check falls within an hour of the first reminder, so it must stay silent; the
  // single notification below covers both calls.
  away::check_reminder(headless.app);
  headless.shell.pump();
  const auto shown = headless.shell.notifications();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Not tracking: start a session?");
  // The text gives the configured 1 minute, not the 30 minutes at the desk or the 5 without a
  // session set above.
  EXPECT_EQ(shown[0].body, "You've been at your desk for 1 min with no session running.");
  EXPECT_FALSE(popover_shown());
  headless.shell.click_notification(shown[0].id);
  EXPECT_TRUE(popover_shown());

  // A session running: no reminder, even an hour on.
  run_locally(mirrored("entry0000000001", start));
  // Moves the last reminder out of the hourly limit, so that only the running session can hold the
  // next one back.
  headless.state().away.update([](AwaySlot& slot) { slot.reminder.last_shown = now() - std::chrono::hours(2); });
  away::check_reminder(headless.app);
  headless.shell.pump();
  EXPECT_EQ(headless.shell.notifications().size(), 1u);
  // A check made during a session clears the count, so time without one is measured afresh once
  // the session ends.
  EXPECT_FALSE(headless.state().away.get().reminder.untracked_since);
}

}  // namespace
}  // namespace wrenfield
