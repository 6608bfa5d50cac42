#include "core/runtime.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/watch.h"

namespace wrenfield {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, IntervalTicksAtOnceAndNeverOverlapsItself) {
  Runtime runtime;
  std::atomic<int> ticks = 0, running = 0, overlaps = 0;
  Watch<int> first_tick(0);
  const auto started = std::chrono::steady_clock::now();
  std::atomic<std::chrono::steady_clock::duration> first_after{};
  runtime.every(20ms, [&] {
    if (running.fetch_add(1) != 0) ++overlaps;
    if (ticks.fetch_add(1) == 0) {
      first_after = std::chrono::steady_clock::now() - started;
      first_tick.set(1);
    }
    std::this_thread::sleep_for(30ms);  // longer than the period
    running.fetch_sub(1);
  });
  std::stop_source never;
  first_tick.wait_until([](int v) { return v == 1; }, never.get_token());
  EXPECT_LT(first_after.load(), 20ms);
  std::this_thread::sleep_for(150ms);
  runtime.stop();
  EXPECT_GE(ticks.load(), 3);
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(Runtime, StopEndsSleepsAndTasks) {
  Runtime runtime;
  std::atomic<bool> sleep_result = true;
  std::atomic<bool> task_saw_stop = false;
  runtime.spawn([&] { sleep_result = runtime.sleep_for(std::chrono::hours(1)); });
  runtime.run_task([&](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    task_saw_stop = true;
  });
  std::this_thread::sleep_for(20ms);
  runtime.stop();
  EXPECT_FALSE(sleep_result.load());
  EXPECT_TRUE(task_saw_stop.load());
}

TEST(Runtime, AThrowingTaskEndsOnlyItself) {
  Runtime runtime(1);
  std::atomic<bool> later_ran = false;
  runtime.spawn([] { throw std::runtime_error("boom"); });
  runtime.spawn([&] { later_ran = true; });
  runtime.stop();
  EXPECT_TRUE(later_ran.load());
}

TEST(Watch, WatchersSeeTheLatestValue) {
  Watch<std::uint64_t> counter(0);
  const auto seen = counter.version();
  std::stop_source stop;
  std::thread writer([&] {
    for (int i = 0; i < 100; ++i) counter.modify([](std::uint64_t& n) { ++n; });
  });
  auto changed = counter.wait_changed(seen, stop.get_token());
  writer.join();
  ASSERT_TRUE(changed);
  EXPECT_EQ(counter.get(), 100u);
  EXPECT_FALSE(counter.wait_changed(counter.version(), stop.get_token(), 10ms));
}

TEST(Watch, AStopRequestEndsAWait) {
  Watch<bool> restored(false);
  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(10ms);
    stop.request_stop();
  });
  EXPECT_FALSE(restored.wait_until([](bool v) { return v; }, stop.get_token()));
  stopper.join();
}

}  // namespace
}  // namespace wrenfield
