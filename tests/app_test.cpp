#include "app.h"

#include <gtest/gtest.h>

#include "running_app.h"

namespace wrenfield {
namespace {

using shell::ActivationPolicy;
using shell::RunEvent;

TEST(Startup, MenuBarOnShowsTrayPopoverAndWindow) {
  RunningApp app;
  app.shell.on_main([] {});
  ASSERT_TRUE(app.shell.tray("main"));
  EXPECT_EQ(app.shell.tray("main")->options.tooltip, "Wrenfield");
  auto popover = app.shell.window("popover");
  ASSERT_TRUE(popover);
  EXPECT_FALSE(popover->visible);
  ASSERT_TRUE(app.shell.window("main"));
  EXPECT_TRUE(app.shell.window("main")->visible);
  EXPECT_EQ(app.shell.activation_policy(), ActivationPolicy::regular);
}

TEST(Startup, BackgroundLaunchHidesTheWindowOnlyWithTheMenuBar) {
  {
    RunningApp app({"/usr/bin/wrenfield", "--background"});
    app.shell.on_main([] {});
    ASSERT_TRUE(app.shell.window("main"));
    EXPECT_FALSE(app.shell.window("main")->visible);
    EXPECT_EQ(app.shell.activation_policy(), ActivationPolicy::accessory);
  }
  {
    RunningApp app({"/usr/bin/wrenfield", "--background"}, R"({"menuBar": false})");
    app.shell.on_main([] {});
    EXPECT_FALSE(app.shell.tray("main"));
    EXPECT_FALSE(app.shell.window("popover"));
    EXPECT_TRUE(app.shell.window("main")->visible);
  }
  {
    RunningApp app({"--background=1"});
    app.shell.on_main([] {});
    EXPECT_TRUE(app.shell.window("main")->visible);
  }
}

TEST(Startup, FatalFailuresEndWithAnError) {
  {
    RunningApp app({}, "", false);
    app.shell.fail_window("popover", "no compositor");
    testing::internal::CaptureStderr();
    app.start();
    EXPECT_EQ(app.join(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error building wrenfield: no compositor\n");
  }
  {
    RunningApp app({}, "", false);
    app.shell.set_app_data_dir(fail("HOME is not set"));
    testing::internal::CaptureStderr();
    app.start();
    EXPECT_EQ(app.join(), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("error building wrenfield: HOME is not set"), std::string::npos);
  }
}

TEST(Startup, AMainWindowFailureIsNotFatal) {
  RunningApp app({}, "", false);
  app.shell.fail_window("main", "no display");
  testing::internal::CaptureStderr();
  app.start();
  app.shell.on_main([] {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[wrenfield] couldn't create the main window: no display\n");
  EXPECT_TRUE(app.shell.tray("main"));
}

TEST(Startup, FirstTicksAreImmediateAndRestoreIsSignalled) {
  RunningApp app;
  app.shell.on_main([] {});
  // The restore raises its signal and pushes the popover state without waiting for a tick.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (app.shell.emitted().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_FALSE(app.shell.emitted().empty());
  EXPECT_EQ(app.shell.emitted().front().event, "state");
  EXPECT_EQ(app.shell.tray("main")->title, "");
}

TEST(RunEvents, ExitWithoutCodeIsPreventedOnlyWithTheMenuBar) {
  {
    RunningApp app;
    EXPECT_EQ(app.shell.fire_run_event({RunEvent::Kind::exit_requested, std::nullopt}), shell::EventReply::prevent);
    EXPECT_EQ(app.shell.fire_run_event({RunEvent::Kind::exit_requested, 0}), shell::EventReply::proceed);
  }
  {
    RunningApp app({}, R"({"menuBar": false})");
    EXPECT_EQ(app.shell.fire_run_event({RunEvent::Kind::exit_requested, std::nullopt}), shell::EventReply::proceed);
  }
}

TEST(RunEvents, ReopenAndSecondLaunchShowTheWindow) {
  RunningApp app({"--background"});
  app.shell.on_main([&] { app.shell.fire_run_event({RunEvent::Kind::reopen, std::nullopt}); });
  EXPECT_TRUE(app.shell.window("main")->visible);
  app.shell.on_main([&] { (void)app.shell.hide_window("main"); app.shell.second_launch(); });
  EXPECT_TRUE(app.shell.window("main")->visible);
  EXPECT_EQ(app.shell.activation_policy(), ActivationPolicy::regular);
}

TEST(Quit, QuitCommandAndMenuEndWithStatusZeroEvenWithTheMenuBar) {
  {
    RunningApp app;
    auto reply = app.shell.invoke("quit_cmd");
    EXPECT_EQ(app.join(), 0);
  }
  {
    RunningApp app;
    app.shell.on_main([&] { app.shell.choose_menu_item("quit"); });
    EXPECT_EQ(app.join(), 0);
  }
}

}  // namespace
}  // namespace wrenfield
