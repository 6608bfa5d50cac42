/*
 * Checks how finished passes reach the user interface, with a headless shell that records the
 * events sent to its windows. The fixture writes a transcript of recent work and loads an enabled
 * tracker over it. One test runs passes by hand, the other through the runtime's threads, where it
 * has to wait for events.
 */
#include <gtest/gtest.h>

#include <thread>

#include "claude_code/tracker.h"
#include "claude_code/transcript_lines.h"
#include "core/runtime.h"
#include "shell/headless/headless_shell.h"
#include "temp_dir.h"

namespace wrenfield::claude_code {
namespace {

namespace fs = std::filesystem;
using namespace claude_code::testing;

class DeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(app / ".git");
    // Work from a minute ago, so that a pass at the real current time finds it.
    const auto start = now() - std::chrono::seconds(60);
    // prompt() and assistant() take seconds from kT0, so the real start is converted to that
    // scale.
    const auto offset = std::chrono::duration<double>(start - kT0).count();
    write_file(root / "claude" / "projects" / "p" / "s.jsonl",
               jsonl({prompt(offset, "ship it", app.string()), assistant(offset + 30, app.string())}));
    ClaudeCodeSettings settings{.enabled = true, .track_since = start - std::chrono::hours(1), .folders = {{app.string(), "p1"}}};
    state = std::make_shared<ClaudeCodeState>(
        ClaudeCode::load(root / "data", root / "data", settings, TrackerEnvironment{.claude_config_dir = (root / "claude").string()}));
  }

  std::vector<shell::HeadlessShell::Emitted> wait_for_events(std::size_t count) {
    // Waits at most 500 times 10 ms, about 5 seconds, then returns whatever has arrived, so a
    // missing event fails the caller's count instead of hanging the test.
    for (int i = 0; i < 500 && shell.emitted().size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return shell.emitted();
  }

  TempDir dir_;
  fs::path root = fs::canonical(dir_.path());
  fs::path app = root / "app";
  shell::HeadlessShell shell{AppFolders{root / "data", root / "data", root / "data", {}}};
  std::shared_ptr<ClaudeCodeState> state;
};

TEST_F(DeliveryTest, PassSendsUnacknowledgedBlocksToTheMainWindow) {
  run_tick(shell, *state);
  // The block stays unacknowledged, which is why the next pass, with a window open, can still
  // deliver it.
  EXPECT_TRUE(shell.emitted().empty()) << "lost silently without a main window";
  ASSERT_TRUE(shell.create_window({.label = "main", .page = "index.html"}));
  run_tick(shell, *state);
  const auto events = shell.emitted();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].label, "main");
  EXPECT_EQ(events[0].event, "claude-code-activity");
  ASSERT_EQ(events[0].payload["blocks"].size(), 1U);
  EXPECT_EQ(events[0].payload["blocks"][0]["description"], "ship it");

  state->lock().tracker.acknowledge({events[0].payload["blocks"][0]["id"].get<std::string>()});
  run_tick(shell, *state);
  // With no block pending the pass sends no event at all, not one with an empty list.
  EXPECT_EQ(shell.emitted().size(), 1U) << "nothing left to send";
}

TEST_F(DeliveryTest, PeriodicTaskRunsAtOnceAndTickSoonRunsAnotherPass) {
  ASSERT_TRUE(shell.create_window({.label = "main", .page = "index.html"}));
  Runtime runtime(2);
  spawn(runtime, shell, state);
  EXPECT_EQ(wait_for_events(1).size(), 1U);
  tick_soon(runtime, shell, state);
  // The block was never acknowledged, so the second pass sends it again and the count grows to 2.
  EXPECT_EQ(wait_for_events(2).size(), 2U);
  runtime.stop();
}

}  // namespace
}  // namespace wrenfield::claude_code
