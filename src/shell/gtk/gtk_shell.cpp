/*
 * Implements the program's shell with GTK 3, WebKitGTK and X11. make_gtk_shell settles whether
 * this is the first copy, opens the display and builds GtkShell; run then serves the instance
 * socket and the main loop until quit. Page messages and socket commands meet in call_command, and
 * answers travel back through reply_on_main. Windows live in a map by label, and work that is put
 * off looks them up again by label, since they may have gone meanwhile. Work from other threads
 * enters through dispatch.
 */
#include "shell/gtk/gtk_shell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "core/app_folders.h"
#include "core/atomic_file.h"
#include "core/report.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/compat.h"
#include "shell/gtk/focus.h"
#include "shell/gtk/instance_protocol.h"
#include "shell/gtk/instance_socket.h"
#include "shell/gtk/login_item.h"
#include "shell/gtk/notifications.h"
#include "shell/gtk/owned.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/presence.h"
#include "shell/gtk/status_notifier.h"
#include "shell/gtk/x_errors.h"

namespace wrenfield::shell {
namespace {

using gtk::compat::evaluate;

// How long after a popup closes the focus is given to come back to its window.
constexpr guint kFocusSettleMs = 100;

// The switch WebKitWebDriver passes: automation is allowed only when the program is started
// with it.
constexpr std::string_view kAutomationSwitch = "--automation";

class GtkShell;

// One labelled window with its view and callbacks. GTK and WebKit signals carry its raw address,
// so it lives on the heap, doesn't move, and must have its handlers disconnected before it is
// freed. An empty callback means that nobody objects or listens.
struct Window {
  std::string label;
  GtkWidget* window = nullptr;  // owned by GTK until destroyed
  WebKitWebView* view = nullptr;  // owned by `window`
  gtk::Owned<WebKitUserContentManager> content;
  std::function<EventReply(WindowEvent)> on_event;
  std::function<NavigationReply(const std::string&)> on_navigation;
  std::function<void(const std::string&)> on_new_window;
  GtkShell* shell = nullptr;
};

std::string uri_of(WebKitWebView* view) {
  // Null until the view has been given an address; the empty string then fails is_own_page.
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

void add_script(WebKitUserContentManager* content, const std::string& source) {
  // The list ends with nullptr, as WebKit expects. Its pattern must agree with kOrigin, or the
  // bridge would be missing from the program's own pages.
  static const char* const own_pages[] = {"wrenfield://app/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The manager holds its own reference, so this one can go.
  webkit_user_script_unref(script);
}

// The maps and handlers have no lock. emit touches windows_ inside dispatched work, and an answer
// from another thread is dispatched as well; new code that can run off the main thread has to do
// the same.
class GtkShell final : public Shell {
 public:
  // Must run on the thread that will run the main loop, since reply_on_main compares against the
  // id taken here. The storage folders are made private before the web context that fills them
  // exists, and the page scheme is registered before a view can load from it.
  GtkShell(std::vector<std::string> args, AppFolders folders, std::unique_ptr<gtk::InstanceServer> instance)
      : args_(std::move(args)), folders_(std::move(folders)), instance_(std::move(instance)),
        main_thread_(std::this_thread::get_id()) {
    automation_ = std::ranges::find(args_, kAutomationSwitch) != args_.end();
    const std::string storage = (folders_.data / "webdata").string();
    const std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / kBundleIdentifier).string();
    // The pages' storage holds what they keep; earlier versions left it open to other users.
    for (const auto& folder : {storage, cache}) {
      // A failure is reported, and the start goes on with the folder as it is.
      if (auto closed = create_private_dir(folder); !closed) report("couldn't close the page storage to other users", closed.error());
    }
    context_ = gtk::own(gtk::compat::web_context_with_storage(storage.c_str(), cache.c_str()));
    gtk::register_page_scheme(context_.get());
    g_signal_connect(context_.get(), "initialize-notification-permissions", G_CALLBACK(on_initialize_notifications), this);
    if (automation_) {
      webkit_web_context_set_automation_allowed(context_.get(), TRUE);
      g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
  }

  // Ends the sources of callbacks before the windows they could reach. After run has returned,
  // these have mostly been emptied already and little is left to do here.
  ~GtkShell() override {
    presence_.reset();
    notifications_.reset();
    trays_.clear();
    instance_.reset();
    while (!windows_.empty()) (void)destroy_window(windows_.begin()->first);
  }

  // Facilities.
  Result<AppFolders> app_folders() override { return folders_; }
  std::vector<std::string> process_args() override { return args_; }
  std::string platform() override { return "linux"; }
  void set_second_instance_handler(std::function<void()> handler) override { second_instance_ = std::move(handler); }
  void set_command_handler(std::function<void(Invocation)> handler) override { command_handler_ = std::move(handler); }

  Result<> open_url(const std::string& url) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    std::string message = error ? error->message : "no handler";
    if (error) g_error_free(error);
    return fail(std::move(message));
  }
  Result<bool> login_item_enabled() override { return gtk::login_item_installed(); }
  Result<> set_login_item(bool enabled) override { return gtk::set_login_item_installed(enabled); }

  // Windows.
  Result<> create_window(const WindowOptions& options) override;
  bool window_exists(const std::string& label) override { return windows_.contains(label); }
  Result<> destroy_window(const std::string& label) override;

  Result<> show_window(const std::string& label) override {
    return with_window(label, [](Window& w) {
      gtk_widget_show_all(w.window);
      gtk_window_present(GTK_WINDOW(w.window));
    });
  }
  Result<> hide_window(const std::string& label) override {
    return with_window(label, [](Window& w) { gtk_widget_hide(w.window); });
  }
  Result<> focus_window(const std::string& label) override {
    return with_window(label, [](Window& w) { gtk_window_present(GTK_WINDOW(w.window)); });
  }
  Result<bool> window_visible(const std::string& label) override {
    auto* w = find(label);
    if (!w) return fail("no window labelled {}", label);
    return static_cast<bool>(gtk_widget_get_visible(w->window));
  }
  Result<> unminimize_window(const std::string& label) override {
    return with_window(label, [](Window& w) { gtk_window_deiconify(GTK_WINDOW(w.window)); });
  }
  Result<> set_window_position(const std::string& label, double x, double y) override {
    return with_window(label, [&](Window& w) {
      // GTK takes whole pixels, so the position goes to the nearest one: x = 99.6 moves the window
      // to 100, where a bare cast would give 99.
      gtk_window_move(GTK_WINDOW(w.window), static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    });
  }
  Result<> navigate(const std::string& label, const std::string& page) override {
    return with_window(label, [&](Window& w) { webkit_web_view_load_uri(w.view, gtk::page_url(page).c_str()); });
  }
  Result<> eval(const std::string& label, const std::string& script) override {
    return with_window(label, [&](Window& w) { evaluate(w.view, script); });
  }
  void on_window_event(const std::string& label, std::function<EventReply(WindowEvent)> handler) override {
    // An unknown label drops the handler without an error, so the window has to be created before
    // its handlers are set. The two setters below behave alike.
    if (auto* w = find(label)) w->on_event = std::move(handler);
  }
  void on_navigation(const std::string& label, std::function<NavigationReply(const std::string&)> handler) override {
    if (auto* w = find(label)) w->on_navigation = std::move(handler);
  }
  void on_new_window(const std::string& label, std::function<void(const std::string&)> handler) override {
    if (auto* w = find(label)) w->on_new_window = std::move(handler);
  }

  void emit(const std::string& label, const std::string& event, const Json& payload) override {
    // Published on the calling thread and whether or not a window has this label, so listeners on
    // the socket don't depend on a page being open.
    if (instance_) instance_->publish(label, event, payload);
    // The script is built now, while the payload reference is valid. The window is looked up when
    // the work runs, because it may have been destroyed or have navigated by then.
    dispatch([this, label, script = gtk::event_script(event, payload)] {
      auto* w = find(label);
      // Events carry private data: only the program's own page may receive them.
      if (w && gtk::is_own_page(uri_of(w->view))) evaluate(w->view, script);
    });
  }

  // The menu-bar item.
  Result<> create_tray(const TrayOptions& options) override {
    if (trays_.contains(options.id)) return fail("a menu-bar item {} already exists", options.id);
    // The right-hand side is evaluated first, so a failed create returns without leaving an empty
    // entry that tray_exists would find.
    trays_[options.id] = TRY(gtk::StatusNotifier::create(options));
    return {};
  }
  bool tray_exists(const std::string& id) override { return trays_.contains(id); }
  Result<> set_tray_title(const std::string& id, const std::string& title) override {
    const auto found = trays_.find(id);
    if (found == trays_.end()) return fail("no menu-bar item {}", id);
    found->second->set_label(title);
    return {};
  }
  Result<> set_tray_appearance(const std::string& id, const TrayAppearance& appearance) override {
    const auto found = trays_.find(id);
    if (found == trays_.end()) return fail("no menu-bar item {}", id);
    return found->second->set_appearance(appearance);
  }
  bool tray_title_shown() override {
    return std::ranges::any_of(trays_, [](const auto& item) { return item.second->host_shows_label(); });
  }
  Result<> remove_tray(const std::string& id) override {
    // Removing an id that isn't there also succeeds.
    trays_.erase(id);
    return {};
  }
  std::optional<double> primary_scale_factor() override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // An X display need not name a primary monitor; the first one stands in for it.
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    return gdk_monitor_get_scale_factor(monitor);
  }

  std::optional<Rect> tray_rect(const std::string& id) override {
    const auto found = trays_.find(id);
    if (found == trays_.end()) return std::nullopt;
    // The place of a real click beats the estimate below.
    if (auto clicked = found->second->last_activation()) return clicked;
    // Before the first click: panels keep their items at the top right.
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    const double scale = gdk_monitor_get_scale_factor(monitor);
    constexpr double kIcon = 24, kMargin = 8, kPopoverWidth = 320;
    // Estimates the icon so that a 320-wide popover centred under it ends 8 short of the right
    // edge. For a work area at x 0, y 32, width 1920: 1920 - 8 - 160 - 12 = 1740, the icon's
    // centre is 1752 and the popover spans 1592 to 1912. The icon sits just above the work area,
    // at y 32 - 24 = 8. With scale 2 the result is {3480, 16, 48, 48}.
    const double icon_x = area.x + area.width - kMargin - kPopoverWidth / 2 - kIcon / 2;
    return Rect{icon_x * scale, (area.y - kIcon) * scale, kIcon * scale, kIcon * scale};
  }

  void watch_presence(std::chrono::milliseconds idle_after, std::function<void(const PresenceSignal&)> handler) override {
    // The old watch ends before the new one is built; the assignment alone would keep both alive
    // for a moment.
    presence_.reset();
    presence_ = std::make_unique<gtk::PresenceWatch>(idle_after, std::move(handler));
  }
  void stop_presence() override { presence_.reset(); }

  Result<> notify(const Notification& notification) override {
    // Connected at the first use and then kept. If connecting fails the pointer stays null, so the
    // next notification tries again.
    if (!notifications_) notifications_ = TRY(gtk::DesktopNotifications::connect());
    notifications_->notify(notification);
    return {};
  }

  // A page's notification (a task reminder) goes where the program's own go; its click runs the
  // page's handler and brings the window forward. Always taken, so WebKit never tries a way of its own.
  gboolean show_page_notification(WebKitNotification* notification, Window& w) {
    // Holds references to both objects, so a click that comes after the window was destroyed still
    // finds valid memory.
    struct Page {
      gtk::Owned<WebKitNotification> notification;
      gtk::Owned<GtkWidget> window;
    };
    auto page = std::make_shared<Page>(gtk::own(WEBKIT_NOTIFICATION(g_object_ref(notification))),
                                       gtk::own(GTK_WIDGET(g_object_ref(w.window))));
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    Notification shown;
    // WebKit's number gets a prefix, so 7 becomes "page-7" and cannot equal a bare number used as
    // an id elsewhere.
    shown.id = fmt::format("page-{}", webkit_notification_get_id(notification));
    shown.title = title ? title : "";
    shown.body = body ? body : "";
    shown.action_label = "Open";
    // The action shares ownership of the page data, which therefore lives as long as the action is
    // kept.
    shown.on_action = [page] {
      webkit_notification_clicked(page->notification.get());
      gtk_window_present(GTK_WINDOW(page->window.get()));
    };
    if (auto sent = notify(shown); !sent) report("couldn't show a reminder", sent.error());
    return TRUE;
  }

  // Linux has no Dock: there is no activation policy to switch.
  void set_activation_policy(ActivationPolicy) override {}

  void dispatch(std::function<void()> work) override {
    // May be called from another thread, as GLib locks the main context. The work is queued even
    // when the caller is on the main thread, so it starts after the current callback has returned,
    // and pieces of work run in the order they were queued. The default priority puts it ahead of
    // redraws, unlike an ordinary idle callback. The last argument frees the work when the source
    // is removed.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](void* data) {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)), [](void* data) { delete static_cast<std::function<void()>*>(data); });
  }

  int run(std::function<EventReply(const RunEvent&)> on_run_event) override {
    // Stored before the socket is served or the loop starts, so an exit request finds its handler.
    on_run_event_ = std::move(on_run_event);
    if (instance_) {
      // The server gets dispatch as its third callback, its way onto the main thread, where the
      // other two touch the shell's state.
      instance_->serve({[this] {
                          if (second_instance_) second_instance_();
                        },
                        [this](Invocation invocation) { call_command(std::move(invocation)); },
                        [this](std::function<void()> work) { dispatch(std::move(work)); }});
    }
    // When quit has already run there was no loop for it to stop, and entering one now would wait
    // for a second request.
    if (!exiting_) gtk_main();
    // Ends the socket before the windows so no command arrives while they go.
    instance_.reset();
    presence_.reset();
    trays_.clear();
    while (!windows_.empty()) (void)destroy_window(windows_.begin()->first);
    // Set by quit: the code given to request_exit, or 0 when the last window's closing ended the
    // program.
    return exit_code_;
  }

  void request_exit(int code) override {
    // Runs through the loop, so it can be asked for from another thread or from inside a callback.
    // The first request wins and later ones are ignored. The run-event handler is told, but its
    // reply doesn't count here, unlike in check_last_window.
    dispatch([this, code] {
      if (exiting_) return;
      if (on_run_event_) (void)on_run_event_(RunEvent{RunEvent::Kind::exit_requested, code});
      quit(code);
    });
  }

 private:
  Window* find(const std::string& label) {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
  }
  Result<> missing(const std::string& label) const { return fail("no window labelled {}", label); }
  template <typename F>
  Result<> with_window(const std::string& label, F&& work) {
    // The lookup happens at the time of the call, and `work` runs at once if the window exists; an
    // unknown label becomes the error from missing.
    auto* w = find(label);
    if (!w) return missing(label);
    work(*w);
    return {};
  }

  void quit(int code) {
    exiting_ = true;
    exit_code_ = code;
    // gtk_main_quit needs a running loop. Without one, exiting_ alone keeps run from starting it.
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  void call_command(Invocation invocation) {
    // A command that arrives before the handler is set gets an error at once, so its caller isn't
    // left waiting.
    if (!command_handler_) {
      invocation.reply(fail("the program is not ready for commands"));
      return;
    }
    command_handler_(std::move(invocation));
  }

  // When the last window has gone, the program may end unless the run-event handler keeps it.
  void check_last_window() {
    // The windows are counted when the work runs, not now, so closing one window and opening
    // another in the same callback doesn't end the program. The exit request carries no code,
    // which tells the handler that nobody asked for an exit.
    dispatch([this] {
      if (exiting_ || !windows_.empty() || !on_run_event_) return;
      if (on_run_event_(RunEvent{RunEvent::Kind::exit_requested, std::nullopt}) == EventReply::proceed) quit(0);
    });
  }

  // The window factory's steps.
  static gtk::Owned<WebKitUserContentManager> make_content(const WindowOptions& options, Window& w);
  WebKitWebView* make_view(WebKitUserContentManager* content);
  static GtkWindow* make_toplevel(const WindowOptions& options, WebKitWebView* view);
  static void connect_signals(Window& w);

  void on_page_message(Window& w, JSCValue* message, WebKitScriptMessageReply* reply);
  void check_focus_left(const std::string& label);
  void open_folder_dialog(Window& w, const Json& args, std::shared_ptr<gtk::PendingReply> reply);
  void reply_on_main(std::shared_ptr<gtk::PendingReply> reply, std::string text);

  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, Window* w) {
    w->shell->on_page_message(*w, message, reply);
    return TRUE;
  }
  static gboolean on_delete(GtkWidget*, GdkEvent*, Window* w);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, Window* w);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, Window* w);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, Window* w);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, Window* w);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, Window* w);
  static void on_initialize_notifications(WebKitWebContext* context, GtkShell*);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, GtkShell* shell);
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, GtkShell* shell);

  std::vector<std::string> args_;
  AppFolders folders_;
  // Null when the socket could not be set up, and again once run has ended, so its users check it
  // first.
  std::unique_ptr<gtk::InstanceServer> instance_;
  std::thread::id main_thread_;
  bool automation_ = false;
  gtk::Owned<WebKitWebContext> context_;
  // Ordered by label, so begin() is the first label alphabetically and not the oldest window. The
  // pointers keep each Window at a fixed address while the map changes.
  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::map<std::string, std::unique_ptr<gtk::StatusNotifier>> trays_;
  std::unique_ptr<gtk::PresenceWatch> presence_;
  std::unique_ptr<gtk::DesktopNotifications> notifications_;
  std::function<void()> second_instance_;
  std::function<void(Invocation)> command_handler_;
  std::function<EventReply(const RunEvent&)> on_run_event_;
  bool exiting_ = false;
  int exit_code_ = 0;
};

// The page's scripts and its channel to the shell.
gtk::Owned<WebKitUserContentManager> GtkShell::make_content(const WindowOptions& options, Window& w) {
  auto content = gtk::own(webkit_user_content_manager_new());
  // The bridge is added before the caller's scripts, which may rely on it being there.
  add_script(content.get(), gtk::bridge_script());
  for (const auto& script : options.init_scripts) add_script(content.get(), script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), gtk::kMessageHandler.data(), nullptr);
  // The part after "::" is the handler name and must equal kMessageHandler; if they differ, page
  // messages don't reach on_message.
  g_signal_connect(content.get(), "script-message-with-reply-received::wrenfield", G_CALLBACK(on_message), &w);
  return content;
}

// Views related to an existing one share its web process.
WebKitWebView* GtkShell::make_view(WebKitUserContentManager* content) {
  auto settings = gtk::own(webkit_settings_new());
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  // Developer tools are available in automation runs and switched off otherwise.
  webkit_settings_set_enable_developer_extras(settings.get(), automation_);
  gtk::compat::keep_running_when_hidden(settings.get());
  WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view;
  // A related view takes its web context from the existing view, so the context is passed for the
  // first window alone.
  GObject* view = static_cast<GObject*>(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content, "settings",
                             settings.get(), "is-controlled-by-automation", automation_, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content,
                             "settings", settings.get(), "is-controlled-by-automation", automation_, nullptr));
  // The view comes back with a floating reference, which the container in make_toplevel takes
  // over. A caller that doesn't put it into a container has to claim it.
  return WEBKIT_WEB_VIEW(view);
}

// The top-level window around the view: size, frame, stacking and transparency.
GtkWindow* GtkShell::make_toplevel(const WindowOptions& options, WebKitWebView* view) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(options.width), static_cast<int>(options.height));
  if (options.min_width || options.min_height) {
    GdkGeometry geometry{};
    // A bound that isn't given becomes 0, which is no limit: a min_width of 400 alone leaves the
    // height free.
    geometry.min_width = static_cast<int>(options.min_width.value_or(0));
    geometry.min_height = static_cast<int>(options.min_height.value_or(0));
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(window, options.decorations);
  gtk_window_set_resizable(window, options.resizable);
  // GTK sizes a window that can't be resized by what its content requests and not by the default
  // size, so the view has to request it.
  if (!options.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(options.width), static_cast<int>(options.height));
  gtk_window_set_keep_above(window, options.always_on_top);
  // A window that can be neither minimized nor maximized is treated as a utility panel and kept
  // out of the taskbar and the pager.
  if (!options.minimizable && !options.maximizable) {
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
  }
  if (options.transparent) {
    // The visual has to be chosen before the window is realized. It is null where the screen has
    // no alpha channel, and the window then keeps its ordinary visual.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)))) {
      gtk_widget_set_visual(GTK_WIDGET(window), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    // The view paints a background of its own, so clearing the window alone would still show an
    // opaque page.
    webkit_web_view_set_background_color(view, &clear);
  }
  if (options.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Only the view is shown here; the window itself stays hidden until create_window or show_window
  // shows it.
  gtk_widget_show(GTK_WIDGET(view));
  return window;
}

// The handlers get the Window's address as their data, and destroy_window disconnects by that
// address from the widget, the view and the content manager. A signal connected on another object
// with the same data would need its own disconnect there.
void GtkShell::connect_signals(Window& w) {
  g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), &w);
  g_signal_connect(w.window, "focus-in-event", G_CALLBACK(on_focus_in), &w);
  g_signal_connect(w.window, "focus-out-event", G_CALLBACK(on_focus_out), &w);
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
  g_signal_connect(w.view, "create", G_CALLBACK(on_create), &w);
  g_signal_connect(w.view, "script-dialog", G_CALLBACK(on_script_dialog), &w);
  g_signal_connect(w.view, "show-notification", G_CALLBACK(+[](WebKitWebView*, WebKitNotification* notification, Window* w) -> gboolean {
                     return w->shell->show_page_notification(notification, *w);
                   }),
                   &w);
  // window.close() from the page asks the same as the window's close button.
  g_signal_connect(w.view, "close", G_CALLBACK(+[](WebKitWebView*, Window* w) { on_delete(nullptr, nullptr, w); }), &w);
}

Result<> GtkShell::create_window(const WindowOptions& options) {
  if (windows_.contains(options.label)) return fail("a window labelled {} already exists", options.label);
  auto w = std::make_unique<Window>();
  w->label = options.label;
  // Set before the signals are connected, because the handlers reach the shell through this
  // pointer.
  w->shell = this;
  w->content = make_content(options, *w);
  w->view = make_view(w->content.get());
  GtkWindow* window = make_toplevel(options, w->view);
  w->window = GTK_WIDGET(window);
  connect_signals(*w);

  // Loading starts after the signals are connected, so the first navigation already passes
  // on_decide_policy. The caller sets on_navigation after this method returns; until then the
  // navigation is allowed.
  webkit_web_view_load_uri(w->view, gtk::page_url(options.page).c_str());
  // `w` is empty after the move below, but the Window stays where it is, so this reference remains
  // good.
  Window& created = *w;
  windows_[options.label] = std::move(w);
  if (options.visible) {
    gtk_widget_show_all(created.window);
    gtk_window_present(window);
  }
  return {};
}

Result<> GtkShell::destroy_window(const std::string& label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return missing(label);
  // Taken out of the map before the destroyed event goes out: a handler that asks finds the window
  // gone, and a nested destroy of the same label gets an error and does not run twice. The local
  // pointer keeps the record alive until the end of this method.
  std::unique_ptr<Window> w = std::move(found->second);
  windows_.erase(found);
  // No callback may reach a window that is going away.
  g_signal_handlers_disconnect_by_data(w->window, w.get());
  g_signal_handlers_disconnect_by_data(w->view, w.get());
  g_signal_handlers_disconnect_by_data(w->content.get(), w.get());
  if (w->on_event) (void)w->on_event(WindowEvent::destroyed);
  // The view goes with the window that contains it. The content manager is released afterwards,
  // together with the record.
  gtk_widget_destroy(w->window);
  check_last_window();
  return {};
}

// A WebKit reply must be given on the main thread. There it is answered at once; elsewhere the
// closure, which shares ownership of the reply, is queued and keeps it alive until it runs.
void GtkShell::reply_on_main(std::shared_ptr<gtk::PendingReply> reply, std::string text) {
  auto answer = [reply = std::move(reply), text = std::move(text)] { reply->answer(text); };
  if (std::this_thread::get_id() == main_thread_) {
    answer();
  } else {
    dispatch(std::move(answer));
  }
}

void GtkShell::on_page_message(Window& w, JSCValue* message, WebKitScriptMessageReply* reply) {
  // The message signal does not say which frame or page sent it: the view must be showing one
  // of the program's own pages, or the call gets nothing.
  if (!gtk::is_own_page(uri_of(w.view)) || !jsc_value_is_string(message)) {
    webkit_script_message_reply_return_error_message(reply, "commands are only for Wrenfield's own pages");
    return;
  }
  char* text = jsc_value_to_string(message);
  const Json call = parse_outside_json(text);
  // JSC allocated the text for the caller; the parsed Json holds copies, so it can go.
  g_free(text);
  // A missing command reads as null, so it fails the same test as a number or an object in its
  // place.
  if (!call.is_object() || !call.value("command", Json()).is_string()) {
    webkit_script_message_reply_return_error_message(reply, "malformed bridge message");
    return;
  }
  const std::string command = call["command"].get<std::string>();
  // A call without args gets an empty object; a value that is present is passed on unchanged,
  // whatever its type.
  const Json args = call.contains("args") ? call["args"] : Json::object();
  // The command may answer long after this signal handler has returned, so the reply and the
  // page's script context are kept together in a shared object.
  auto pending = std::make_shared<gtk::PendingReply>(reply, jsc_value_get_context(message));
  // The shell answers this one itself, with a native dialog; it doesn't reach the command handler.
  if (command == "dialog_open") {
    open_folder_dialog(w, args, std::move(pending));
    return;
  }
  // Lets the first result through and ignores later ones, since a page's promise settles once. It
  // is shared because copies of the callback must agree on whether the answer was given, even
  // across threads.
  auto settled = std::make_shared<std::once_flag>();
  call_command(Invocation{w.label, command, args, [this, pending, settled](Result<Json> result) {
                            std::call_once(*settled, [&] { reply_on_main(pending, gtk::encode_reply(result)); });
                          }});
}

void GtkShell::open_folder_dialog(Window& w, const Json& args, std::shared_ptr<gtk::PendingReply> reply) {
  const bool directory = args.value("directory", false);
  const bool multiple = args.value("multiple", false);
  // A title that is missing or not a string, such as null or 5, falls back to "Choose".
  const std::string title = args.value("title", Json()).is_string() ? args["title"].get<std::string>() : "Choose";
  // The dialog, its reply and what the answer needs, released together once it answers.
  struct Pending {
    gtk::Owned<GtkFileChooserNative> chooser;
    std::shared_ptr<gtk::PendingReply> reply;
    bool multiple;
  };
  auto* pending = new Pending{gtk::own(gtk_file_chooser_native_new(
                                  title.c_str(), GTK_WINDOW(w.window),
                                  directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                                  nullptr, nullptr)),
                              std::move(reply), multiple};
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(pending->chooser.get()), multiple);
  g_signal_connect(pending->chooser.get(), "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, Pending* raw) {
                     // Takes ownership, so the chooser and the reply are released when the handler
                     // returns, after the answer has been sent.
                     const std::unique_ptr<Pending> pending(raw);
                     // Cancelling leaves this null, so the page's promise resolves with null and
                     // does not reject. Choosing /a and /b with `multiple` gives ["/a", "/b"];
                     // without it, choosing /a gives the plain string "/a".
                     Json answer = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       Json paths = Json::array();
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* item = files; item; item = item->next) paths.push_back(static_cast<char*>(item->data));
                       // Both the list and the strings in it belong to the caller; they were
                       // copied into `paths` above.
                       g_slist_free_full(files, g_free);
                       if (pending->multiple) {
                         answer = std::move(paths);
                       } else if (!paths.empty()) {
                         answer = paths[0];
                       }
                     }
                     pending->reply->answer(gtk::encode_reply(answer));
                   }),
                   pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->chooser.get()));
}

gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, Window* w) {
  const EventReply reply = w->on_event ? w->on_event(WindowEvent::close_requested) : EventReply::proceed;
  if (reply == EventReply::proceed && w->shell->window_exists(w->label)) (void)w->shell->destroy_window(w->label);
  // Tells GTK that the request is dealt with. FALSE would let GTK destroy the window itself, even
  // after the handler chose to keep it.
  return TRUE;
}

gboolean GtkShell::on_focus_in(GtkWidget*, GdkEvent*, Window* w) {
  if (w->on_event) (void)w->on_event(WindowEvent::focus_gained);
  // FALSE lets GTK go on with its own focus handling; on_focus_out does the same.
  return FALSE;
}

gboolean GtkShell::on_focus_out(GtkWidget*, GdkEvent*, Window* w) {
  // Passes the label and not the address, because the check runs later, when the window may be
  // gone.
  w->shell->check_focus_left(w->label);
  return FALSE;
}

// A drop-down or menu of the window's own page grabs the focus while it is open: the window has
// lost the focus only once it is on neither the window nor one of its popups. Checked when the
// main loop is idle, after the popup that took the focus has shown, and again when a popup goes.
void GtkShell::check_focus_left(const std::string& label) {
  dispatch([this, label] {
    auto* w = find(label);
    // Three cases end quietly: the window was destroyed, it has been hidden, or the focus is still
    // on it or came back.
    if (!w || !gtk_widget_get_visible(w->window) || gtk::focus_is_within(GTK_WINDOW(w->window))) return;
    if (GtkWindow* popup = gtk::open_popup_of(GTK_WINDOW(w->window))) {
      // Belongs to the hide handler first and then to the timer, which frees it after the new
      // check.
      auto* pending = new std::pair<GtkShell*, std::string>(this, label);
      g_signal_connect_data(popup, "hide", G_CALLBACK(+[](GtkWidget* shown, std::pair<GtkShell*, std::string>* pending) {
                              // Disconnected at the first hide. A second hide would start another
                              // timer on the same pointer, which would then be freed twice.
                              g_signal_handlers_disconnect_by_data(shown, pending);
                              // The focus returns to the window a moment after the popup's grab ends.
                              g_timeout_add_full(G_PRIORITY_DEFAULT, kFocusSettleMs, +[](void* data) {
                                auto* again = static_cast<std::pair<GtkShell*, std::string>*>(data);
                                // Starts the whole check again, so another popup opened in the
                                // meantime is waited for in the same way.
                                again->first->check_focus_left(again->second);
                                return G_SOURCE_REMOVE;
                              }, pending, [](void* data) { delete static_cast<std::pair<GtkShell*, std::string>*>(data); });
                            }),
                            pending, nullptr, GConnectFlags(0));
      return;
    }
    if (w->on_event) (void)w->on_event(WindowEvent::focus_lost);
  });
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, Window* w) {
  // Decisions about responses are left to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The handler hears the address and can open it elsewhere; the request itself is refused
    // whether or not a handler is set.
    if (w->on_new_window) w->on_new_window(url);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (w->on_navigation && w->on_navigation(url) == NavigationReply::deny) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Nobody objected, so WebKit applies its default and the navigation goes ahead.
  return FALSE;
}

GtkWidget* GtkShell::on_create(WebKitWebView*, WebKitNavigationAction* action, Window* w) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (w->on_new_window) w->on_new_window(uri ? uri : "");
  return nullptr;  // never a new webview window
}

gboolean GtkShell::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, Window* w) {
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  // Prompts and before-unload questions are left to WebKit's own dialogs.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // The page's text is passed as an argument to "%s", so a percent sign in it is shown as it
  // stands and not read as a format.
  GtkWidget* message = gtk_message_dialog_new(GTK_WINDOW(w->window), GTK_DIALOG_MODAL,
                                              confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                              confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                              webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(message), "Wrenfield");
  // The reference keeps the script dialog open after this handler returns. The page's script stays
  // paused until the response handler closes it.
  webkit_script_dialog_ref(dialog);
  g_signal_connect(message, "response", G_CALLBACK(+[](GtkDialog* shown, int response, WebKitScriptDialog* pending) {
                     if (webkit_script_dialog_get_dialog_type(pending) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
                       // Cancel, Escape and closing the dialog all count as a refusal. The answer
                       // has to be set before the close below, which lets the page's script
                       // continue.
                       webkit_script_dialog_confirm_set_confirmed(pending, response == GTK_RESPONSE_OK);
                     }
                     webkit_script_dialog_close(pending);
                     webkit_script_dialog_unref(pending);
                     gtk_widget_destroy(GTK_WIDGET(shown));
                   }),
                   dialog);
  gtk_widget_show(message);
  return TRUE;
}

// The program's own pages may show desktop notifications (task reminders), as a native program
// may: WebKit hands them to the system's notification service. Other origins keep WebKit's
// default, a refusal.
void GtkShell::on_initialize_notifications(WebKitWebContext* context, GtkShell*) {
  WebKitSecurityOrigin* own = webkit_security_origin_new_for_uri(gtk::page_url("").c_str());
  GList* allowed = g_list_append(nullptr, own);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(own);
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, GtkShell* shell) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "wrenfield");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // When the driver asks for a view, on_automation_view hands it an existing one and opens no
  // window for it.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), shell);
}

WebKitWebView* GtkShell::on_automation_view(WebKitAutomationSession*, GtkShell* shell) {
  // The session drives the program's own windows: the main window first.
  auto* w = shell->find("main");
  if (!w && !shell->windows_.empty()) w = shell->windows_.begin()->second.get();
  // Null when no window exists at all.
  return w ? w->view : nullptr;
}

}  // namespace

// Settles the single instance before touching the display, so a second launch only forwards itself
// and exits. Failures without which there is nothing to show (no folders, no display, a running
// copy that doesn't answer) end the process here with status 1, so a caller that gets a result has
// a usable shell.
std::unique_ptr<Shell> make_gtk_shell(int argc, char** argv) {
  // Copied before gtk_init_check, which removes the options it recognizes from argv.
  std::vector<std::string> args(argv, argv + argc);
  auto folders = app_folders();
  if (!folders) {
    std::fputs(fmt::format("error building wrenfield: {}\n", folders.error()).c_str(), stderr);
    std::exit(1);
  }
  if (auto created = create_private_dir(folders->data); !created) report("couldn't create the data folder", created.error());

  const auto socket_path = folders->socket;
  auto instance = gtk::InstanceServer::claim(socket_path);
  // The claim has three outcomes: an error, after which the program runs without a socket; a null
  // server, meaning another copy holds the socket; and a server that this copy keeps.
  if (instance && !*instance) {
    // The running copy has been told, so this launch has done its job and ends with status 0.
    if (gtk::forward_launch(socket_path)) std::exit(0);
    report("couldn't reach the running copy of Wrenfield", socket_path.string());
    std::exit(1);
  }
  if (!instance) report("couldn't set up the single-instance socket", instance.error());

  // Windows place themselves (the popover under the menu-bar item): only X11 allows that.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("error building wrenfield: cannot open the display\n", stderr);
    std::exit(1);
  }
  gtk::survive_x_errors();
  // After a failed claim the shell gets a null server, which emit and run check for.
  return std::make_unique<GtkShell>(std::move(args), std::move(*folders),
                                    instance ? std::move(*instance) : std::unique_ptr<gtk::InstanceServer>());
}

}  // namespace wrenfield::shell
