/*
 * Runs work on a pool, timers on one thread of their own, and each long-lived task on another
 * thread. An interval alternates between the two: its timer fires on the timer thread, the tick
 * runs on the pool, and its end posts the next wait back. A single stop source reaches intervals,
 * tasks and sleeps, and stopping joins them all.
 */
#include "core/runtime.h"

#include <condition_variable>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "core/report.h"

namespace wrenfield {

struct Runtime::Interval {
  Interval(asio::io_context& io, std::chrono::milliseconds every, std::function<void()> fn)
      : timer(io), period(every), tick(std::move(fn)) {}
  asio::steady_timer timer;
  std::chrono::milliseconds period;
  std::function<void()> tick;
  std::chrono::steady_clock::time_point next;
};

// The work guard comes before the thread that runs the timers, since run() would return at once
// with no timer pending.
Runtime::Runtime(std::size_t workers)
    : timers_guard_(asio::make_work_guard(timers_)),
      timer_thread_([this] { timers_.run(); }),
      workers_(workers) {}

Runtime::~Runtime() { stop(); }

void Runtime::spawn(std::function<void()> work) {
  asio::post(workers_, [work = std::move(work)] {
    try {
      work();
    } catch (const std::exception& error) {
      // A failing piece of work ends only itself, never the process.
      report("a background task failed", error.what());
    }
  });
}

void Runtime::every(std::chrono::milliseconds period, std::function<void()> tick) {
  auto interval = std::make_shared<Interval>(timers_, period, std::move(tick));
  interval->next = std::chrono::steady_clock::now();
  schedule(std::move(interval));
}

void Runtime::schedule(std::shared_ptr<Interval> interval) {
  if (stop_.stop_requested()) return;
  interval->timer.expires_at(interval->next);
  interval->timer.async_wait([this, interval](const std::error_code& error) {
    if (error || stop_.stop_requested()) return;
    spawn([this, interval] {
      // Rescheduling sits in a destructor so that a tick that throws still gets its next turn.
      // With a period of 1000 ms and a tick due at 0, ending at 300 makes the next one due at
      // 1000; ending at 2500 makes it 3500.
      struct Reschedule {
        Runtime* runtime;
        std::shared_ptr<Interval> interval;
        ~Reschedule() {
          const auto now = std::chrono::steady_clock::now();
          interval->next += interval->period;
          if (interval->next < now) interval->next = now + interval->period;
          asio::post(runtime->timers_, [runtime = runtime, interval = interval] { runtime->schedule(interval); });
        }
      } reschedule{this, interval};
      interval->tick();
    });
  });
}

void Runtime::run_task(std::function<void(std::stop_token)> task) {
  std::lock_guard lock(tasks_mutex_);
  if (stopped_) return;
  tasks_.emplace_back([task = std::move(task), token = stop_.get_token()] {
    try {
      task(token);
    } catch (const std::exception& error) {
      report("a background task failed", error.what());
    }
  });
}

bool Runtime::sleep_for(std::chrono::milliseconds duration) {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  auto token = stop_.get_token();
  // The predicate is always false, so a spurious wake-up doesn't cut the sleep short; only the
  // time or a stop request ends it.
  never.wait_for(lock, token, duration, [] { return false; });
  return !token.stop_requested();
}

void Runtime::stop() {
  {
    std::lock_guard lock(tasks_mutex_);
    if (stopped_) return;
    // Set under the lock that run_task takes, so no task joins the list afterwards and the loop
    // below can walk it unlocked. A later call returns at once.
    stopped_ = true;
  }
  stop_.request_stop();
  timers_guard_.reset();
  timers_.stop();
  if (timer_thread_.joinable()) timer_thread_.join();
  // Work already queued on the pool still runs before this returns.
  workers_.join();
  for (auto& task : tasks_) {
    if (task.joinable()) task.join();
  }
}

}  // namespace wrenfield
