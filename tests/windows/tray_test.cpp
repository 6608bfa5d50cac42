// The menu-bar item: its title from each data source, its cache, its menu and its creation.
#include "windows/tray.h"

#include <gtest/gtest.h>

#include "windows/format.h"
#include "windows/tray_icon.h"
#include "headless_app.h"

namespace wrenfield {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A fixed present for the tests of tray_title, which takes the time as an argument. The tests that
// go through the application use the real clock instead.
const Instant kNow = *parse_rfc3339("2025-03-04T10:00:00Z");

// An entry without an end, so its clock runs from start on top of the carried seconds.
TimeEntry running(Instant start, std::int64_t carried = 0) {
  TimeEntry entry;
  entry.id = "r";
  entry.start = start;
  entry.carried_sec = carried;
  return entry;
}

// An entry that ended a minute before kNow. Its title comes from the hold and the end of the
// break, not from the 540 seconds it lasted.
TimeEntry held(std::string hold, std::optional<Instant> break_until) {
  TimeEntry entry;
  entry.id = "h";
  entry.start = kNow - seconds(600);
  entry.end = kNow - seconds(60);
  entry.hold = std::move(hold);
  entry.break_until = break_until;
  return entry;
}

TEST(TrayTitle, FollowsTheRunningOrHeldSession) {
  // Ran from 100 to 90 seconds before kNow: 10 seconds plus 5 carried give 00:00:15, however much
  // later it is read.
  TimeEntry stopped = running(kNow - seconds(100), 5);
  stopped.end = kNow - seconds(90);
  struct Case {
    const char* what;
    std::optional<TimeEntry> running, held;
    std::string title;
  };
  // Rounding to the nearest second turns 5900 ms into 6 and 5400 ms into 5. A break with 299400 ms
  // left reads 299 s, or 00:04:59. At 500 ms it still shows one second, and at 499 ms it rounds to
  // zero and is over. Adding 10 seconds to INT64_MAX must stop at the maximum, since signed
  // overflow is undefined.
  const Case cases[] = {
      {"nothing", std::nullopt, std::nullopt, ""},
      // Seconds are read to the nearest, as the window and the popover read them.
      {"carried seconds and a part second", running(kNow - milliseconds(5900), 3600), std::nullopt, "01:00:06"},
      {"less than half a second more", running(kNow - milliseconds(5400), 3600), std::nullopt, "01:00:05"},
      {"a start in the future adds nothing", running(kNow + seconds(30), 120), std::nullopt, "00:02:00"},
      {"an end stops the clock", stopped, std::nullopt, "00:00:15"},
      {"running wins over held", running(kNow - seconds(59)), held("pause", std::nullopt), "00:00:59"},
      {"carried seconds never wrap", running(kNow - seconds(10), INT64_MAX), std::nullopt, format_timer_clock(INT64_MAX)},
      {"a break ahead", std::nullopt, held("break", kNow + milliseconds(299400)), "Break 00:04:59"},
      {"a break half a second from its end", std::nullopt, held("break", kNow + milliseconds(500)), "Break 00:00:01"},
      {"a break less than half a second from its end", std::nullopt, held("break", kNow + milliseconds(499)), "Break's over"},
      {"a break long over", std::nullopt, held("break", kNow - seconds(3600)), "Break's over"},
      {"a break without an end", std::nullopt, held("break", std::nullopt), "Paused"},
      {"a pause", std::nullopt, held("pause", std::nullopt), "Paused"},
      {"a pause is never a break", std::nullopt, held("pause", kNow + seconds(60)), "Paused"},
  };
  for (const auto& c : cases) EXPECT_EQ(tray_title(c.running, c.held, kNow), c.title) << c.what;
}

// Builds what the window reports in local mode. It is the source of the title as long as the
// session has no token.
TimerReport local_report(std::optional<MirrorEntry> entry, std::optional<MirrorEntry> held_entry) {
  TimerReport report;
  report.mode = "local";
  report.entry = std::move(entry);
  report.held = std::move(held_entry);
  return report;
}

// Mirror entries carry their times as text, unlike TimeEntry. An empty hold stands for a running
// entry. With the start an hour ahead no elapsed time is added, so the expected titles stay exact
// however long the test takes.
MirrorEntry mirrored(std::string hold, std::int64_t carried) {
  MirrorEntry entry;
  entry.id = "m";
  entry.start = format_rfc3339(now() + seconds(3600));  // ahead, so the title is the carried time alone
  entry.hold = std::move(hold);
  entry.carried_sec = carried;
  return entry;
}

class TrayTest : public ::testing::Test {
 protected:
  // Title changes wait in the main loop, so it is pumped before the title is read. The item must
  // be installed, because the result is dereferenced.
  std::string title() {
    bare.shell.pump();
    return bare.shell.tray(tray::kId)->title;
  }
  HeadlessApp bare;
};

TEST_F(TrayTest, InstallCreatesOneItemWithItsMenu) {
  ASSERT_TRUE(tray::install(bare.app));
  ASSERT_TRUE(tray::install(bare.app));
  const auto item = bare.shell.tray(tray::kId);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->options.tooltip, "Wrenfield");
  EXPECT_TRUE(item->options.icon_is_template);
  EXPECT_FALSE(item->options.icon_png.empty());
  // A left click has to reach the popover toggle, so it must not open the menu.
  EXPECT_FALSE(item->options.menu_on_left_click);
  ASSERT_EQ(item->options.menu.size(), 3u);
  EXPECT_EQ(item->options.menu[0].id, "open");
  EXPECT_EQ(item->options.menu[0].text, "Open Wrenfield");
  EXPECT_EQ(item->options.menu[1].id, "");
  EXPECT_EQ(item->options.menu[2].id, "quit");
  EXPECT_EQ(item->options.menu[2].text, "Quit Wrenfield");

  bare.shell.fail_tray("no status area");
  // Install returns early with success while an item exists, so the item has to go before the
  // planned failure can take effect.
  bare.shell.remove_tray(tray::kId);
  auto failed = tray::install(bare.app);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "no status area");
}

TEST_F(TrayTest, TitleFollowsTheSourceAndAFreshItemGetsItAtOnce) {
  ASSERT_TRUE(tray::install(bare.app));
  EXPECT_EQ(title(), "");

  // The title follows every change of the state, without being asked.
  bare.state().mirror.set(local_report(std::nullopt, mirrored("pause", 0)));
  // There is no call to render_title here: the signal alone leads to the redraw, which title()
  // then pumps through.
  bare.state().changes.bump();
  EXPECT_EQ(title(), "Paused");

  // A token makes the server's timer slot the source, whatever the window reported.
  bare.state().session.update([](SessionSlot& slot) { slot.token = "t"; });
  // The paused mirror from above is still in place, so reading the wrong source would show
  // "Paused". The start lies ahead, which leaves the 61 carried seconds as 00:01:01.
  bare.state().timer.update([](TimerSlot& slot) { slot.entry = running(now() + seconds(3600), 61); });
  bare.state().changes.bump();
  EXPECT_EQ(title(), "00:01:01");

  // Removed and installed again (the menu-bar setting switched off and on): the cache must not
  // keep the new item blank because the text did not change.
  bare.shell.remove_tray(tray::kId);
  ASSERT_TRUE(tray::install(bare.app));
  EXPECT_EQ(title(), "00:01:01");
}

TEST_F(TrayTest, LocalRunningEntryDrivesTheClock) {
  ASSERT_TRUE(tray::install(bare.app));
  bare.state().mirror.set(local_report(mirrored("", 3909), std::nullopt));
  // Draws directly, without a change signal. 3909 carried seconds read as 01:05:09.
  tray::render_title(bare.app);
  EXPECT_EQ(title(), "01:05:09");
}

// Tells whether the title changes with time alone. No session and a pause have fixed titles, while
// a break with its end ahead and a running entry have titles that need redrawing.
TEST_F(TrayTest, OnlyARunningClockOrABreakCountdownMoves) {
  EXPECT_FALSE(tray::title_moves(bare.app));
  bare.state().mirror.set(local_report(std::nullopt, mirrored("pause", 0)));
  EXPECT_FALSE(tray::title_moves(bare.app));
  auto on_break = mirrored("break", 0);
  on_break.break_until = format_rfc3339(now() + seconds(600));
  bare.state().mirror.set(local_report(std::nullopt, on_break));
  EXPECT_TRUE(tray::title_moves(bare.app));
  bare.state().mirror.set(local_report(mirrored("", 5), std::nullopt));
  EXPECT_TRUE(tray::title_moves(bare.app));
}

TEST_F(TrayTest, TooltipAndIconCarryTheSessionAndTheClockGoesIntoTheIconWhereNoTitleShows) {
  ASSERT_TRUE(tray::install(bare.app));
  // Tooltip, icon and icon text are pumped and read afresh for each check, like the title.
  auto appearance = [&] {
    bare.shell.pump();
    return bare.shell.tray(tray::kId)->appearance;
  };
  EXPECT_EQ(appearance().icon_png, tray::icon_png(tray::IconState::idle));
  // The tooltip given at creation is held in the item's options. The appearance follows the
  // session and is empty while there is none.
  EXPECT_EQ(appearance().tooltip, "");

  MirrorEntry mirrored_running = mirrored("", 3909);
  mirrored_running.project_name = "Website";
  bare.state().mirror.set(local_report(mirrored_running, std::nullopt));
  tray::render_title(bare.app);
  EXPECT_EQ(appearance().tooltip, "01:05:09 · Website");
  EXPECT_EQ(appearance().icon_png, tray::icon_png(tray::IconState::running));
  // The host shows the title: the clock stays out of the icon unless asked for.
  EXPECT_EQ(appearance().icon_text, "");

  // With no title beside the icon, the clock moves into the icon in its short form: 01:05:09
  // becomes 1:05.
  bare.shell.set_tray_title_shown(false);
  tray::render_title(bare.app);
  EXPECT_EQ(appearance().icon_text, "1:05");

  // The host still shows no title, so an explicit false outweighs the default that put the clock
  // there.
  bare.state().tray_clock_in_icon.set(false);
  tray::render_title(bare.app);
  EXPECT_EQ(appearance().icon_text, "");

  // This entry has no project or task name, so the tooltip falls back to "Misc. session".
  bare.state().mirror.set(local_report(std::nullopt, mirrored("pause", 0)));
  tray::render_title(bare.app);
  EXPECT_EQ(appearance().icon_png, tray::icon_png(tray::IconState::held));
  EXPECT_EQ(appearance().tooltip, "Paused · Misc. session");
}

TEST_F(TrayTest, RenderWithoutAnItemDoesNothing) {
  tray::render_title(bare.app);
  bare.shell.pump();
  // The remembered title must stay unset when there was no item to draw on. If it were stored, an
  // item installed later could be taken as up to date and stay blank.
  EXPECT_FALSE(bare.state().tray_title.get());
}

TEST_F(TrayTest, MenuOpenShowsTheWindowAndUnknownItemsDoNothing) {
  ASSERT_TRUE(tray::install(bare.app));
  // An id that the menu does not know is ignored. The main window does not exist yet, so its
  // absence afterwards shows that nothing was opened.
  bare.shell.choose_menu_item("something else");
  EXPECT_FALSE(bare.shell.window("main"));
  bare.shell.choose_menu_item("open");
  ASSERT_TRUE(bare.shell.window("main"));
  EXPECT_TRUE(bare.shell.window("main")->visible);
  // Opening from the menu goes the same way as showing the main window, so the Dock icon comes
  // back with it.
  EXPECT_EQ(bare.shell.activation_policy(), shell::ActivationPolicy::regular);
}

}  // namespace
}  // namespace wrenfield
