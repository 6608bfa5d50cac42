#pragma once
// The login session as logind tells it on the system bus: the screen locked and unlocked (the
// session's Lock and Unlock requests and its LockedHint) and the machine going to sleep and waking
// (PrepareForSleep).

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "core/error.h"

namespace wrenfield::shell::gtk {

class LoginSession {
 public:
  struct Events {
    std::function<void(bool locked)> lock;       // each change once
    std::function<void(bool sleeping)> sleep;
  };

  // Main thread. Watches this process's session; fails when there is no system bus, no logind or
  // no session. The events come on the main loop.
  static Result<std::unique_ptr<LoginSession>> watch(Events events);
  ~LoginSession();
  LoginSession(const LoginSession&) = delete;
  LoginSession& operator=(const LoginSession&) = delete;

 private:
  LoginSession(GDBusConnection* bus, std::string session, Events events);
  void locked(bool now_locked);

  GDBusConnection* bus_;
  std::string session_;
  Events events_;
  bool locked_ = false;
  unsigned subscriptions_[4] = {};
};

}  // namespace wrenfield::shell::gtk
