#pragma once
// AppState: the one record the whole shell shares. Every member that changes has its own lock,
// held only to copy values in or out. When several are held together the order is: session
// slot, app address, mirror or timer slot, project list, projects-loaded flag. Whoever changes
// what the views show bumps `changes` afterwards; the views follow it (`follow_state`).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "away/rules.h"
#include "config.h"
#include "core/change_signal.h"
#include "core/watch.h"
#include "domain.h"

namespace wrenfield {

// A value behind its own lock. `lock()` gives scoped access for the rare places that must hold
// several at once in the documented order; otherwise copy in and out with get/set/update.
template <typename T>
class Guarded {
 public:
  explicit Guarded(T value = T{}) : value_(std::move(value)) {}

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  template <typename F>
  auto update(F&& change) {
    std::lock_guard lock(mutex_);
    return change(value_);
  }

  class Locked {
   public:
    explicit Locked(Guarded& guarded) : lock_(guarded.mutex_), value_(guarded.value_) {}
    T& operator*() { return value_; }
    T* operator->() { return &value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T& value_;
  };
  Locked lock() { return Locked(*this); }

 private:
  mutable std::mutex mutex_;
  T value_;
};

struct User {
  std::string id;
  std::string email;
  bool operator==(const User&) const = default;
};

struct SessionSlot {
  std::string server_url;  // no trailing slash
  std::optional<std::string> token;
  std::optional<User> user;
};

struct TimerSlot {
  std::optional<TimeEntry> entry;
  std::optional<TimeEntry> held;
  std::optional<std::string> last_error;
  bool connected = false;
  bool loading = false;
};

// Time away from the desk: its settings, what the desktop's signals told, the question open about
// the running session, and the reminder's memory. Its lock is always taken alone.
struct AwaySlot {
  std::uint32_t idle_threshold_min = kDefaultIdleThresholdMin;  // 0 is off
  ReminderSettings reminders;
  away::Presence presence;
  std::optional<away::Question> question;
  away::ReminderState reminder;
};

enum class Source { server, local, none };
std::string_view to_string(Source source);

// Where server requests go through; filled by the server client.
class HttpClient;

class AppState {
 public:
  AppState(const DesktopConfig& config, std::filesystem::path settings_dir, std::shared_ptr<HttpClient> http,
           std::shared_ptr<Watch<std::uint64_t>> session_changes, std::shared_ptr<Watch<bool>> restore_finished);

  const std::shared_ptr<HttpClient> http;
  const std::filesystem::path settings_dir;  // where settings.json is read and rewritten
  Guarded<std::string> app_url;
  Guarded<SessionSlot> session;
  Guarded<TimerSlot> timer;
  Guarded<std::vector<SelectableProject>> projects;
  Guarded<bool> projects_loaded;
  Guarded<std::optional<std::string>> tray_title;
  // What the tray item's tooltip and icon last showed, cached as the title is.
  Guarded<std::optional<std::string>> tray_tooltip;
  Guarded<std::optional<std::string>> tray_icon;
  Guarded<std::optional<bool>> tray_clock_in_icon;  // the setting; none: decided by the host
  Guarded<std::optional<TimerReport>> mirror;
  Guarded<AwaySlot> away;
  Guarded<std::optional<std::string>> settings_notice;  // settings.json was set aside at start: why
  const std::shared_ptr<Watch<std::uint64_t>> session_changes;  // bumped on sign-in, sign-out, menu-bar switch
  const std::shared_ptr<Watch<bool>> restore_finished;          // raised once after the start-up restore
  std::atomic<bool> menu_bar;
  // Bumped after every change of what the tray or the popover shows; `session` when a session
  // was installed or ended, which the main window's page also follows.
  ChangeSignal changes;

  // "server" with a token, else "local" with a mirror, else "none". Never holds both locks.
  Source source();

  // The running and the held entry of the source in use; none for "none".
  std::optional<TimeEntry> running_entry();
  std::optional<TimeEntry> held_entry();

  // Any thread. Bumps the session-change counter by one.
  void bump_session_changes();
};

}  // namespace wrenfield
