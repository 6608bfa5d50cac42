#pragma once
// A change signal: writers bump it once their change is in place, followers redraw from the
// whole state. A follower's redraw runs through its own queue (the main thread, for a view), and
// every bump that comes while one is queued shares it, so a burst of changes costs one redraw
// that sees all of them. Any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace wrenfield {

class ChangeSignal {
 public:
  // What a change touched. A session installed or ended is also a change of what is shown.
  enum class Kind { shown, session };
  using Queue = std::function<void(std::function<void()>)>;

  // Any thread, after the change is written.
  void bump(Kind kind = Kind::shown) {
    std::vector<std::shared_ptr<Follower>> followers;
    {
      std::lock_guard lock(mutex_);
      ++bumps_;
      followers = followers_;
    }
    for (const auto& follower : followers) {
      if (follower->kind == Kind::session && kind != Kind::session) continue;
      if (follower->queued.exchange(true)) continue;  // the queued redraw will see this change too
      follower->queue([follower] {
        // Lowered before reading the state: a change written from here on queues another redraw.
        follower->queued.exchange(false);
        follower->redraw();
      });
    }
  }

  // Any thread. How many changes there have been so far.
  std::uint64_t bumps() const {
    std::lock_guard lock(mutex_);
    return bumps_;
  }

  // Any thread. `redraw` runs through `queue` after the bumps of `kind` (every bump for `shown`).
  void follow(Kind kind, Queue queue, std::function<void()> redraw) {
    auto follower = std::make_shared<Follower>(kind, std::move(queue), std::move(redraw));
    std::lock_guard lock(mutex_);
    followers_.push_back(std::move(follower));
  }

 private:
  struct Follower {
    Follower(Kind k, Queue q, std::function<void()> r) : kind(k), queue(std::move(q)), redraw(std::move(r)) {}
    const Kind kind;
    const Queue queue;
    const std::function<void()> redraw;
    std::atomic<bool> queued = false;
  };

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Follower>> followers_;
  std::uint64_t bumps_ = 0;
};

}  // namespace wrenfield
