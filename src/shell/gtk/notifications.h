#pragma once
// Desktop notifications through org.freedesktop.Notifications: one action per notification (the
// notification's own click does the same), the action handed back on the main loop.

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/error.h"
#include "shell/shell.h"

namespace wrenfield::shell::gtk {

class DesktopNotifications {
 public:
  // Main thread. Fails without a session bus.
  static Result<std::unique_ptr<DesktopNotifications>> connect();
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Main thread. A desktop without the service is said once on standard error.
  void notify(const Notification& notification);

 private:
  explicit DesktopNotifications(GDBusConnection* bus);
  void invoked(guint32 id);

  GDBusConnection* bus_;
  GCancellable* cancel_;
  unsigned action_subscription_ = 0, closed_subscription_ = 0;
  std::map<std::string, guint32> shown_;               // our id -> the server's
  std::map<guint32, std::function<void()>> actions_;  // the server's id -> the action
  bool missing_reported_ = false;
};

}  // namespace wrenfield::shell::gtk
