/*
 * Passes a page's notifications to the desktop service over the session bus and brings clicks back
 * to the page. Each one travels with a reference to its window through an asynchronous Notify
 * call; the answer files the pair under the service's id, and later signals find it there to act
 * on a click or to let it go. The table and the connection are shared by the whole process without
 * a lock, so everything here has to run on one thread.
 */
#include "shell/gtk/page_notifications.h"

#include <map>
#include <string>

#include "core/report.h"

namespace wrenfield::shell::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kWhat = "couldn't show a reminder";

// A shown notification: the page's object (for its click) and its window.
struct Shown {
  WebKitNotification* notification;
  GtkWidget* window;
};

// The service's notification ids, for the clicks and closes it reports.
std::map<guint32, Shown>& shown() {
  static std::map<guint32, Shown> by_id;
  return by_id;
}

// Releases the references the table holds. An id the table doesn't know is ignored, since a signal
// may concern another program's notification.
void forget(guint32 id) {
  auto found = shown().find(id);
  if (found == shown().end()) return;
  g_object_unref(found->second.notification);
  g_object_unref(found->second.window);
  shown().erase(found);
}

void on_service_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant* parameters, gpointer) {
  guint32 id = 0;
  if (g_strcmp0(signal, "ActionInvoked") == 0) {
    const char* action = nullptr;
    // The & borrows the string from `parameters`, so `action` isn't freed and must not outlive
    // this call.
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto found = shown().find(id);
    if (found == shown().end() || g_strcmp0(action, "default") != 0) return;
    webkit_notification_clicked(found->second.notification);
    gtk_window_present(GTK_WINDOW(found->second.window));
  } else if (g_strcmp0(signal, "NotificationClosed") == 0) {
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    forget(id);
  }
}

GDBusConnection* session_bus() {
  // Runs once, and a failure is kept as null too: it is reported a single time and later
  // notifications are dropped quietly.
  static GDBusConnection* connection = [] {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
      report(kWhat, error ? error->message : "no session bus");
      g_clear_error(&error);
      return static_cast<GDBusConnection*>(nullptr);
    }
    // The null signal name subscribes to the whole interface, which is why the handler sorts
    // signals by name.
    g_dbus_connection_signal_subscribe(bus, kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       on_service_signal, nullptr, nullptr);
    return bus;
  }();
  return connection;
}

// `pending` carries one reference to each object. They are either released here or handed on to
// the table, so deleting the struct itself releases neither.
void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Shown*>(data);
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!answer) {
    report(kWhat, error ? error->message : "no answer from the notification service");
    g_clear_error(&error);
    g_object_unref(pending->notification);
    g_object_unref(pending->window);
  } else {
    guint32 id = 0;
    g_variant_get(answer, "(u)", &id);
    g_variant_unref(answer);
    // Should the service hand out an id again, the old entry's references must go first, as the
    // assignment would overwrite them unreleased.
    forget(id);
    shown()[id] = *pending;
  }
  delete pending;
}

}  // namespace

bool show_page_notification(WebKitNotification* notification, GtkWidget* window) {
  GDBusConnection* bus = session_bus();
  if (!bus) return true;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Actions travel as key and label in turn: "default" is the key that comes back in
  // ActionInvoked, "Open" the text shown.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("wrenfield"));
  const char* body = webkit_notification_get_body(notification);
  // These references keep both objects alive until the service answers, even if the page lets go
  // of them meanwhile.
  auto* pending = new Shown{WEBKIT_NOTIFICATION(g_object_ref(notification)), GTK_WIDGET(g_object_ref(window))};
  g_dbus_connection_call(bus, kService, kPath, kInterface, "Notify",
                         g_variant_new("(susssasa{sv}i)", "Wrenfield", 0u, "wrenfield", webkit_notification_get_title(notification),
                                       body ? body : "", &actions, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified, pending);
  return true;
}

}  // namespace wrenfield::shell::gtk
