/*
 * Puts an item with an icon, a label, a tooltip and a menu into the desktop's panel by exporting
 * an object on the session bus. Creation decodes the icon, exports the object, claims a bus name
 * and then waits for a watcher; when one appears, the item registers with it and finds out whether
 * that host draws labels. Hosts read the state as properties, so each setter stores the new state
 * before it sends the signal that makes them read again. The bus callbacks hold a raw pointer to
 * the item, which the destructor withdraws before anything they use is gone.
 */
#include "shell/gtk/status_notifier.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "core/report.h"
#include "shell/gtk/owned.h"

namespace wrenfield::shell::gtk {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// Used both as the watcher's bus name and as its interface name.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
// A mid grey reads on light and dark panels alike; hosts do not recolour pixmaps.
constexpr unsigned char kIconGrey = 0x8c;

// GDBus checks calls and property reads against this text. A property added here also needs a
// branch of the same type in StatusNotifier::property, and signals are sent under the interface
// name, which must equal kItemInterface.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
</node>)XML";

// Parsed once and kept for the life of the process, because the result points into the node. The
// XML has to stay well formed with the item's interface first: a failed parse gives null.
GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[0];
}

// The clock's widest form, so panels reserve a steady width.
constexpr const char* kLabelGuide = "00:00:00";

// Hosts known to draw an item's label (the ayatana extension of the protocol), by the name of
// the process that owns the watcher, cut to 15 characters as /proc/PID/comm cuts it.
constexpr std::array<std::string_view, 5> kLabelHosts = {"gnome-shell", "unity-panel-ser", "indicator-appli",
                                                         "ayatana-indicat", "mate-indicator-"};

// One pixel of a StatusNotifierItem pixmap: ARGB, big-endian, in the icon's one colour.
void push_pixel(std::vector<unsigned char>& argb, unsigned char alpha) {
  // The colour isn't multiplied by the alpha: a half-covered pixel with alpha 0x80 becomes the
  // bytes 80 8c 8c 8c.
  argb.insert(argb.end(), {alpha, kIconGrey, kIconGrey, kIconGrey});
}

}  // namespace

// After the trimming the whole name has to match, so "gnome-shell\n" counts and "gnome-shell-x"
// does not.
bool host_draws_labels(std::string_view process_name) {
  while (!process_name.empty() && (process_name.back() == '\n' || process_name.back() == ' ')) process_name.remove_suffix(1);
  return std::ranges::find(kLabelHosts, process_name) != kLabelHosts.end();
}

// Draws the text on a transparent square and keeps only how far each pixel is covered, as its
// alpha. The result holds size * size * 4 bytes, row by row: 1936 for a size of 22.
std::vector<unsigned char> text_pixmap(const std::string& text, int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoRectangle ink{}, logical{};
  // As large as fits the square with a pixel to spare on each side.
  for (int pixels = size * 3 / 4; pixels >= 4; --pixels) {
    // For a size of 22 the tries run from 16 pixels (22 * 3 / 4) down to 4. Text still too wide at
    // 4 keeps that size and is cut off at the surface's edges.
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // The ink box is what gets painted; the logical box includes line spacing and would make the
    // text smaller than it needs to be.
    if (ink.width <= size - 2 && ink.height <= size - 2) break;
  }
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  // Centres the painted box, whose corner isn't the layout's origin. With a size of 22 and ink 12
  // wide starting at x = 1, the layout goes to 5 - 1 = 4.
  cairo_move_to(cr, (size - ink.width) / 2.0 - ink.x, (size - ink.height) / 2.0 - ink.y);
  pango_cairo_show_layout(cr, layout);
  // Cairo has to finish its drawing before the pixels are read straight from memory.
  cairo_surface_flush(surface);

  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Rows may be padded, so they are stepped through by stride and not by size * 4.
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> argb;
  argb.reserve(static_cast<std::size_t>(size * size * 4));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Cairo keeps each pixel as one 32-bit word in the machine's own byte order. Read as a word,
      // its top eight bits are the alpha on every machine.
      const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
      push_pixel(argb, static_cast<unsigned char>(pixel >> 24));
    }
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return argb;
}

// Keeps only the alpha of the PNG, so the picture's own colours are lost and a fully opaque one
// becomes a solid grey block. `width` and `height` are written only on success.
Result<std::vector<unsigned char>> icon_pixmap(const std::vector<unsigned char>& png, int& width, int& height) {
  const Owned<GdkPixbufLoader> loader = own(gdk_pixbuf_loader_new_with_type("png", nullptr));
  GError* error = nullptr;
  // Closing is part of the decoding: data that is cut short may pass the write and fail only here.
  const bool written = loader && gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error) &&
                       gdk_pixbuf_loader_close(loader.get(), &error);
  // The loader owns the pixbuf, so it isn't released here and is read while `loader` is in scope.
  GdkPixbuf* pixbuf = written ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!pixbuf || !gdk_pixbuf_get_has_alpha(pixbuf) || gdk_pixbuf_get_n_channels(pixbuf) != 4) {
    std::string reason = error ? error->message : "not an RGBA PNG";
    if (error) g_error_free(error);
    return fail("couldn't decode the menu-bar icon: {}", reason);
  }
  width = gdk_pixbuf_get_width(pixbuf);
  height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<unsigned char> argb;
  argb.reserve(static_cast<std::size_t>(width * height * 4));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixels lie as R, G, B, A, so offset 3 is the alpha.
      push_pixel(argb, pixels[y * stride + x * 4 + 3]);
    }
  }
  return argb;
}

// An icon that can't be decoded is an error. Without a bus, or with the object path taken, the
// caller still gets an item: it shows nothing, but its setters can be called as usual.
Result<std::unique_ptr<StatusNotifier>> StatusNotifier::create(const TrayOptions& options) {
  std::unique_ptr<StatusNotifier> item(new StatusNotifier(options));
  // Decoded before the object is exported, so a host's first read finds the pixels.
  item->argb_ = TRY(icon_pixmap(options.icon_png, item->icon_width_, item->icon_height_));

  GError* error = nullptr;
  item->connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!item->connection_) {
    report("couldn't show the menu-bar item", error ? error->message : "no session bus");
    if (error) g_error_free(error);
    return item;
  }
  // The null entry is the property setter, which isn't needed as the properties are read-only.
  GDBusInterfaceVTable vtable{on_method, on_get_property, nullptr, {}};
  // The raw pointer stays good when the unique_ptr is moved to the caller, since the object itself
  // keeps its address.
  item->registration_ = g_dbus_connection_register_object(item->connection_, kItemPath, interface_info(), &vtable,
                                                          item.get(), nullptr, &error);
  if (!item->registration_) {
    report("couldn't show the menu-bar item", error ? error->message : "the object path is taken");
    if (error) g_error_free(error);
    return item;
  }
  // Made before the item is announced, because hosts look for the menu at the path the Menu
  // property gives.
  item->menu_ = std::make_unique<StatusMenu>(options.menu, options.on_menu);
  static std::atomic<int> serial = 0;
  // The serial keeps several items of one process apart: process 4321 claims
  // org.kde.StatusNotifierItem-4321-1, then org.kde.StatusNotifierItem-4321-2.
  item->bus_name_ = fmt::format("org.kde.StatusNotifierItem-{}-{}", getpid(), ++serial);
  item->name_owner_ = g_bus_own_name_on_connection(item->connection_, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                                   nullptr, nullptr, nullptr, nullptr);
  // Comes last, since on_watcher_appeared sends bus_name_ over the connection.
  item->watcher_ = g_bus_watch_name_on_connection(item->connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                  on_watcher_appeared, on_watcher_vanished, item.get(), nullptr);
  return item;
}

StatusNotifier::StatusNotifier(const TrayOptions& options) : options_(options) {}

// The watch ends first, so no registration starts for an item that is going away. The connection
// goes last, as unregistering the object still needs it. A zero or null field marks a step that
// create never reached, so a half-built item can be destroyed too.
StatusNotifier::~StatusNotifier() {
  if (watcher_) g_bus_unwatch_name(watcher_);
  if (name_owner_) g_bus_unown_name(name_owner_);
  if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
  menu_.reset();
  if (connection_) g_object_unref(connection_);
}

void StatusNotifier::set_label(const std::string& label) {
  // An unchanged label sends no signal, so callers may set it as often as they like.
  if (label == label_) return;
  label_ = label;
  emit_signal("XAyatanaNewLabel", g_variant_new("(ss)", label_.c_str(), kLabelGuide));
}

// Changes everything or nothing: a bad icon returns before any field is touched, so the old look
// stays in place.
Result<> StatusNotifier::set_appearance(const TrayAppearance& appearance) {
  const bool new_tooltip = appearance.tooltip != appearance_.tooltip;
  const bool new_icon = appearance.icon_png != appearance_.icon_png || appearance.icon_text != appearance_.icon_text;
  if (new_icon) {
    int width = 0, height = 0;
    // Decoded even when text takes its place, because the icon's longer side sets the size of the
    // text's square: a 22 by 16 icon gives 22 by 22.
    auto pixmap = icon_pixmap(appearance.icon_png, width, height);
    if (!pixmap) return std::unexpected(pixmap.error());
    if (!appearance.icon_text.empty()) {
      width = height = std::max(width, height);
      *pixmap = text_pixmap(appearance.icon_text, width);
    }
    argb_ = std::move(*pixmap);
    icon_width_ = width;
    icon_height_ = height;
  }
  appearance_ = appearance;
  if (new_tooltip) emit_signal("NewToolTip", nullptr);
  if (new_icon) emit_signal("NewIcon", nullptr);
  return {};
}

void StatusNotifier::emit_signal(const char* name, GVariant* arguments) {
  if (!connection_ || !registration_) {
    // A fresh GVariant is floating and normally consumed by the emit call. With nothing exported
    // it is claimed and released here so it doesn't leak.
    if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
    return;
  }
  g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, kItemInterface, name, arguments, nullptr);
}

// Gives a new floating value that GDBus takes over, or null for a name it doesn't know.
GVariant* StatusNotifier::property(const char* name) {
  const std::string_view key = name;
  if (key == "Category") return g_variant_new_string("ApplicationStatus");
  if (key == "Id") return g_variant_new_string("wrenfield");
  if (key == "Title") return g_variant_new_string(options_.tooltip.c_str());
  if (key == "Status") return g_variant_new_string("Active");
  if (key == "WindowId") return g_variant_new_int32(0);
  // Empty names make hosts turn to IconPixmap.
  if (key == "IconName" || key == "AttentionIconName") return g_variant_new_string("");
  if (key == "ItemIsMenu") return g_variant_new_boolean(options_.menu_on_left_click);
  if (key == "Menu") return g_variant_new_object_path(kMenuPath);
  if (key == "XAyatanaLabel") return g_variant_new_string(label_.c_str());
  if (key == "XAyatanaLabelGuide") return g_variant_new_string(kLabelGuide);
  auto pixmaps = [this] {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    // The bytes are copied, so replacing argb_ later doesn't disturb a value on its way to a host.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb_.data(), argb_.size(), 1);
    // The @ inserts the finished byte array as it stands. The list holds this single size, and
    // scaling it is left to the host.
    g_variant_builder_add(&builder, "(ii@ay)", icon_width_, icon_height_, bytes);
    return g_variant_builder_end(&builder);
  };
  if (key == "IconPixmap") return pixmaps();
  if (key == "ToolTip") {
    // The title part stays as created, while the text after it follows set_appearance. The tooltip
    // has no icon, and an array without elements needs its type spelled out.
    return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         options_.tooltip.c_str(), appearance_.tooltip.c_str());
  }
  return nullptr;
}

// Sent each time a watcher appears, so a restarted one learns of the item again. The answer isn't
// waited for.
void StatusNotifier::register_with_watcher() {
  g_dbus_connection_call(connection_, kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void StatusNotifier::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, void* self) {
  auto* item = static_cast<StatusNotifier*>(self);
  const std::string_view name = method;
  // Answered before the click is handled, so the host isn't kept waiting by the handler. Each
  // method gets this empty reply, including those such as Scroll that do nothing here. The call
  // also takes over `invocation`.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name != "Activate" || !item->options_.on_click) return;
  gint32 x = 0, y = 0;
  g_variant_get(parameters, "(ii)", &x, &y);
  // Hosts give the pointer's position; take it as the centre of a 24-pixel icon.
  TrayClick click{TrayClick::Button::left, TrayClick::State::up, Rect{x - 12.0, y - 12.0, 24, 24}};
  // A pointer at (100, 20) has become the square from (88, 8) to (112, 32). It is stored first, so
  // it is already current while the click handler runs.
  item->last_activation_ = click.icon;
  // The handler may destroy the item, so it runs from a copy and `item` isn't used after it.
  auto on_click = item->options_.on_click;
  on_click(click);
}

GVariant* StatusNotifier::on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                          GError** error, void* self) {
  GVariant* value = static_cast<StatusNotifier*>(self)->property(name);
  // GDBus expects an error to be set whenever the value is null.
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

void StatusNotifier::on_watcher_appeared(GDBusConnection*, const char*, const char* owner, void* self) {
  auto* item = static_cast<StatusNotifier*>(self);
  item->watcher_seen_ = true;
  // Goes out before learn_host, whose blocking call could otherwise hold up the item's appearance.
  item->register_with_watcher();
  item->learn_host(owner);
}

// Whether the host draws labels, from the process that owns the watcher. The bus daemon answers
// at once; a failure leaves the host counted as one that does not.
void StatusNotifier::learn_host(const char* owner) {
  // Cleared first, so an early return doesn't leave the previous host's answer standing.
  host_shows_label_ = false;
  // `owner` is the watcher's unique bus name, which the daemon can map to a process id. The call
  // blocks this thread, hence the limit of 1000 milliseconds.
  GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                g_variant_new("(s)", owner), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (!reply) return;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  // If the process is gone or the file can't be read, the name stays empty and matches no known
  // host.
  std::ifstream comm(fmt::format("/proc/{}/comm", pid));
  std::string name;
  std::getline(comm, name);
  host_shows_label_ = host_draws_labels(name);
}

// GDBus also calls this at the start when nobody owns the name, and that is the case reported,
// once. After a watcher has been seen, its going is passed over in silence, and the watch stays on
// for the next one.
void StatusNotifier::on_watcher_vanished(GDBusConnection*, const char*, void* self) {
  auto* item = static_cast<StatusNotifier*>(self);
  if (item->watcher_seen_ || item->missing_reported_) return;
  item->missing_reported_ = true;
  report("couldn't show the menu-bar item", "no StatusNotifierWatcher on the session bus; waiting for one");
}

}  // namespace wrenfield::shell::gtk
