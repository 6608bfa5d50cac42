/*
 * Checks the texts shown for a session at the menu-bar item: the clock, the tooltip with its icon
 * state and icon text, and the cutting of long names. The cases are table rows, and those with
 * sessions are measured against the fixed kNow, so the time of the run does not matter. The helper
 * entry() starts a session 3909 seconds before kNow, which is why 01:05:09 keeps coming back.
 * tray_look brings the pieces together, and its case with a huge name shows the kind of cut that
 * the last test checks alone.
 */
#include "windows/format.h"

#include <gtest/gtest.h>

#include "core/utf8.h"

namespace wrenfield {
namespace {

TEST(FormatTimerClock, PadsAndNeverLimitsHours) {
  // Negative input reads as zero, down to INT64_MIN, which has no positive counterpart. 3909 is 1
  // h, 5 min and 9 s, and 360000 s is 100 hours, so the hours may grow past two digits.
  const std::pair<std::int64_t, const char*> cases[] = {
      {-5, "00:00:00"}, {0, "00:00:00"}, {59, "00:00:59"}, {3600, "01:00:00"},
      {3909, "01:05:09"}, {360000, "100:00:00"}, {INT64_MIN, "00:00:00"},
  };
  for (auto [seconds, text] : cases) EXPECT_EQ(format_timer_clock(seconds), text) << seconds;
}

const Instant kNow = *parse_rfc3339("2025-03-04T10:00:00Z");

TimeEntry entry(std::optional<std::string> project, std::optional<std::string> task = std::nullopt) {
  TimeEntry made;
  made.start = kNow - std::chrono::seconds(3909);
  made.project_name = std::move(project);
  made.task_title = std::move(task);
  return made;
}

TEST(TrayLook, TooltipAndIconFollowTheSession) {
  TimeEntry paused = entry("Website");
  paused.end = kNow - std::chrono::seconds(60);
  paused.hold = "pause";
  TimeEntry on_break = paused;
  on_break.hold = "break";
  // 299 seconds ahead reads as 00:04:59 in the tooltip.
  on_break.break_until = kNow + std::chrono::seconds(299);
  // Cut in the tooltip to 59 characters and the ellipsis, 60 in all.
  const std::string huge(10000, 'x');
  struct Case {
    const char* what;
    std::optional<TimeEntry> running, held;
    bool clock_in_icon;
    TrayLook look;
  };
  const Case cases[] = {
      {"nothing", std::nullopt, std::nullopt, true, {"", tray::IconState::idle, ""}},
      {"a project", entry("Website"), std::nullopt, false, {"01:05:09 · Website", tray::IconState::running, ""}},
      {"the clock in the icon", entry("Website"), std::nullopt, true, {"01:05:09 · Website", tray::IconState::running, "1:05"}},
      {"a task and its project", entry("Website", "Hero copy"), std::nullopt, false,
       {"01:05:09 · Hero copy · Website", tray::IconState::running, ""}},
      {"nothing to name", entry(std::nullopt), std::nullopt, false, {"01:05:09 · Misc. session", tray::IconState::running, ""}},
      {"a pause", std::nullopt, paused, true, {"Paused · Website", tray::IconState::held, ""}},
      {"a break", std::nullopt, on_break, true, {"Break 00:04:59 · Website", tray::IconState::held, ""}},
      {"a name of any length", entry(huge), std::nullopt, false,
       {"01:05:09 · " + std::string(59, 'x') + "…", tray::IconState::running, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(tray_look(c.running, c.held, kNow, c.clock_in_icon), c.look) << c.what;

  TimeEntry long_session = entry("Website");
  // 36000 carried and 3909 elapsed make 39909 s, or 11:05:09. The icon text drops the seconds.
  long_session.carried_sec = 36000;
  EXPECT_EQ(tray_look(long_session, std::nullopt, kNow, true).icon_text, "11:05");
}

TEST(Shortened, CutsCharactersNotBytes) {
  // The limit includes the ellipsis: eleven digits at a limit of 10 keep nine. Ten Ü take 20 bytes
  // in UTF-8 and still fit. In "abcdefgh ij" the cut falls after the space, which is dropped
  // before the ellipsis.
  const std::tuple<std::string, std::size_t, std::string> cases[] = {
      {"Website", 10, "Website"},
      {"0123456789", 10, "0123456789"},
      {"0123456789a", 10, "012345678…"},
      {"ÜÜÜÜÜÜÜÜÜÜ", 10, "ÜÜÜÜÜÜÜÜÜÜ"},
      {"ÜÜÜÜÜÜÜÜÜÜÜ", 10, "ÜÜÜÜÜÜÜÜÜ…"},
      {"😀😀😀", 2, "😀…"},
      {"abcdefgh ij", 10, "abcdefgh…"},
      {"", 3, ""},
  };
  for (const auto& [text, max, expected] : cases) EXPECT_EQ(shortened(text, max), expected) << text;
}

}  // namespace
}  // namespace wrenfield
