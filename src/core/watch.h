#pragma once
// A latest-value watch signal: one value, many watchers. A watcher that wakes sees the current
// value and may miss intermediate ones. Any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>

namespace wrenfield {

template <typename T>
class Watch {
 public:
  explicit Watch(T initial = T{}) : value_(std::move(initial)) {}
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  // The number of changes so far; a watcher remembers it and waits for it to move.
  std::uint64_t version() const {
    std::lock_guard lock(mutex_);
    return version_;
  }

  void set(T value) {
    {
      std::lock_guard lock(mutex_);
      value_ = std::move(value);
      ++version_;
    }
    changed_.notify_all();
  }

  // Changes the value in place under the signal's own lock, then wakes the watchers.
  template <typename F>
  void modify(F&& change) {
    {
      std::lock_guard lock(mutex_);
      change(value_);
      ++version_;
    }
    changed_.notify_all();
  }

  // Waits until the version differs from `seen`, the stop is requested, or the timeout passes.
  // Returns the new version, or nothing when it did not change.
  std::optional<std::uint64_t> wait_changed(std::uint64_t seen, std::stop_token stop,
                                            std::optional<std::chrono::milliseconds> timeout = std::nullopt) const {
    std::unique_lock lock(mutex_);
    auto moved = [&] { return version_ != seen; };
    if (timeout) {
      changed_.wait_for(lock, stop, *timeout, moved);
    } else {
      changed_.wait(lock, stop, moved);
    }
    if (version_ == seen) return std::nullopt;
    return version_;
  }

  // Waits until the value satisfies `ready`, the stop is requested or the timeout passes;
  // returns whether it does.
  template <typename Predicate>
  bool wait_until(Predicate ready, std::stop_token stop,
                  std::optional<std::chrono::milliseconds> timeout = std::nullopt) const {
    std::unique_lock lock(mutex_);
    if (timeout) return changed_.wait_for(lock, stop, *timeout, [&] { return ready(value_); });
    return changed_.wait(lock, stop, [&] { return ready(value_); });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  T value_;
  std::uint64_t version_ = 0;
};

}  // namespace wrenfield
