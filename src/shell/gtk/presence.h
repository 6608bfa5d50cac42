#pragma once
// The person's presence on Linux: idle time from the first source the desktop offers (Mutter's
// IdleMonitor; under X11 the X screensaver extension; else org.freedesktop.ScreenSaver), screen
// lock and sleep from logind. A missing source is skipped with one line on standard error.

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>

#include "shell/gtk/idle_sources.h"
#include "shell/gtk/login_session.h"
#include "shell/shell.h"

namespace wrenfield::shell::gtk {

class PresenceWatch {
 public:
  // Main thread. `handler` runs on the main loop.
  PresenceWatch(std::chrono::milliseconds idle_after, std::function<void(const PresenceSignal&)> handler);
  ~PresenceWatch();
  PresenceWatch(const PresenceWatch&) = delete;
  PresenceWatch& operator=(const PresenceWatch&) = delete;

 private:
  void start_idle(GDBusConnection* bus, std::chrono::milliseconds idle_after);
  void on_lock(bool locked);
  void emit(PresenceSignal::Kind kind, Instant at);

  std::function<void(const PresenceSignal&)> handler_;
  std::unique_ptr<IdleSource> idle_;
  std::unique_ptr<LoginSession> session_;
};

}  // namespace wrenfield::shell::gtk
