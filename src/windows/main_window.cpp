/*
 * Creates, shows, hides and replaces the main window, and decides where addresses opened by its
 * page go. The window may be missing at any time, so showing it creates it on demand and hiding it
 * checks first. The page gets its configuration from a script fixed at creation, so a changed
 * server address takes a new window. A close request is held back: the window is hidden while the
 * menu bar is on, otherwise a quit is requested.
 */
#include "windows/main_window.h"

#include "core/report.h"
#include "core/url.h"
#include "server_sync/window_session.h"
#include "windows/popover.h"
#include "windows/quit.h"

namespace wrenfield::main_window {
namespace {

// Invalid UTF-8 is replaced; the library's default handler would throw on it.
std::string compact(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

shell::NavigationReply on_navigation(App& app, const std::string& url) {
  if (!is_external(url)) return shell::NavigationReply::allow;
  open_externally(app, url);
  return shell::NavigationReply::deny;
}

// Without the menu bar the window is the program's only face, so closing it quits; the close is
// still held back until the page has flushed its store.
shell::EventReply on_window_event(App& app, shell::WindowEvent event) {
  if (event != shell::WindowEvent::close_requested) return shell::EventReply::proceed;
  if (app.app_state().menu_bar.load()) {
    hide(app);
  } else {
    quit::request(app);
  }
  return shell::EventReply::prevent;
}

// A leading double slash is refused because a browser reads what follows as a host: "/tasks"
// passes, "//tasks", "tasks" and a missing path do not.
bool is_route(const std::optional<std::string>& path) {
  return path && path->starts_with('/') && !path->starts_with("//");
}

}  // namespace

// The JSON text serves directly as a JavaScript object literal. Freezing stops page scripts from
// changing its members.
std::string configuration_script(const Json& members) {
  return "window.__WRENFIELD_DESKTOP__ = Object.freeze(" + compact(members) + ");";
}

Result<> create(App& app, bool visible) {
  AppState& state = app.app_state();
  const std::string server_url = state.session.update([](const SessionSlot& slot) { return slot.server_url; });
  const std::string app_url = state.app_url.get();

  shell::WindowOptions options;
  options.label = kLabel;
  options.page = "index.html";
  options.title = "Wrenfield";
  options.width = 1280;
  options.height = 820;
  options.min_width = 960;
  options.min_height = 640;
  options.center = true;
  options.visible = visible;
  options.init_scripts = {configuration_script(
      {{"appUrl", app_url}, {"platform", app.shell.platform()}, {"serverUrl", server_url}, {"version", WRENFIELD_VERSION}})};
  // Leaves before the handlers below are attached, so they are registered just for a window that
  // exists.
  if (auto created = app.shell.create_window(options); !created) return created;

  app.shell.on_navigation(kLabel, [&app](const std::string& url) { return on_navigation(app, url); });
  // A new webview window is never opened; external addresses go to the system instead.
  app.shell.on_new_window(kLabel, [&app](const std::string& url) {
    if (is_external(url)) open_externally(app, url);
  });
  app.shell.on_window_event(kLabel, [&app](shell::WindowEvent event) { return on_window_event(app, event); });
  return {};
}

void show(App& app) {
  app.shell.set_activation_policy(shell::ActivationPolicy::regular);
  if (!app.shell.window_exists(kLabel)) {
    if (auto created = create(app, true); !created) {
      report("couldn't open the main window", created.error());
      return;
    }
  }
  (void)app.shell.unminimize_window(kLabel);
  (void)app.shell.show_window(kLabel);
  (void)app.shell.focus_window(kLabel);
}

// The policy changes even when there is no window, undoing the regular one that showing sets.
void hide(App& app) {
  if (app.shell.window_exists(kLabel)) (void)app.shell.hide_window(kLabel);
  app.shell.set_activation_policy(shell::ActivationPolicy::accessory);
}

// A hidden window is still worth creating, since its page reports the local timer that the menu
// bar shows.
void ensure_hidden(App& app) {
  if (!app.shell.window_exists(kLabel)) {
    if (auto created = create(app, false); !created) report("couldn't create the main window", created.error());
  }
  hide(app);
}

// The new window reads the server address from the session slot, so the slot must hold the new
// address before this is called.
void reload_for_server_change(App& app) {
  if (!app.shell.window_exists(kLabel)) return;
  // Read before the window is destroyed, as it cannot be asked afterwards; a failed answer counts
  // as hidden.
  const bool visible = app.shell.window_visible(kLabel).value_or(false);
  (void)app.shell.destroy_window(kLabel);
  // The old page's timer is gone with it; the menu bar waits for the new page's report.
  AppState& state = app.app_state();
  // Without a token the source now becomes "none", so the old page's clock does not linger in the
  // menu bar.
  state.mirror.set(std::nullopt);
  state.changes.bump();
  if (visible) {
    show(app);
  } else {
    ensure_hidden(app);
  }
}

// Without a session the page is sent a JSON null, so a sign-out reaches it as well. The callbacks
// hold `app` by reference, so it must outlive them.
void follow_session(App& app) {
  app.app_state().changes.follow(
      ChangeSignal::Kind::session, [&app](std::function<void()> work) { app.shell.dispatch(std::move(work)); },
      [&app] { app.shell.emit(kLabel, window_session::kEvent, window_session::session(app).value_or(Json(nullptr))); });
}

// An address that does not parse counts as internal, so the handlers above do not pass it to the
// system.
bool is_external(const std::string& url) {
  const auto parsed = parse_url(url);
  if (!parsed) return false;
  return parsed->scheme == "http" || parsed->scheme == "https" || parsed->scheme == "mailto" || parsed->scheme == "tel";
}

void open_externally(App& app, const std::string& url) {
  if (auto opened = app.shell.open_url(url); !opened) report("couldn't open " + url, opened.error());
}

void open_app(App& app, const std::optional<std::string>& path) {
  if (app.shell.window_exists(popover::kLabel)) (void)app.shell.hide_window(popover::kLabel);
  show(app);
  // The window is checked again because showing it may have failed to create one.
  if (!is_route(path) || !app.shell.window_exists(kLabel)) return;
  // Dumping the path as JSON gives a quoted and escaped string literal, so a quote inside it
  // cannot end the string. pushState fires no popstate event itself, so one is dispatched for the
  // page to notice the new address.
  const std::string script = "window.history.pushState({}, '', " + compact(Json(*path)) +
                             "); window.dispatchEvent(new PopStateEvent('popstate'));";
  if (auto evaluated = app.shell.eval(kLabel, script); !evaluated) report("couldn't navigate the window", evaluated.error());
}

}  // namespace wrenfield::main_window
