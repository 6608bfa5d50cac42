// A stand-in for the desktop's services on a private session bus, for the end-to-end tests: logind's
// manager and session (lock, unlock, sleep), Mutter's IdleMonitor and a notification server. The
// test drives it through its own interface, app.wrenfield.TestDesktop, e.g.
//   gdbus call --session --dest app.wrenfield.TestDesktop --object-path /app/wrenfield/TestDesktop \
//     --method app.wrenfield.TestDesktop.Idle 2400000
// The program reaches "logind" here when DBUS_SYSTEM_BUS_ADDRESS names this session bus.
#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

// The order of the interfaces matters: main() picks them by position, 0 for the manager up to 4
// for the control interface. GDBus also checks the arguments of calls and the types of replies
// against this text, so a changed signature here needs the same change in Desktop::call().
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <signal name="PrepareForSleep"><arg type="b"/></signal>
  </interface>
  <interface name="org.freedesktop.login1.Session">
    <property name="LockedHint" type="b" access="read"/>
    <signal name="Lock"/>
    <signal name="Unlock"/>
  </interface>
  <interface name="org.gnome.Mutter.IdleMonitor">
    <method name="GetIdletime"><arg type="t" direction="out"/></method>
    <method name="AddIdleWatch"><arg type="t" direction="in"/><arg type="u" direction="out"/></method>
    <method name="AddUserActiveWatch"><arg type="u" direction="out"/></method>
    <method name="RemoveWatch"><arg type="u" direction="in"/></method>
    <signal name="WatchFired"><arg type="u"/></signal>
  </interface>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
  <interface name="app.wrenfield.TestDesktop">
    <method name="Idle"><arg name="idle_ms" type="t" direction="in"/></method>
    <method name="Input"/>
    <method name="Lock"/>
    <method name="Unlock"/>
    <method name="Sleep"/>
    <method name="Wake"/>
    <method name="Watches"><arg type="s" direction="out"/></method>
    <method name="Notifications"><arg type="s" direction="out"/></method>
    <method name="InvokeAction"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)XML";

// Objects are registered and signals are sent under these same paths; a client that listens on one
// path would miss a signal sent from another.
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_1";
constexpr const char* kIdlePath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kControlPath = "/app/wrenfield/TestDesktop";

// The steady clock keeps idle times right when the wall clock is set forward or back.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Holds the state behind all five interfaces, so that a control call such as Idle changes what the
// service interfaces answer. Method calls and property reads arrive on the thread that runs the
// main loop, one after another, which is why nothing here is locked.
struct Desktop {
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  std::int64_t last_input_ms = now_ms();
  // Idle and active watches draw from this one counter, so an id names one watch of either kind.
  guint32 next_watch = 1;
  std::map<guint32, std::uint64_t> idle_watches;  // id -> interval
  std::vector<guint32> active_watches;
  bool locked = false;
  // Starts at 1 because a replaced id of 0 in Notify means a new notification.
  guint32 next_notification = 1;
  nlohmann::json notifications = nlohmann::json::array();

  // The null destination sends the signal to every listener on the bus. Arguments may be a fresh
  // floating variant, which the call takes over, or null for a signal without arguments.
  void emit(const char* path, const char* interface, const char* name, GVariant* arguments) {
    g_dbus_connection_emit_signal(bus, nullptr, path, interface, name, arguments, nullptr);
  }

  // Tells of a change in two ways: by the Lock or Unlock signal, and by PropertiesChanged, which
  // also refreshes the LockedHint value that client proxies cache. The field is set first so that
  // a later read of the property agrees with the signals.
  void set_locked(bool value) {
    locked = value;
    emit(kSessionPath, "org.freedesktop.login1.Session", value ? "Lock" : "Unlock", nullptr);
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "LockedHint", g_variant_new_boolean(value));
    // An empty list that ends at once: the new value travels in the signal, so no property has to
    // be fetched again.
    const char* invalidated[] = {nullptr};
    emit(kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(sa{sv}^as)", "org.freedesktop.login1.Session", &changed, invalidated));
  }

  // Carries out one method call and returns its reply as a tuple. Null stands for an empty reply,
  // which suits the methods without an out argument; a method that has one must return a value of
  // the declared type.
  GVariant* call(const std::string& interface, const std::string& method, GVariant* parameters) {
    if (interface == "org.freedesktop.login1.Manager") {
      if (method == "GetSession" || method == "GetSessionByPID") return g_variant_new("(o)", kSessionPath);
    } else if (interface == "org.gnome.Mutter.IdleMonitor") {
      // Derived from the last input and not stored, so after Idle 2400000 the answer starts at
      // 2400000 and goes on growing.
      if (method == "GetIdletime") return g_variant_new("(t)", static_cast<guint64>(now_ms() - last_input_ms));
      if (method == "AddIdleWatch") {
        guint64 interval = 0;
        g_variant_get(parameters, "(t)", &interval);
        idle_watches[next_watch] = interval;
        // The increment comes after the value is taken, so the reply carries the id under which
        // the interval was just stored.
        return g_variant_new("(u)", next_watch++);
      }
      if (method == "AddUserActiveWatch") {
        active_watches.push_back(next_watch);
        return g_variant_new("(u)", next_watch++);
      }
      if (method == "RemoveWatch") {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        // The request does not say which kind of watch the id belongs to, so both collections are
        // searched; an unknown id removes nothing.
        idle_watches.erase(id);
        std::erase(active_watches, id);
        return nullptr;
      }
    } else if (interface == "org.freedesktop.Notifications") {
      if (method == "Notify") {
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        GVariantIter* actions = nullptr;
        GVariant* hints = nullptr;
        gint32 timeout = 0;
        // The strings are borrowed from the parameters and must not be freed, whereas the action
        // iterator and the hints are handed over and are released below.
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
        // The list on the wire is flat, with each action's key followed by its label, and it is
        // recorded in that form.
        nlohmann::json labels = nlohmann::json::array();
        const char* action = nullptr;
        while (g_variant_iter_next(actions, "&s", &action)) labels.push_back(action);
        g_variant_iter_free(actions);
        g_variant_unref(hints);
        // A notification that replaces another keeps its id but is recorded as a further item.
        // Calls that replace 0, then 1, then 0 get the ids 1, 1 and 2 and leave three records.
        const guint32 id = replaces ? replaces : next_notification++;
        notifications.push_back({{"id", id}, {"app", app}, {"summary", summary}, {"body", body}, {"actions", labels}});
        return g_variant_new("(u)", id);
      }
      // Accepted without any effect: the record stays in the list, so a test can still see what
      // was shown.
      if (method == "CloseNotification") return nullptr;
      if (method == "GetCapabilities") {
        // Programs look for "actions" here before they put buttons on a notification.
        const char* capabilities[] = {"actions", "body", nullptr};
        return g_variant_new("(^as)", capabilities);
      }
      if (method == "GetServerInformation") return g_variant_new("(ssss)", "stand-in", "wrenfield", "1", "1.2");
    } else if (interface == "app.wrenfield.TestDesktop") {
      if (method == "Idle") {
        guint64 idle = 0;
        g_variant_get(parameters, "(t)", &idle);
        // Places the last input in the past, so that GetIdletime agrees with the watches fired
        // next.
        last_input_ms = now_ms() - static_cast<std::int64_t>(idle);
        for (const auto& [id, interval] : idle_watches) {
          // Fires every watch whose interval has been reached: with 2400000, one of 300000 fires
          // and one of 3000000 does not. Idle watches stay registered, so another Idle call fires
          // them again.
          if (interval <= idle) emit(kIdlePath, "org.gnome.Mutter.IdleMonitor", "WatchFired", g_variant_new("(u)", id));
        }
        return nullptr;
      }
      if (method == "Input") {
        last_input_ms = now_ms();
        for (guint32 id : active_watches) emit(kIdlePath, "org.gnome.Mutter.IdleMonitor", "WatchFired", g_variant_new("(u)", id));
        // A watch for user activity fires once and is then gone, as with Mutter; a client that
        // wants the next input has to add a new one.
        active_watches.clear();
        return nullptr;
      }
      if (method == "Lock" || method == "Unlock") {
        set_locked(method == "Lock");
        return nullptr;
      }
      if (method == "Sleep" || method == "Wake") {
        // One signal serves both directions: true before sleep and false after waking.
        emit(kManagerPath, "org.freedesktop.login1.Manager", "PrepareForSleep", g_variant_new("(b)", method == "Sleep"));
        return nullptr;
      }
      if (method == "Watches") {
        // Idle watches are listed by interval and active ones only counted, for example
        // {"active":1,"idle":[300000]}. Ids are left out, so a test need not know them.
        nlohmann::json watches = {{"idle", nlohmann::json::array()}, {"active", active_watches.size()}};
        for (const auto& [id, interval] : idle_watches) watches["idle"].push_back(interval);
        return g_variant_new("(s)", watches.dump().c_str());
      }
      if (method == "Notifications") return g_variant_new("(s)", notifications.dump().c_str());
      // Plays the user's click on a button. The id and key are passed on as given, without a look
      // at the recorded notifications.
      if (method == "InvokeAction") {
        guint32 id = 0;
        const char* key = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &key);
        emit(kNotificationsPath, "org.freedesktop.Notifications", "ActionInvoked", g_variant_new("(us)", id, key));
        return nullptr;
      }
    }
    return nullptr;
  }
};

// Completes each call before it returns, which also gives up the invocation, so it must not be
// used afterwards.
void on_method(GDBusConnection*, const char*, const char*, const char* interface, const char* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, void* data) {
  g_dbus_method_invocation_return_value(invocation, static_cast<Desktop*>(data)->call(interface, method, parameters));
}

// LockedHint is the only property in the introspection text, so the name need not be looked at.
GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char*, GError**, void* data) {
  return g_variant_new_boolean(static_cast<Desktop*>(data)->locked);
}

}  // namespace

int main() {
  Desktop desktop;
  GError* error = nullptr;
  desktop.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!desktop.bus) {
    std::fprintf(stderr, "desktop stand-in: no session bus: %s\n", error->message);
    return 1;
  }
  desktop.node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  // The empty third place is the property setter, which is not needed because the one property is
  // read-only.
  const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
  const struct {
    const char* path;
    int interface;
  } objects[] = {{kManagerPath, 0}, {kSessionPath, 1}, {kIdlePath, 2}, {kNotificationsPath, 3}, {kControlPath, 4}};
  // Objects are registered before any name is requested, so a client that sees a name appear finds
  // its object in place.
  for (const auto& object : objects) {
    g_dbus_connection_register_object(desktop.bus, object.path, desktop.node->interfaces[object.interface], &vtable,
                                      &desktop, nullptr, nullptr);
  }
  // The control name last: once it is owned, every service answers.
  for (const char* name : {"org.freedesktop.login1", "org.gnome.Mutter.IdleMonitor", "org.freedesktop.Notifications",
                           "app.wrenfield.TestDesktop"}) {
    GVariant* reply = g_dbus_connection_call_sync(desktop.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
      std::fprintf(stderr, "desktop stand-in: couldn't own %s: %s\n", name, error->message);
      return 1;
    }
    g_variant_unref(reply);
  }
  // Nothing quits this loop, so the process runs until it is ended from outside, and the Desktop
  // on this stack frame outlives the handlers that point to it.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
