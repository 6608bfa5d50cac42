#pragma once
// The window-shell interface: everything the program asks of the platform's windows, webviews,
// menu-bar item and facilities. The portable modules are written against it; the GTK backend
// (shell/gtk) implements it for Linux and the headless shell (shell/headless) for tests.
//
// Threads: unless a method says "any thread", call it on the main thread only.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_folders.h"
#include "core/error.h"
#include "core/instant.h"
#include "core/json.h"

namespace wrenfield::shell {

// A window with one webview on the program's own page assets.
struct WindowOptions {
  std::string label;
  std::string page;  // a path under the program's own pages, e.g. "index.html" or "popover.html"
  std::string title;
  double width = 800;  // inner size in logical points
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool decorations = true;
  bool transparent = false;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool always_on_top = false;
  bool visible = true;
  bool center = false;
  std::vector<std::string> init_scripts;  // run at document start, before the page's own scripts
};

enum class WindowEvent { focus_lost, focus_gained, close_requested, destroyed };

// The answer of a window-event handler: whether the default action (closing) goes ahead.
enum class EventReply { proceed, prevent };

// Whether a navigation or window.open to a URL may go ahead inside the webview.
enum class NavigationReply { allow, deny };

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string text;
};

struct TrayClick {
  enum class Button { left, right, middle } button = Button::left;
  enum class State { down, up } state = State::up;
  Rect icon;  // the icon's rectangle on screen, in physical pixels
};

struct TrayOptions {
  std::string id;
  std::vector<unsigned char> icon_png;
  bool icon_is_template = true;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayClick&)> on_click;
};

// What the tray item shows besides its title: a tooltip line under the item's name, and an icon
// (a template PNG, only its alpha counts) with an optional short text drawn into it.
struct TrayAppearance {
  std::string tooltip;
  std::vector<unsigned char> icon_png;
  std::string icon_text;
};

enum class ActivationPolicy { regular, accessory };

// What the desktop tells of the person at the machine.
struct PresenceSignal {
  enum class Kind {
    idle,      // no input for the watched time; `at` is the last input
    active,    // input again after idle
    locked,    // the screen locked; `at` is the last input when the desktop tells it
    unlocked,
    sleeping,  // the machine is about to sleep
    awake,
  } kind = Kind::active;
  Instant at;
};

// A desktop notification with one action; clicking the notification itself does the same.
struct Notification {
  std::string id;  // a notification with the same id replaces the one shown
  std::string title;
  std::string body;
  std::string action_label;
  std::function<void()> on_action;  // main thread
};

// One run event of the event loop.
struct RunEvent {
  enum class Kind { reopen, exit_requested, other } kind = Kind::other;
  std::optional<int> exit_code;  // for exit_requested: present for an explicit quit
};

// A page's command call: name and argument object in, a JSON result or a rejection text out.
// `reply` may be called from any thread, exactly once.
struct Invocation {
  std::string window_label;
  std::string command;
  Json args;
  std::function<void(Result<Json>)> reply;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Facilities.
  virtual Result<AppFolders> app_folders() = 0;         // any thread
  virtual std::vector<std::string> process_args() = 0;  // any thread
  // The platform as the pages name it: "macos" or "linux". Any thread.
  virtual std::string platform() = 0;
  virtual void set_second_instance_handler(std::function<void()> handler) = 0;
  virtual void set_command_handler(std::function<void(Invocation)> handler) = 0;
  virtual Result<> open_url(const std::string& url) = 0;  // any thread
  virtual Result<bool> login_item_enabled() = 0;           // any thread
  virtual Result<> set_login_item(bool enabled) = 0;       // any thread

  // Windows, by label.
  virtual Result<> create_window(const WindowOptions& options) = 0;
  virtual bool window_exists(const std::string& label) = 0;
  virtual Result<> destroy_window(const std::string& label) = 0;
  virtual Result<> show_window(const std::string& label) = 0;
  virtual Result<> hide_window(const std::string& label) = 0;
  virtual Result<> focus_window(const std::string& label) = 0;
  virtual Result<bool> window_visible(const std::string& label) = 0;
  virtual Result<> unminimize_window(const std::string& label) = 0;
  virtual Result<> set_window_position(const std::string& label, double x, double y) = 0;  // logical points
  virtual Result<> navigate(const std::string& label, const std::string& page) = 0;
  virtual Result<> eval(const std::string& label, const std::string& script) = 0;
  virtual void on_window_event(const std::string& label, std::function<EventReply(WindowEvent)> handler) = 0;
  // Called for in-page navigations and for window.open; `url` is absolute.
  virtual void on_navigation(const std::string& label, std::function<NavigationReply(const std::string& url)> handler) = 0;
  virtual void on_new_window(const std::string& label, std::function<void(const std::string& url)> handler) = 0;

  // Events to the pages: every webview of the window labelled `label`. Any thread.
  virtual void emit(const std::string& label, const std::string& event, const Json& payload) = 0;

  // The menu-bar item.
  virtual Result<> create_tray(const TrayOptions& options) = 0;
  virtual bool tray_exists(const std::string& id) = 0;
  virtual Result<> set_tray_title(const std::string& id, const std::string& title) = 0;
  virtual Result<> set_tray_appearance(const std::string& id, const TrayAppearance& appearance) = 0;
  // Whether the host draws the item's title beside its icon; many Linux panels do not.
  virtual bool tray_title_shown() = 0;
  virtual Result<> remove_tray(const std::string& id) = 0;
  virtual std::optional<double> primary_scale_factor() = 0;
  // Where the item is on screen, in physical pixels, as well as the platform can tell (on Linux the
  // point of its last activation, else the corner where panels keep their items).
  virtual std::optional<Rect> tray_rect(const std::string& id) = 0;

  // The person's presence: idle time (a signal after `idle_after` without input), screen lock and
  // sleep, through whatever the desktop offers. A source the desktop lacks is skipped with one line
  // on standard error. Calling again re-arms the watch; `handler` runs on the main thread.
  virtual void watch_presence(std::chrono::milliseconds idle_after, std::function<void(const PresenceSignal&)> handler) = 0;
  virtual void stop_presence() = 0;

  // Shows a notification through the desktop's notification service; fails when there is none.
  virtual Result<> notify(const Notification& notification) = 0;

  virtual void set_activation_policy(ActivationPolicy policy) = 0;

  // The event loop. Any thread: queue work on the main thread.
  virtual void dispatch(std::function<void()> work) = 0;
  // Runs the loop until the process should end; returns the exit status.
  // The handler answers prevent to keep the process alive (only for an exit without a code).
  virtual int run(std::function<EventReply(const RunEvent&)> on_run_event) = 0;
  // Any thread. Asks the loop to end with `code`; explicit quits are never prevented.
  virtual void request_exit(int code) = 0;
};

}  // namespace wrenfield::shell
