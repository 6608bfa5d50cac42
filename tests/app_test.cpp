/*
 * Runs the application against a test shell that records windows and events and can be told to
 * fail, and checks start-up, closing and quitting. Tests that must prepare files or failures first
 * pass false to `RunningApp` and call `start` themselves. An `on_main` call, often an empty one,
 * comes before the results of start-up are looked at. The quit tests play the page's part by
 * invoking its flush commands and then read the exit status from `join`.
 */
#include "app.h"

#include <functional>

#include <gtest/gtest.h>

#include "running_app.h"
#include "windows/quit.h"

namespace wrenfield {
namespace {

using shell::ActivationPolicy;
using shell::RunEvent;

// With default settings both windows exist from the start, but only the main one is visible. The
// popover is built early so that a first click only has to place and show it.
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
    // The window is still created, only hidden, so its page exists, and the accessory policy keeps
    // the Dock icon away.
    RunningApp app({"/usr/bin/wrenfield", "--background"});
    app.shell.on_main([] {});
    ASSERT_TRUE(app.shell.window("main"));
    EXPECT_FALSE(app.shell.window("main")->visible);
    EXPECT_EQ(app.shell.activation_policy(), ActivationPolicy::accessory);
  }
  {
    // Without the menu bar there is no item to bring a hidden window back, so the flag gives way
    // and the window is shown.
    RunningApp app({"/usr/bin/wrenfield", "--background"}, R"({"menuBar": false})");
    app.shell.on_main([] {});
    EXPECT_FALSE(app.shell.tray("main"));
    EXPECT_FALSE(app.shell.window("popover"));
    EXPECT_TRUE(app.shell.window("main")->visible);
  }
  {
    // A value attached to the flag makes it a different argument, so this is an ordinary launch.
    RunningApp app({"--background=1"});
    app.shell.on_main([] {});
    EXPECT_TRUE(app.shell.window("main")->visible);
  }
}

TEST(Startup, FatalFailuresEndWithAnError) {
  {
    RunningApp app({}, "", false);
    // Set before `start`, because the popover is created during start-up and its failure ends the
    // program with status 1.
    app.shell.fail_window("popover", "no compositor");
    testing::internal::CaptureStderr();
    app.start();
    EXPECT_EQ(app.join(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error building wrenfield: no compositor\n");
  }
  {
    RunningApp app({}, "", false);
    app.shell.set_app_folders(fail("couldn't find the home folder: HOME is not set"));
    testing::internal::CaptureStderr();
    app.start();
    EXPECT_EQ(app.join(), 1);
    // Searched for instead of compared whole, so other output on standard error does not matter
    // here.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("error building wrenfield: couldn't find the home folder: HOME is not set"), std::string::npos);
  }
}

TEST(Startup, FilesAnEarlierVersionKeptInTheDataFolderAreUsedFromTheirOwnFolders) {
  RunningApp app({}, "", false);
  // Both files are in place before `start`, since they are moved while the program starts.
  std::filesystem::create_directories(app.dir.path() / "data");
  std::ofstream(app.dir.path() / "data" / "settings.json") << R"({"menuBar": false, "claudeCode": {"mergeGapMin": 9}})";
  std::ofstream(app.dir.path() / "data" / "claude_code_state.json") << R"({"blocks": {}, "watermarks": {}})";
  app.start();
  app.shell.on_main([] {});
  EXPECT_FALSE(app.shell.tray("main")) << "the moved settings are the ones in force";
  // The value 9 can only come from the planted file, so its nested section was read after the
  // move.
  EXPECT_EQ(app.shell.invoke_and_wait("claude_code_status", Json::object(), "main")->at("mergeGapMin"), 9);
  EXPECT_TRUE(std::filesystem::exists(app.dir.path() / "settings" / "settings.json"));
  EXPECT_TRUE(std::filesystem::exists(app.dir.path() / "state" / "claude_code_state.json"));
  // The settings file is gone from its old place, so it was moved and not copied.
  EXPECT_FALSE(std::filesystem::exists(app.dir.path() / "data" / "settings.json"));
}

// The counterpart of the popover failure above: here the error is reported, start-up goes on and
// the menu-bar item is still there.
TEST(Startup, AMainWindowFailureIsNotFatal) {
  RunningApp app({}, "", false);
  app.shell.fail_window("main", "no display");
  testing::internal::CaptureStderr();
  app.start();
  app.shell.on_main([] {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[wrenfield] couldn't open the main window: no display\n");
  EXPECT_TRUE(app.shell.tray("main"));
}

TEST(Startup, FirstTicksAreImmediateAndRestoreIsSignalled) {
  RunningApp app;
  app.shell.on_main([] {});
  // The restore raises its signal and pushes the popover state without waiting for a tick.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (app.shell.emitted().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The loop above also ends when its five seconds run out. Stopping here keeps `front` from being
  // called on an empty list.
  ASSERT_FALSE(app.shell.emitted().empty());
  EXPECT_EQ(app.shell.emitted().front().event, "state");
  // With no session running or held, the title is empty text.
  EXPECT_EQ(app.shell.tray("main")->title, "");
}

TEST(Startup, ABrokenSettingsFileIsKeptAsideWhatReadIsUsedAndThePopoverSaysSo) {
  ::unsetenv("WRENFIELD_PB_URL");
  // One key is valid and the other has the wrong type, a string where true or false is expected.
  // Only the second is dropped; the server address must survive.
  RunningApp app({}, R"({"serverUrl": "https://mine.example", "menuBar": "on"})", false);
  testing::internal::CaptureStderr();
  app.start();
  app.shell.on_main([] {});
  const std::string said = testing::internal::GetCapturedStderr();
  // The check stops before the name of the kept file, whose ending differs from run to run.
  EXPECT_NE(said.find("[wrenfield] couldn't read settings.json: `menuBar` is not true or false; kept it as "), std::string::npos)
      << said;

  // The record comes from `popover::snapshot`, which puts the settings notice in "lastError" when
  // no server operation has failed.
  auto state = app.shell.invoke_and_wait("state_get");
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ((*state)["serverUrl"], "https://mine.example");
  const std::string shown = (*state)["lastError"].get<std::string>();
  EXPECT_TRUE(shown.starts_with("Some settings couldn't be read (`menuBar` is not true or false); the old file is "
                                "settings.json.broken-"))
      << shown;
  std::size_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(app.dir.path() / "settings")) {
    // The comparison adds 1 for a match and 0 otherwise, so the total is the number of kept
    // copies.
    kept += entry.path().filename().string().starts_with("settings.json.broken-");
  }
  EXPECT_EQ(kept, 1u);
}

TEST(RunEvents, ExitWithoutCodeIsPreventedOnlyWithTheMenuBar) {
  {
    // A request without a code is refused so the program lives on in the menu bar. One with a code
    // must pass, or `quit::request` could never end the process.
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
  // Hidden again first, so that its being visible afterwards is the second launch's doing.
  app.shell.on_main([&] { (void)app.shell.hide_window("main"); app.shell.second_launch(); });
  EXPECT_TRUE(app.shell.window("main")->visible);
  EXPECT_EQ(app.shell.activation_policy(), ActivationPolicy::regular);
}

// Looks at the window on the main thread, after work queued there earlier. The main window must
// exist.
bool main_visible(RunningApp& app) {
  bool visible = false;
  app.shell.on_main([&] { visible = app.shell.window("main")->visible; });
  return visible;
}

// Waits until the page has been asked to flush; returns how many times it was asked.
std::size_t wait_for_flush_request(RunningApp& app) {
  // Besides counting, checks that each request goes to the main window and carries null.
  auto requests = [&] {
    std::size_t count = 0;
    for (const auto& one : app.shell.emitted()) {
      if (one.event != "desktop-will-quit") continue;
      EXPECT_EQ(one.label, "main");
      EXPECT_EQ(one.payload, nullptr);
      ++count;
    }
    return count;
  };
  // After ten seconds without a request the result is 0, which fails the callers' comparison with
  // 1.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (requests() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return requests();
}

TEST(Close, WithTheMenuBarOnTheWindowHidesAndComesBackFromTheMenuOrThePopover) {
  RunningApp app;
  // The close is refused and turned into a hide, so the same window can come back. Used twice,
  // once for each way of reopening it.
  const auto close = [&] {
    app.shell.on_main([&] {
      EXPECT_EQ(app.shell.fire_window_event("main", shell::WindowEvent::close_requested), shell::EventReply::prevent);
    });
    EXPECT_FALSE(main_visible(app));
    EXPECT_EQ(app.shell.activation_policy(), ActivationPolicy::accessory);
  };
  close();
  app.shell.on_main([&] { app.shell.choose_menu_item("open"); });
  EXPECT_TRUE(main_visible(app));
  EXPECT_EQ(app.shell.activation_policy(), ActivationPolicy::regular);
  close();
  ASSERT_TRUE(app.shell.invoke_and_wait("open_app_cmd"));
  EXPECT_TRUE(main_visible(app));
  EXPECT_EQ(app.shell.activation_policy(), ActivationPolicy::regular);
  // Two closes have not ended the program, because the menu bar keeps it alive.
  EXPECT_FALSE(app.finished);
}

TEST(Close, WithTheMenuBarOffQuitsOnceThePageHasFlushed) {
  RunningApp app({}, R"({"menuBar": false})");
  // The close is refused here too, but for another reason: destroying the window would take the
  // page away before it has written its data.
  app.shell.on_main([&] {
    EXPECT_EQ(app.shell.fire_window_event("main", shell::WindowEvent::close_requested), shell::EventReply::prevent)
        << "the page must live until it has flushed";
  });
  EXPECT_EQ(wait_for_flush_request(app), 1u);
  EXPECT_FALSE(main_visible(app));
  // No start was reported before this. Any answer other than `none` ends the first wait, and
  // `flushed` skips the second.
  ASSERT_TRUE(app.shell.invoke_and_wait("desktop_flushed", Json::object(), "main"));
  EXPECT_EQ(app.join(), 0);
}

TEST(Close, TurningTheMenuBarOffMakesTheNextCloseQuit) {
  RunningApp app;
  // Changed while the program runs, so the item and the popover must go at once and the next close
  // must follow the new setting.
  auto settings = app.shell.invoke_and_wait("desktop_set_menu_bar", {{"enabled", false}}, "main");
  ASSERT_TRUE(settings) << settings.error().message;
  app.shell.on_main([&] {
    EXPECT_FALSE(app.shell.tray("main"));
    EXPECT_FALSE(app.shell.window("popover"));
    (void)app.shell.fire_window_event("main", shell::WindowEvent::close_requested);
  });
  ASSERT_EQ(wait_for_flush_request(app), 1u);
  ASSERT_TRUE(app.shell.invoke_and_wait("desktop_flushed", Json::object(), "main"));
  EXPECT_EQ(app.join(), 0);
}

TEST(Quit, EveryQuitWaitsForThePageToFlush) {
  // The menu item and the popover's command are separate ways in, and both must lead to the same
  // flush. A failed assertion inside one of these functions leaves only that function.
  const std::function<void(RunningApp&)> quits[] = {
      [](RunningApp& app) { app.shell.on_main([&] { app.shell.choose_menu_item("quit"); }); },
      [](RunningApp& app) { ASSERT_EQ(app.shell.invoke_and_wait("quit_cmd"), Json(nullptr)); },
  };
  for (const auto& quit : quits) {
    // A new application for each way, since a quit once requested stays requested.
    RunningApp app;
    quit(app);
    ASSERT_EQ(wait_for_flush_request(app), 1u);
    // `quit::request` sends the event before it hides the windows, but within one main-thread
    // call, so this look from the same thread comes after the hiding.
    EXPECT_FALSE(main_visible(app));
    // A page that takes its time (a slow disk) is still waited for.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The 300 ms lie within the one second allowed for a first answer, so no start report is
    // needed yet.
    EXPECT_FALSE(app.finished) << "exited before the page answered";
    ASSERT_TRUE(app.shell.invoke_and_wait("desktop_flushed", Json::object(), "main"));
    EXPECT_EQ(app.join(), 0);
  }
}

TEST(Quit, AFlushThatHasStartedIsWaitedForPastTheFirstSecond) {
  RunningApp app({"--background"});
  ASSERT_TRUE(app.shell.invoke_and_wait("quit_cmd"));
  ASSERT_EQ(wait_for_flush_request(app), 1u);
  ASSERT_TRUE(app.shell.invoke_and_wait("desktop_flush_started", Json::object(), "main"));
  // Longer than the one-second answer timeout, so a program still running shows that the start
  // report moved the wait on to the longer bound.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(app.finished) << "gave up on a flush that was running";
  ASSERT_TRUE(app.shell.invoke_and_wait("desktop_flushed", Json::object(), "main"));
  EXPECT_EQ(app.join(), 0);
}

TEST(Quit, AStartedFlushIsWaitedForUpToTheBound) {
  HeadlessApp bare("http://127.0.0.1:1", HeadlessApp::Windows::hidden);
  // Shortened before the request, because the waiting task reads both limits once it runs.
  bare.app.quit_flush.answer_timeout = std::chrono::milliseconds(100);
  bare.app.quit_flush.flush_bound = std::chrono::milliseconds(1200);
  const auto asked = std::chrono::steady_clock::now();
  quit::request(bare.app);
  quit::flush_started(bare.app);
  // 600 ms is past the 100 ms answer timeout but short of the 1200 ms bound, so an exit by now
  // would mean the start report was ignored.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_FALSE(bare.shell.exit_requested());
  ASSERT_TRUE(eventually([&] { return bare.shell.exit_requested().has_value(); }));
  EXPECT_EQ(bare.shell.exit_requested(), 0);
  // The task starts counting after `asked` was taken, so the measured time can't be less than the
  // bound.
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1200));
  // Checks the real limits, as the test itself ran with replaced ones. A bound below the answer
  // timeout would leave a started flush no extra time.
  EXPECT_LT(kAnswerTimeout, kFlushBound);
}

TEST(Quit, APageThatNeverAnswersHoldsTheQuitForASecondOnly) {
  RunningApp app({"--background"});
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(app.shell.invoke_and_wait("quit_cmd"));
  // The second request finds the flag already set and returns, so it neither asks the page again
  // nor restarts the wait.
  ASSERT_TRUE(app.shell.invoke_and_wait("quit_cmd")) << "a second quit while waiting";
  EXPECT_EQ(app.join(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
  // The recorded events can still be read after the program has ended, and a count of 1 shows that
  // the second quit sent nothing.
  EXPECT_EQ(wait_for_flush_request(app), 1u) << "the hidden window's page is asked once";
}

}  // namespace
}  // namespace wrenfield
