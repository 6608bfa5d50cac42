/*
 * Shows notifications through the desktop's service on the session bus and runs their action when
 * one is invoked. Two maps carry the state: shown_ leads from the program's own id to the
 * server's, and actions_ from the server's id to the action. notify() sends the call and its reply
 * fills both maps; the two signals the constructor subscribes to then look up or drop actions.
 */
#include "shell/gtk/notifications.h"

#include <memory>

#include "core/report.h"
#include "shell/gtk/dbus.h"

namespace wrenfield::shell::gtk {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

}  // namespace

Result<std::unique_ptr<DesktopNotifications>> DesktopNotifications::connect() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return fail(take_message(error));
  std::unique_ptr<DesktopNotifications> notifications(new DesktopNotifications(bus));
  g_object_unref(bus);
  return notifications;
}

DesktopNotifications::DesktopNotifications(GDBusConnection* bus)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), cancel_(g_cancellable_new()) {
  action_subscription_ = subscribe(bus_, kName, kPath, kInterface, "ActionInvoked", [this](GVariant* parameters) {
    guint32 id = 0;
    const char* key = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &key);
    // The key plays no part: "default" and "open" both run the one action.
    invoked(id);
  });
  closed_subscription_ = subscribe(bus_, kName, kPath, kInterface, "NotificationClosed", [this](GVariant* parameters) {
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // shown_ keeps its entry, so the next notify() with the same id still names this server id as
    // the one to replace.
    actions_.erase(id);
  });
}

DesktopNotifications::~DesktopNotifications() {
  // Replies still to come hold `this`, so the pending calls are cancelled before the rest is torn
  // down.
  g_cancellable_cancel(cancel_);
  g_dbus_connection_signal_unsubscribe(bus_, action_subscription_);
  g_dbus_connection_signal_unsubscribe(bus_, closed_subscription_);
  g_object_unref(cancel_);
  g_object_unref(bus_);
}

void DesktopNotifications::notify(const Notification& notification) {
  const auto shown = shown_.find(notification.id);
  // Zero asks for a new notification; a server id from an earlier reply asks to replace that one.
  const guint32 replaces = shown == shown_.end() ? 0 : shown->second;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // "default" is the notification's own click.
  for (const char* key : {"default", "open"}) {
    g_variant_builder_add(&actions, "s", key);
    g_variant_builder_add(&actions, "s", notification.action_label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("wrenfield"));
  // g_variant_new uses up both builders, so they need no clearing; -1 leaves the display time to
  // the server.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", "Wrenfield", replaces, "wrenfield", notification.title.c_str(),
                                       notification.body.c_str(), &actions, &hints, -1);
  call_later(bus_, kName, kPath, kInterface, "Notify", parameters, cancel_,
             [this, id = notification.id, action = notification.on_action](GVariant* reply) {
               if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)"))) {
                 if (!missing_reported_) report("couldn't show a notification", "no notification service answered");
                 missing_reported_ = true;
                 return;
               }
               guint32 server_id = 0;
               g_variant_get(reply, "(u)", &server_id);
               // The old entry goes first: when the server keeps id 7 for a replacement, erasing
               // afterwards would drop the action just stored under 7.
               if (const auto old = shown_.find(id); old != shown_.end()) actions_.erase(old->second);
               shown_[id] = server_id;
               actions_[server_id] = action;
             });
}

void DesktopNotifications::invoked(guint32 id) {
  const auto found = actions_.find(id);
  // The id may belong to another program's notification or to one already closed.
  if (found == actions_.end()) return;
  // The action may show windows that lead back here: call a copy.
  const auto action = found->second;
  if (action) action();
}

}  // namespace wrenfield::shell::gtk
