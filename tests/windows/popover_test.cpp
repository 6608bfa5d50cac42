// The popover window: created hidden, toggled and placed under the menu-bar item, hidden on focus
// loss; and the state record it draws from.
#include "windows/popover.h"

#include <gtest/gtest.h>

#include "headless_app.h"
#include "windows/tray.h"

namespace wrenfield {
namespace {

using shell::TrayClick;

// The button-up half of a left click, which is the part that toggles the popover. The default icon
// is 24 pixels square at x 1000, at the top edge of the screen.
TrayClick left_release(shell::Rect icon = {1000, 0, 24, 24}) { return {TrayClick::Button::left, TrayClick::State::up, icon}; }

// Installs the item but not the popover, so the tests can watch the first click create it.
class PopoverTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tray::install(bare.app)); }
  // Needs an existing popover, since the result is dereferenced unchecked. Tests that expect none
  // ask the shell directly.
  bool visible() { return bare.shell.window("popover")->visible; }
  HeadlessApp bare;
};

TEST_F(PopoverTest, EnsureBuildsTheHiddenFramelessWindowOnce) {
  ASSERT_TRUE(popover::ensure(bare.app));
  // The second call finds the window and reports success again. Callers can therefore call it
  // before each use without keeping track.
  ASSERT_TRUE(popover::ensure(bare.app));
  const auto window = bare.shell.window("popover");
  ASSERT_TRUE(window);
  const auto& options = window->options;
  EXPECT_EQ(options.page, "popover.html");
  EXPECT_EQ(options.title, "Wrenfield");
  EXPECT_EQ(std::pair(options.width, options.height), std::pair(320.0, 440.0));
  // The flags are joined with "or", so a single one that is set fails the check.
  EXPECT_FALSE(options.decorations || options.resizable || options.minimizable || options.maximizable || options.visible);
  EXPECT_TRUE(options.transparent && options.always_on_top);
  // The page names the computer by the platform; its addresses come with the state record.
  EXPECT_EQ(options.init_scripts, std::vector<std::string>{R"(window.__WRENFIELD_DESKTOP__ = Object.freeze({"platform":"linux"});)"});
}

TEST_F(PopoverTest, LeftReleasesToggleAndOtherClicksAreIgnored) {
  // The left press is among the ignored clicks. If press and release both toggled, one click would
  // show the popover and hide it again at once.
  for (auto click : {TrayClick{TrayClick::Button::right, TrayClick::State::up, {}},
                     TrayClick{TrayClick::Button::left, TrayClick::State::down, {}},
                     TrayClick{TrayClick::Button::middle, TrayClick::State::up, {}}}) {
    bare.shell.click_tray(click);
  }
  EXPECT_FALSE(bare.shell.window("popover")) << "the popover is created by the first left click";

  bare.shell.click_tray(left_release());
  ASSERT_TRUE(bare.shell.window("popover"));
  EXPECT_TRUE(visible());
  EXPECT_TRUE(bare.shell.window("popover")->focused);
  // Showing sends the current state to the popover once, so that it does not open on old data. The
  // count stays at 1 when the next click hides it.
  ASSERT_EQ(bare.emitted("state").size(), 1u);
  EXPECT_EQ(bare.emitted("state")[0].label, "popover");

  bare.shell.click_tray(left_release());
  EXPECT_FALSE(visible());
  EXPECT_EQ(bare.emitted("state").size(), 1u) << "hiding pushes nothing";

  bare.shell.click_tray(left_release());
  EXPECT_TRUE(visible());
  bare.shell.fire_window_event("popover", shell::WindowEvent::focus_lost);
  EXPECT_FALSE(visible()) << "clicking elsewhere hides it";
}

TEST_F(PopoverTest, PlacedCentredFourPointsBelowTheIcon) {
  struct Case {
    std::optional<double> scale;
    shell::Rect icon;  // physical pixels
  };
  // The same icon, 24 points wide at x 1000, on displays of several densities.
  const Case cases[] = {{1.0, {1000, 0, 24, 24}}, {2.0, {2000, 0, 48, 48}}, {std::nullopt, {1000, 0, 24, 24}}, {0.0, {1000, 0, 24, 24}}};
  for (const auto& c : cases) {
    // Set before the click, since the position is worked out when the popover is shown.
    bare.shell.set_scale_factor(c.scale);
    bare.shell.click_tray(left_release(c.icon));
    const auto window = bare.shell.window("popover");
    ASSERT_TRUE(window->position);
    EXPECT_EQ(*window->position, std::pair(852.0, 28.0)) << c.scale.value_or(-1);
    // Without this the next click would hide the popover that is still open, and the new scale
    // would go untested.
    ASSERT_TRUE(bare.shell.destroy_window("popover"));
  }
}

TEST_F(PopoverTest, AWindowThatCannotBeCreatedLeavesTheClickWithoutEffect) {
  // The failure applies to one creation, which is why the second click below succeeds. A failed
  // click also sends no state, as there is no window to receive it.
  bare.shell.fail_window("popover", "no compositor");
  bare.shell.click_tray(left_release());
  EXPECT_FALSE(bare.shell.window("popover"));
  EXPECT_TRUE(bare.emitted("state").empty());
  bare.shell.click_tray(left_release());
  EXPECT_TRUE(visible()) << "the next click tries again";
}

TEST(Snapshot, LocalModeReadsTheMirrorAndIgnoresTheTimerSlot) {
  // The session has no token here, which makes the window's own report the source.
  HeadlessApp bare;
  TimerReport report;
  report.mode = "local";
  report.projects = {{"p1", "Garden", 3, ""}, {"p2", "Site", 2, "Acme"}};
  bare.state().mirror.set(report);
  // A decoy: if the record read the server's slot in local mode, this text would turn up as
  // lastError instead of null.
  bare.state().timer.update([](TimerSlot& slot) { slot.last_error = "server down"; });
  const Json state = popover::snapshot(bare.app);
  // Local mode counts as signed in, connected and loaded although there is no account, and the
  // e-mail is null. An empty client gives a null clientName, while "Acme" fills both fields. The
  // numbers 3 and 2 from the report do not appear.
  EXPECT_EQ(state.dump(),
            R"({"signedIn":true,"email":null,"source":"local","entry":null,"held":null,)"
            R"("projects":[{"id":"p1","name":"Garden","client":"","clientName":null,"archived":false},)"
            R"({"id":"p2","name":"Site","client":"Acme","clientName":"Acme","archived":false}],)"
            R"("projectsLoaded":true,"connected":true,"loading":false,"lastError":null,)"
            R"("appUrl":"https://app.example.test","serverUrl":"https://api.example.test","autostartEnabled":false,)"
            R"("away":null})");
}

TEST(Snapshot, ServerModeReadsTheSlotsAndTheSystemsLoginItem) {
  HeadlessApp bare;
  bare.state().session.update([](SessionSlot& slot) {
    // The token is what turns the source to the server. The mirror stays unset in this test.
    slot.token = "t";
    slot.user = User{"u1", "ada@example.test"};
  });
  TimeEntry entry;
  entry.id = "e1";
  // The quarter of a second must come through unchanged, so the start is written with its
  // milliseconds.
  entry.start = *parse_rfc3339("2025-03-04T09:15:00.250Z");
  bare.state().timer.update([&](TimerSlot& slot) {
    slot.entry = entry;
    slot.connected = true;
    slot.last_error = "Couldn't reach the server";
  });
  bare.state().projects.set({{"p1", "Site", "c1", "Acme", true}});
  // Changed outside the program: the record asks the system each time.
  ASSERT_TRUE(bare.shell.set_login_item(true));

  const Json state = popover::snapshot(bare.app);
  EXPECT_EQ(state["signedIn"], true);
  EXPECT_EQ(state["email"], "ada@example.test");
  EXPECT_EQ(state["source"], "server");
  EXPECT_EQ(state["entry"]["start"], "2025-03-04T09:15:00.250Z");
  EXPECT_EQ(state["held"], nullptr);
  EXPECT_EQ(state["projects"][0].dump(), R"({"id":"p1","name":"Site","client":"c1","clientName":"Acme","archived":true})");
  // Filling the list does not mark it as loaded, so the record can hold projects and still say
  // false here.
  EXPECT_EQ(state["projectsLoaded"], false);
  EXPECT_EQ(state["connected"], true);
  EXPECT_EQ(state["lastError"], "Couldn't reach the server");
  EXPECT_EQ(state["autostartEnabled"], true);
}

}  // namespace
}  // namespace wrenfield
