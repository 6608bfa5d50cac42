// A StatusNotifierWatcher that owns its name on the session bus a while before it answers there,
// as a panel does while it starts: `watcher_stub MILLISECONDS`. Until then every call to it
// fails; afterwards it keeps the items registered with it in RegisteredStatusNotifierItems.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kName = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)XML";

// One instance lives on main's stack and is passed as user data to the timer and to both D-Bus
// handlers. That holds because the main loop is never told to quit, so main does not return while
// they can run.
struct Watcher {
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  std::vector<std::string> items;
};

// Records an item registration and answers both declared methods with an empty reply. Items are
// appended unchecked, so one that registers twice is listed twice.
void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, void* data) {
  if (std::string(method) == "RegisterStatusNotifierItem") {
    const char* item = nullptr;
    // "&s" borrows the string from the parameters instead of copying it; the vector then makes its
    // own copy, which outlives the call.
    g_variant_get(parameters, "(&s)", &item);
    static_cast<Watcher*>(data)->items.emplace_back(item);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Names other than the first two fall through to the item list, the one other property declared in
// the XML. With no items yet the builder still yields a valid empty array, since its type is given
// up front.
GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**, void* data) {
  const std::string property = name;
  if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (property == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const auto& item : static_cast<Watcher*>(data)->items) g_variant_builder_add(&items, "s", item.c_str());
  return g_variant_builder_end(&items);
}

gboolean answer(void* data) {
  auto* watcher = static_cast<Watcher*>(data);
  // A local table is enough here because GDBus copies it on registration. The setter is null since
  // the XML declares its properties read-only.
  const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
  g_dbus_connection_register_object(watcher->bus, kPath, watcher->node->interfaces[0], &vtable, watcher, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: watcher_stub MILLISECONDS\n", stderr);
    return 64;
  }
  Watcher watcher;
  GError* error = nullptr;
  watcher.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!watcher.bus) {
    std::fprintf(stderr, "watcher stand-in: no session bus: %s\n", error->message);
    return 1;
  }
  watcher.node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(watcher.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kName, 4),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) {
    std::fprintf(stderr, "watcher stand-in: couldn't own %s: %s\n", kName, error->message);
    return 1;
  }
  g_variant_unref(reply);
  // The name is already owned at this point but no object is registered. With an argument of 500,
  // callers find the name and get errors for about half a second, until the loop runs answer once.
  g_timeout_add(static_cast<guint>(std::atoi(argv[1])), answer, &watcher);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
