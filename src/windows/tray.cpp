/*
 * Creates the menu-bar item and keeps its title, tooltip and icon in step with the running or held
 * session. `set_title` does the drawing: `install` calls it directly, while `render_title` and
 * `follow_state` send it to the main thread. Three cached strings in the shared state spare the
 * shell calls whose values have not changed.
 */
#include "windows/tray.h"

#include "windows/format.h"
#include "windows/main_window.h"
#include "windows/popover.h"
#include "windows/quit.h"
#include "windows/tray_icon.h"

namespace wrenfield::tray {
namespace {

// Stores `value` in the cache; true when it differs from what the cache held.
bool changed(Guarded<std::optional<std::string>>& cache, const std::string& value) {
  // Comparing and storing happen in one update. An empty cache differs from every string, ""
  // included, so the first call after a reset returns true.
  return cache.update([&](std::optional<std::string>& cached) {
    if (cached == value) return false;
    cached = value;
    return true;
  });
}

bool clock_in_icon(App& app) {
  // A stored choice wins; without one, the icon carries the clock where the shell shows no title.
  const auto chosen = app.app_state().tray_clock_in_icon.get();
  return chosen.value_or(!app.shell.tray_title_shown());
}

std::string_view icon_key(tray::IconState state) {
  switch (state) {
    case IconState::idle: return "idle";
    case IconState::running: return "running";
    case IconState::held: return "held";
  }
  return "idle";
}

void set_title(App& app) {
  if (!app.shell.tray_exists(kId)) return;
  AppState& state = app.app_state();
  const auto running = state.running_entry();
  const auto held = state.held_entry();
  // One instant serves both the title and the look, so they can't show different seconds.
  const Instant at = now();
  const std::string title = tray_title(running, held, at);
  // A refused title stays cached, so it is tried again only when the text next changes.
  if (changed(state.tray_title, title)) (void)app.shell.set_tray_title(kId, title);

  // Many hosts draw no title: the tooltip and the icon carry the session too.
  const TrayLook look = tray_look(running, held, at, clock_in_icon(app));
  // Both caches are updated before the test. Inside the `||`, a changed tooltip would skip the
  // icon's update and cause a needless redraw on the next pass.
  const bool tooltip_changed = changed(state.tray_tooltip, look.tooltip);
  // The key joins state and text, so "running 5" and "held 5" count as different icons.
  const bool icon_changed = changed(state.tray_icon, fmt::format("{} {}", icon_key(look.icon), look.icon_text));
  if (tooltip_changed || icon_changed) {
    (void)app.shell.set_tray_appearance(kId, shell::TrayAppearance{look.tooltip, icon_png(look.icon), look.icon_text});
  }
}

void on_menu(App& app, const std::string& id) {
  if (id == "open") main_window::show(app);
  if (id == "quit") quit::request(app);
}

void on_click(App& app, const shell::TrayClick& click) {
  // Acting only on the release makes a press and release toggle the popover once.
  if (click.button != shell::TrayClick::Button::left || click.state != shell::TrayClick::State::up) return;
  popover::toggle(app, click.icon);
}

}  // namespace

Result<> install(App& app) {
  if (app.shell.tray_exists(kId)) return {};
  shell::TrayOptions options;
  options.id = kId;
  options.icon_png = icon_png(IconState::idle);
  options.icon_is_template = true;
  options.tooltip = "Wrenfield";
  options.menu = {{"open", "Open Wrenfield"}, {"", ""}, {"quit", "Quit Wrenfield"}};
  options.menu_on_left_click = false;
  options.on_menu = [&app](const std::string& id) { on_menu(app, id); };
  options.on_click = [&app](const shell::TrayClick& click) { on_click(app, click); };
  TRY(app.shell.create_tray(options));
  // Emptied before `set_title`, or a new item would stay blank where its text equals what the
  // previous one showed.
  app.app_state().tray_title.set(std::nullopt);
  app.app_state().tray_tooltip.set(std::nullopt);
  app.app_state().tray_icon.set(std::nullopt);
  set_title(app);
  return {};
}

void render_title(App& app) {
  app.shell.dispatch([&app] { set_title(app); });
}

bool title_moves(App& app) {
  AppState& state = app.app_state();
  if (state.running_entry()) return true;
  const auto held = state.held_entry();
  // A hold moves the title only when it is a break with an end time; other holds show a still
  // text.
  return held && held->hold == "break" && held->break_until;
}

void follow_state(App& app) {
  app.app_state().changes.follow(
      ChangeSignal::Kind::shown, [&app](std::function<void()> work) { app.shell.dispatch(std::move(work)); },
      [&app] { set_title(app); });
}

}  // namespace wrenfield::tray
