/*
 * Checks the app's shared state and the signal that tells followers it changed. A writer updates a
 * slot first and bumps the signal second; the signal then puts the follower's callback on a queue,
 * and the callback reads the slots when it runs, not when it was queued. That order lets several
 * changes share one redraw without losing the last. A hand-run queue stands in for the main
 * thread, so tests decide when callbacks happen.
 */
#include "state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace wrenfield {
namespace {

// Every call makes new counters, so no two tests share a count. The addresses are only compared as
// text.
AppState make_state() {
  DesktopConfig config{"https://server", "https://app", {}, true};
  return AppState(config, "/tmp", nullptr, std::make_shared<Watch<std::uint64_t>>(0), std::make_shared<Watch<bool>>(false));
}

TEST(AppState, SourceFollowsTokenThenMirror) {
  AppState state = make_state();
  EXPECT_EQ(state.source(), Source::none);
  state.mirror.set(TimerReport{"local", std::nullopt, std::nullopt, {}});
  EXPECT_EQ(state.source(), Source::local);
  state.session.update([](SessionSlot& slot) { slot.token = "t"; });
  // The mirror is still set here, so the token outranks it.
  EXPECT_EQ(state.source(), Source::server);
  EXPECT_EQ(to_string(state.source()), "server");
}

TEST(AppState, StartsFromTheConfiguration) {
  AppState state = make_state();
  EXPECT_EQ(state.session.get().server_url, "https://server");
  EXPECT_EQ(state.app_url.get(), "https://app");
  EXPECT_TRUE(state.menu_bar.load());
  EXPECT_FALSE(state.projects_loaded.get());
  EXPECT_FALSE(state.timer.get().connected);
  state.bump_session_changes();
  state.bump_session_changes();
  EXPECT_EQ(state.session_changes->get(), 2u);
}

// A queue the test runs by hand, standing for the main thread.
struct MainQueue {
  // Guards work, as changes may be queued from any thread while another runs them.
  std::mutex mutex;
  std::deque<std::function<void()>> work;
  // The returned function points back to this object, which must stay alive and in place as long
  // as something can bump.
  ChangeSignal::Queue queue() {
    return [this](std::function<void()> next) {
      std::lock_guard lock(mutex);
      work.push_back(std::move(next));
    };
  }
  std::size_t waiting() {
    std::lock_guard lock(mutex);
    return work.size();
  }
  void run() {
    for (;;) {
      std::function<void()> next;
      {
        // The lock ends with this block, before the callback runs: a callback that bumps would
        // otherwise lock the same mutex again and hang.
        std::lock_guard lock(mutex);
        if (work.empty()) return;
        next = std::move(work.front());
        work.pop_front();
      }
      next();
    }
  }
};

TEST(ChangeSignal, ABurstOfChangesGivesOneRedrawThatSeesThemAll) {
  AppState state = make_state();
  MainQueue main;
  std::vector<std::size_t> drawn;
  state.changes.follow(ChangeSignal::Kind::shown, main.queue(), [&] { drawn.push_back(state.projects.get().size()); });
  for (int i = 1; i <= 3; ++i) {
    state.projects.update([](auto& list) { list.push_back({}); });
    state.changes.bump();
  }
  EXPECT_EQ(main.waiting(), 1u);
  main.run();
  // One callback for three bumps, and it read the size at run time: 3, not 1, 2, 3.
  EXPECT_EQ(drawn, std::vector<std::size_t>{3});
  // A change after the redraw began queues the next one.
  state.changes.bump();
  main.run();
  EXPECT_EQ(drawn.size(), 2u);
  EXPECT_EQ(state.changes.bumps(), 4u);
}

TEST(ChangeSignal, SessionFollowersHearOnlyOfSessions) {
  AppState state = make_state();
  MainQueue main;
  int shown = 0, sessions = 0;
  state.changes.follow(ChangeSignal::Kind::shown, main.queue(), [&] { ++shown; });
  state.changes.follow(ChangeSignal::Kind::session, main.queue(), [&] { ++sessions; });
  state.changes.bump();
  // Run between the bumps, so that they aren't merged into one redraw.
  main.run();
  state.changes.bump(ChangeSignal::Kind::session);
  main.run();
  // The plain bump reaches only the first follower; the session bump reaches both, giving 2 and 1.
  EXPECT_EQ(std::pair(shown, sessions), std::pair(2, 1));
}

TEST(ChangeSignal, ChangesFromManyThreadsAreNeverLost) {
  AppState state = make_state();
  MainQueue main;
  std::atomic<std::size_t> last_seen = 0;
  state.changes.follow(ChangeSignal::Kind::shown, main.queue(), [&] { last_seen = state.projects.get().size(); });
  std::vector<std::jthread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        state.projects.update([](auto& list) { list.push_back({}); });
        state.changes.bump();
      }
    });
  }
  std::jthread drawer([&](std::stop_token stop) {
    while (!stop.stop_requested()) main.run();
  });
  // Clearing the vector joins the writers, so all 800 changes are made before the drawer is told
  // to stop.
  writers.clear();
  drawer.request_stop();
  drawer.join();
  // The drawer may have stopped with a redraw still queued; this runs it.
  main.run();
  EXPECT_EQ(last_seen.load(), 800u) << "the last redraw saw the last change";
}

}  // namespace
}  // namespace wrenfield
