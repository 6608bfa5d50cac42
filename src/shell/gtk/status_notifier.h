#pragma once
// The menu-bar item as a StatusNotifierItem on the session bus: icon, tooltip, the clock as its
// label, Activate for left clicks, and the dbusmenu menu. Registers with the
// StatusNotifierWatcher, again whenever the watcher restarts. Many hosts draw no label, so the
// tooltip and the icon carry the session too.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "shell/gtk/status_menu.h"
#include "shell/shell.h"

namespace wrenfield::shell::gtk {

class StatusNotifier {
 public:
  // Main thread. Fails when the icon cannot be decoded; a missing bus or watcher is reported
  // on standard error and the item waits for one.
  static Result<std::unique_ptr<StatusNotifier>> create(const TrayOptions& options);
  ~StatusNotifier();
  StatusNotifier(const StatusNotifier&) = delete;
  StatusNotifier& operator=(const StatusNotifier&) = delete;

  void set_label(const std::string& label);
  // Where the host last said the item was clicked, as the icon's rectangle.
  std::optional<Rect> last_activation() const { return last_activation_; }
  // Fails when the icon cannot be decoded; the item keeps its previous icon then.
  Result<> set_appearance(const TrayAppearance& appearance);
  // Whether the host that watches the item is one known to draw labels.
  bool host_shows_label() const { return host_shows_label_; }

 private:
  explicit StatusNotifier(const TrayOptions& options);
  GVariant* property(const char* name);
  void emit_signal(const char* name, GVariant* arguments);
  void register_with_watcher();

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, void* self);
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                   GError**, void* self);
  static void on_watcher_appeared(GDBusConnection*, const char*, const char* owner, void* self);
  void learn_host(const char* owner);
  static void on_watcher_vanished(GDBusConnection*, const char*, void* self);

  TrayOptions options_;
  std::string label_;
  TrayAppearance appearance_;
  bool host_shows_label_ = false;
  std::string bus_name_;
  std::vector<unsigned char> argb_;  // the icon, ARGB32 in network byte order
  int icon_width_ = 0, icon_height_ = 0;
  GDBusConnection* connection_ = nullptr;
  unsigned registration_ = 0, name_owner_ = 0, watcher_ = 0;
  bool watcher_seen_ = false, missing_reported_ = false;
  std::unique_ptr<StatusMenu> menu_;
  std::optional<Rect> last_activation_;
};

// The icon in the form StatusNotifierItem pixmaps use: ARGB32, big-endian, drawn in one colour
// from the PNG's alpha channel (the mark is a template: only its shape counts).
Result<std::vector<unsigned char>> icon_pixmap(const std::vector<unsigned char>& png, int& width, int& height);

// A short text (the clock) as a square pixmap of `size` pixels in the same form, as large as fits.
std::vector<unsigned char> text_pixmap(const std::string& text, int size);

// Whether a watcher owned by this process (its name as /proc/PID/comm gives it) draws labels.
bool host_draws_labels(std::string_view process_name);

}  // namespace wrenfield::shell::gtk
