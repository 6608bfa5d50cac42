/*
 * Turns the shared timer, project and session state into one JSON record and shows it in a small
 * window placed under the menu-bar item. `toggle` and `show` create the window on demand through
 * `ensure`, position it and push the record, and `follow_state` pushes it again after changes. The
 * page receives the whole record each time, so a push needs no knowledge of earlier ones.
 * `snapshot` nests several locks, and their order has to stay as it is.
 */
#include "windows/popover.h"

#include "windows/desktop_settings.h"
#include "windows/main_window.h"
#include "windows/tray.h"

namespace wrenfield::popover {
namespace {

Json entry_or_null(const std::optional<TimeEntry>& entry) { return entry ? entry->to_json() : Json(nullptr); }

Json project_json(const SelectableProject& project) {
  Json json = Json::object();
  json["id"] = project.id;
  json["name"] = project.name;
  json["client"] = project.client;
  json["clientName"] = string_or_null(project.client_name);
  json["archived"] = project.archived;
  return json;
}

// The client's name serves as both `client` and `clientName`. An empty name gives "" for the first
// and null for the second.
Json mirrored_project_json(const MirrorProject& project) {
  return project_json({project.id, project.name, project.client_name,
                       project.client_name.empty() ? std::nullopt : std::optional(project.client_name), false});
}

// The question about the time away, while its entry is the one running.
Json away_json(const std::optional<away::Question>& question, const Json& running) {
  // The null test comes before the lookup because a null entry has no "id". A question about entry
  // "a" is left out as soon as "b" is running.
  if (!question || running.is_null() || running["id"] != question->entry_id) return nullptr;
  Json json = Json::object();
  json["entryId"] = question->entry_id;
  json["since"] = format_rfc3339(question->since);
  json["until"] = format_rfc3339(question->until);
  return json;
}

void place_and_show(App& app, const shell::Rect& icon) {
  // A scale that can't be read, or is zero or negative, becomes 1, so the divisions below are
  // always defined.
  const auto read = app.shell.primary_scale_factor();
  const double scale = read && *read > 0 ? *read : 1.0;
  const shell::Rect logical{icon.x / scale, icon.y / scale, icon.width / scale, icon.height / scale};
  // At scale 2, an icon at x 2000, y 0, 48 wide and 48 high is at x 1000, 24 by 24, in logical
  // units. The window then goes to x 1000 + 12 - 160 = 852 and y 24 + 4 = 28.
  const double x = logical.x + logical.width * 0.5 - kWidth / 2;
  const double y = logical.y + logical.height + 4;
  (void)app.shell.set_window_position(kLabel, x, y);
  (void)app.shell.show_window(kLabel);
  (void)app.shell.focus_window(kLabel);
  push_state(app);
}

}  // namespace

Json snapshot(App& app) {
  AppState& state = app.app_state();
  // Read once, so the branch taken below and the "source" field agree even if the source changes
  // meanwhile.
  const Source source = state.source();
  // Asked before the locks: the answer comes from the system, not from the shared state.
  const bool autostart = autostart_enabled(app);
  // Its lock is taken alone, before the others.
  const auto question = state.away.update([](const AwaySlot& slot) { return slot.question; });
  const auto settings_notice = state.settings_notice.get();

  // Held until the record is complete, because the user and the server address are read through
  // it. The mirror lock, or the timer, projects and loaded locks in that order, are taken inside
  // it; code that nests them differently risks a deadlock.
  auto session = state.session.lock();
  const std::string app_url = state.app_url.get();

  Json entry = nullptr, held = nullptr, projects = Json::array();
  Json email = nullptr, last_error = nullptr;
  // These values stand for the local source, which has no sign-in, connection or loading to
  // report.
  bool signed_in = true, projects_loaded = true, connected = true, loading = false;

  if (source == Source::local) {
    auto mirror = state.mirror.lock();
    // Without a mirror the entries stay null and the project list stays empty.
    if (*mirror) {
      if ((*mirror)->entry) entry = (*mirror)->entry->to_entry().to_json();
      if ((*mirror)->held) held = (*mirror)->held->to_entry().to_json();
      for (const auto& project : (*mirror)->projects) projects.push_back(mirrored_project_json(project));
    }
  } else {
    // Every source but the local one comes here, and only `Source::server` counts as signed in.
    signed_in = source == Source::server;
    if (session->user) email = session->user->email;
    auto timer = state.timer.lock();
    auto list = state.projects.lock();
    auto loaded = state.projects_loaded.lock();
    entry = entry_or_null(timer->entry);
    held = entry_or_null(timer->held);
    for (const auto& project : *list) projects.push_back(project_json(project));
    projects_loaded = *loaded;
    connected = timer->connected;
    loading = timer->loading;
    last_error = string_or_null(timer->last_error);
  }

  Json payload = Json::object();
  payload["signedIn"] = signed_in;
  payload["email"] = email;
  payload["source"] = to_string(source);
  payload["entry"] = std::move(entry);
  payload["held"] = std::move(held);
  payload["projects"] = std::move(projects);
  payload["projectsLoaded"] = projects_loaded;
  payload["connected"] = connected;
  payload["loading"] = loading;
  // A failed server operation is more pressing than a note about the settings file.
  if (last_error.is_null() && settings_notice) last_error = *settings_notice;
  payload["lastError"] = std::move(last_error);
  payload["appUrl"] = app_url;
  payload["serverUrl"] = session->server_url;
  payload["autostartEnabled"] = autostart;
  // Reads the entry back from the payload, since the local `entry` has been moved from.
  payload["away"] = away_json(question, payload["entry"]);
  return payload;
}

Result<> ensure(App& app) {
  if (app.shell.window_exists(kLabel)) return {};
  shell::WindowOptions options;
  options.label = kLabel;
  options.page = "popover.html";
  options.title = "Wrenfield";
  options.width = kWidth;
  options.height = kHeight;
  options.decorations = false;
  options.transparent = true;
  options.resizable = false;
  options.minimizable = false;
  options.maximizable = false;
  options.always_on_top = true;
  // Stays hidden until `place_and_show` knows where the icon is.
  options.visible = false;
  // The page takes its words for the computer from the platform; its state comes from "state".
  options.init_scripts = {main_window::configuration_script({{"platform", app.shell.platform()}})};
  // A failure returns here, so the event handler is attached only to a window that exists.
  TRY(app.shell.create_window(options));
  app.shell.on_window_event(kLabel, [&app](shell::WindowEvent event) {
    // Losing focus only hides the window, so the next opening reuses it.
    if (event == shell::WindowEvent::focus_lost) (void)app.shell.hide_window(kLabel);
    return shell::EventReply::proceed;
  });
  return {};
}

void toggle(App& app, const shell::Rect& icon) {
  (void)ensure(app);
  // Catches a failed creation, whose error is dropped above.
  if (!app.shell.window_exists(kLabel)) return;
  // A visibility that can't be read counts as hidden, so the click opens the popover.
  if (app.shell.window_visible(kLabel).value_or(false)) {
    (void)app.shell.hide_window(kLabel);
    return;
  }
  place_and_show(app, icon);
}

void show(App& app) {
  const auto icon = app.shell.tray_rect(tray::kId);
  // Asked first, so that no window is created when there is no place to put it.
  if (!icon) return;
  (void)ensure(app);
  if (!app.shell.window_exists(kLabel)) return;
  // A popover already on screen keeps its position and only gets the focus and fresh state.
  if (app.shell.window_visible(kLabel).value_or(false)) {
    (void)app.shell.focus_window(kLabel);
    push_state(app);
    return;
  }
  place_and_show(app, *icon);
}

void push_state(App& app) { app.shell.emit(kLabel, "state", snapshot(app)); }

void follow_state(App& app) {
  app.app_state().changes.follow(
      ChangeSignal::Kind::shown, [&app](std::function<void()> work) { app.shell.dispatch(std::move(work)); },
      [&app] { push_state(app); });
}

}  // namespace wrenfield::popover
