// The desktop settings: the menu-bar switch with its file, item and popover, the login item and
// the record the settings page draws from.
#include "windows/desktop_settings.h"

#include <gtest/gtest.h>

#include "call_command.h"
#include "headless_app.h"
#include "windows/main_window.h"
#include "windows/popover.h"
#include "windows/tray.h"

namespace wrenfield {
namespace {

// Installs the menu-bar item, the popover and a hidden main window before each test, so a test can
// see which of them a command takes away or leaves, and can catch the events sent to both windows.
class DesktopSettingsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here ends the setup and gtest skips the test body, so no test runs against a
  // half-built desktop.
  void SetUp() override {
    ASSERT_TRUE(tray::install(bare.app));
    ASSERT_TRUE(popover::ensure(bare.app));
    main_window::ensure_hidden(bare.app);  // events reach only windows that exist
  }
  std::filesystem::path settings_file() { return bare.settings_file(); }
  // Counts session change signals. A switch of the menu bar in either direction adds one: 1 after
  // switching off, 2 after switching back on.
  std::uint64_t session_changes() { return bare.state().session_changes->get(); }
  HeadlessApp bare;
};

TEST_F(DesktopSettingsTest, SwitchingTheMenuBarOffOnAFreshInstall) {
  auto reply = call(bare.app, "desktop_set_menu_bar", {{"enabled", false}});
  ASSERT_TRUE(reply) << reply.error().message;
  // The file holds just the key that was changed. Defaults such as the idle threshold of 10 appear
  // in the reply but are not written out.
  EXPECT_EQ(Json::parse(read_text(settings_file())), Json::parse(R"({"menuBar": false})"));
  EXPECT_FALSE(bare.state().menu_bar.load());
  EXPECT_FALSE(bare.shell.tray(tray::kId));
  EXPECT_FALSE(bare.shell.window("popover"));
  EXPECT_EQ(session_changes(), 1u);
  // Comparing the dumped text pins the order of the keys as well as their values, and shows the
  // full record with its defaults on an install that had no settings file.
  EXPECT_EQ(reply->dump(), std::string(R"({"menuBar":false,"openAtLogin":false,"serverUrl":"https://api.example.test","version":")") +
                               WRENFIELD_VERSION +
                               R"(","trayClockInIcon":false,"idleThresholdMin":10,"reminders":{"enabled":false,"afterMin":15,"days":[1,2,3,4,5],"from":"09:00","to":"17:00"}})");
  EXPECT_TRUE(bare.emitted("desktop-settings").empty()) << "the caller gets the record directly";
}

TEST_F(DesktopSettingsTest, SwitchingBackOnKeepsOtherSettingsAndLeavesThePopoverForLater) {
  std::filesystem::create_directories(settings_file().parent_path());
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // command reads the file.
  std::ofstream(settings_file()) << R"({"serverUrl": "https://pb.example.test", "menuBar": false, "claudeCode": {"enabled": true}})";
  // The setup installed the item, so it has to be switched off first. Otherwise the next call
  // would find the item present and creating it again would go untested.
  ASSERT_TRUE(call(bare.app, "desktop_set_menu_bar", {{"enabled", false}}));
  auto reply = call(bare.app, "desktop_set_menu_bar", {{"enabled", true}});
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ((*reply)["menuBar"], true);
  const Json saved = Json::parse(read_text(settings_file()));
  EXPECT_EQ(saved["menuBar"], true);
  EXPECT_EQ(saved["serverUrl"], "https://pb.example.test");
  EXPECT_EQ(saved["claudeCode"]["enabled"], true);
  EXPECT_TRUE(bare.shell.tray(tray::kId));
  // Switching on brings back the item alone. The popover is built later, by the first left click
  // on the item.
  EXPECT_FALSE(bare.shell.window("popover"));
  EXPECT_EQ(session_changes(), 2u);
}

TEST_F(DesktopSettingsTest, FailuresAreReturnedAsText) {
  // The item cannot be created: the setting stays saved and on.
  ASSERT_TRUE(call(bare.app, "desktop_set_menu_bar", {{"enabled", false}}));
  // Set after the switch-off, so that the failure meets the creation of the item in the next call.
  bare.shell.fail_tray("no status area");
  auto reply = call(bare.app, "desktop_set_menu_bar", {{"enabled", true}});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message, "no status area");
  // The setting is stored before the item is created and is not rolled back when creation fails,
  // so state and file both say on although the caller gets an error.
  EXPECT_TRUE(bare.state().menu_bar.load());
  EXPECT_EQ(Json::parse(read_text(settings_file()))["menuBar"], true);

  // The data folder cannot be made: nothing changes.
  std::filesystem::remove_all(settings_file().parent_path());
  // The earlier saves made the folder, so it is removed first. A plain file in its place then
  // makes creating the folder fail.
  std::ofstream(settings_file().parent_path()) << "a file where the folder should be";
  reply = call(bare.app, "desktop_set_menu_bar", {{"enabled", false}});
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().message.find("couldn't"), std::string::npos) << reply.error().message;
  // Still true from the first half of the test: a save that fails must leave the running state as
  // it was, or state and file would disagree.
  EXPECT_TRUE(bare.state().menu_bar.load());
}

TEST_F(DesktopSettingsTest, LoginItemChangesShowTheRealState) {
  auto reply = call(bare.app, "desktop_set_open_at_login", {{"enabled", true}});
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["openAtLogin"], true);
  EXPECT_TRUE(bare.shell.login_item());

  // The item was installed by the first call. With the removal made to fail it stays installed,
  // which is why the record below must say true although false was asked for.
  bare.shell.set_login_item_result(fail("launch agents folder is read-only"));
  // Capture has to start before the call and be read right after it, so that the text compared is
  // this one message.
  testing::internal::CaptureStderr();
  reply = call(bare.app, "desktop_set_open_at_login", {{"enabled", false}});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[wrenfield] couldn't change the login item: launch agents folder is read-only\n");
  ASSERT_TRUE(reply) << "the command still succeeds";
  EXPECT_EQ((*reply)["openAtLogin"], true) << "the item is still installed";

  // Every change, failed or not, reaches the settings page and the popover.
  const auto events = bare.emitted("desktop-settings");
  // Two calls give two events, one for the change that worked and one for the change that failed.
  // The second carries the same record as the reply.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].label, "main");
  EXPECT_EQ(events[1].payload, *reply);
  EXPECT_EQ(bare.emitted("state").back().payload["autostartEnabled"], true);
}

// The command replies with null, so its outcome is read from the login item and from the events:
// on after the first call, off after the second.
TEST_F(DesktopSettingsTest, ThePopoverSwitchToggles) {
  EXPECT_EQ(call(bare.app, "toggle_autostart_cmd"), Json(nullptr));
  EXPECT_TRUE(bare.shell.login_item());
  EXPECT_EQ(bare.emitted("desktop-settings").back().payload["openAtLogin"], true);
  EXPECT_EQ(call(bare.app, "toggle_autostart_cmd"), Json(nullptr));
  EXPECT_FALSE(bare.shell.login_item());
  EXPECT_EQ(bare.emitted("desktop-settings").back().payload["openAtLogin"], false);
  EXPECT_EQ(bare.emitted("state").back().payload["autostartEnabled"], false);
}

TEST_F(DesktopSettingsTest, TheClockInTheIconFollowsTheHostUntilChosen) {
  // With no choice stored, the value is the opposite of whether the host shows a title: title
  // shown gives false, no title gives true.
  EXPECT_EQ(call(bare.app, "desktop_settings_get")->at("trayClockInIcon"), false) << "the host shows the title";
  bare.shell.set_tray_title_shown(false);
  EXPECT_EQ(call(bare.app, "desktop_settings_get")->at("trayClockInIcon"), true) << "the host shows no title";

  // The host still shows no title here, so the default would be true. A false in the reply can
  // come only from the stored choice.
  auto reply = call(bare.app, "desktop_set_tray_clock", {{"enabled", false}});
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ((*reply)["trayClockInIcon"], false);
  EXPECT_EQ(Json::parse(read_text(settings_file())), Json::parse(R"({"trayClockInIcon": false})"));
  EXPECT_EQ(bare.state().tray_clock_in_icon.get(), false);
  // A search that starts and ends at position 0 tests for a prefix, which leaves the rest of the
  // message open. The text "yes" is refused because it is not converted to a boolean.
  EXPECT_EQ(call(bare.app, "desktop_set_tray_clock", {{"enabled", "yes"}}).error().message.rfind(
                "invalid args `enabled` for command `desktop_set_tray_clock`", 0),
            0u);
}

TEST_F(DesktopSettingsTest, ServerAddressIsCheckedBeforeAnythingElse) {
  auto refused = call(bare.app, "desktop_set_server_url", {{"serverUrl", "ftp://example.test"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Enter a full http:// or https:// URL.");
  // The address in the session is the one from before the call, so a refused URL leaves no trace
  // there.
  EXPECT_EQ(bare.state().session.get().server_url, "https://api.example.test");
}

}  // namespace
}  // namespace wrenfield
