/*
 * Follows one logind session on the system bus and passes its locking and the machine's sleep on
 * to two callbacks. watch() finds the session's object path, and the constructor then subscribes
 * to four signals, whose handlers go through locked() or straight to the sleep callback. The
 * destructor ends the subscriptions, since their handlers hold `this`.
 */
#include "shell/gtk/login_session.h"

#include <unistd.h>

#include "shell/gtk/dbus.h"

namespace wrenfield::shell::gtk {
namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";

// The session this process runs in: "auto" is the caller's session, else the user's graphical one.
Result<std::string> session_path(GDBusConnection* bus) {
  auto reply = call_now(bus, kLogin, kManagerPath, kManager, "GetSession", g_variant_new("(s)", "auto"), "(o)");
  // The second try names this process by its pid; when both fail, the error returned is this
  // one's.
  if (!reply) reply = call_now(bus, kLogin, kManagerPath, kManager, "GetSessionByPID", g_variant_new("(u)", getpid()), "(o)");
  if (!reply) return std::unexpected(reply.error());
  const char* path = nullptr;
  g_variant_get(*reply, "(&o)", &path);
  // `path` points into the reply, so it is copied before the reply is released.
  std::string found = path;
  g_variant_unref(*reply);
  return found;
}

}  // namespace

Result<std::unique_ptr<LoginSession>> LoginSession::watch(Events events) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (!bus) return fail(take_message(error));
  auto path = session_path(bus);
  if (!path) {
    g_object_unref(bus);
    return std::unexpected(path.error());
  }
  std::unique_ptr<LoginSession> session(new LoginSession(bus, *path, std::move(events)));
  // The object took a reference of its own; this drops the one g_bus_get_sync gave.
  g_object_unref(bus);
  return session;
}

LoginSession::LoginSession(GDBusConnection* bus, std::string session, Events events)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), session_(std::move(session)), events_(std::move(events)) {
  const char* path = session_.c_str();
  subscriptions_[0] = subscribe(bus_, kLogin, path, kSession, "Lock", [this](GVariant*) { locked(true); });
  subscriptions_[1] = subscribe(bus_, kLogin, path, kSession, "Unlock", [this](GVariant*) { locked(false); });
  subscriptions_[2] = subscribe(bus_, kLogin, path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                [this](GVariant* parameters) {
                                  // Child 0 names the interface and child 1 holds the changed
                                  // values; a change without LockedHint leaves the state alone.
                                  GVariant* changed = g_variant_get_child_value(parameters, 1);
                                  gboolean hint = FALSE;
                                  if (g_variant_lookup(changed, "LockedHint", "b", &hint)) locked(hint);
                                  g_variant_unref(changed);
                                });
  // Comes from the manager, not the session: true before the machine sleeps, false after it wakes.
  subscriptions_[3] = subscribe(bus_, kLogin, kManagerPath, kManager, "PrepareForSleep", [this](GVariant* parameters) {
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    events_.sleep(sleeping);
  });
}

LoginSession::~LoginSession() {
  for (unsigned subscription : subscriptions_) {
    if (subscription) g_dbus_connection_signal_unsubscribe(bus_, subscription);
  }
  g_object_unref(bus_);
}

// The state starts as unlocked: Lock followed by a true LockedHint calls back once, and an Unlock
// that comes first calls nothing.
void LoginSession::locked(bool now_locked) {
  // The Lock request and the LockedHint both tell of one lock.
  if (now_locked == locked_) return;
  locked_ = now_locked;
  events_.lock(now_locked);
}

}  // namespace wrenfield::shell::gtk
