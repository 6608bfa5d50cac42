#pragma once
// The async runtime: a bounded worker pool for task commands and blocking work, intervals whose
// first tick is immediate and which never overlap themselves, long-lived background tasks, and
// sleeps that a stop request ends. Built on Asio.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

namespace wrenfield {

class Runtime {
 public:
  explicit Runtime(std::size_t workers = 4);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Any thread. Runs `work` on the worker pool; at most `workers` run at once, the rest queue.
  void spawn(std::function<void()> work);

  // Any thread. Calls `tick` at once, then every `period` on the worker pool. The next tick is
  // scheduled only after the previous one returned, so ticks never overlap; ticks missed while
  // one ran late are skipped.
  void every(std::chrono::milliseconds period, std::function<void()> tick);

  // Any thread. A long-lived task with a thread of its own (it may block on the network);
  // it should return when its stop token is requested.
  void run_task(std::function<void(std::stop_token)> task);

  // Any thread. Sleeps until the time passes or the runtime stops; false when stopped.
  bool sleep_for(std::chrono::milliseconds duration);

  std::stop_token stop_token() const { return stop_.get_token(); }

  // Any thread but the runtime's own. Ends intervals and sleeps, then waits for the tasks.
  void stop();

 private:
  struct Interval;
  void schedule(std::shared_ptr<Interval> interval);

  std::stop_source stop_;
  asio::io_context timers_;
  asio::executor_work_guard<asio::io_context::executor_type> timers_guard_;
  std::jthread timer_thread_;
  asio::thread_pool workers_;
  std::mutex tasks_mutex_;
  std::vector<std::jthread> tasks_;
  bool stopped_ = false;
};

}  // namespace wrenfield
