/*
 * Applies changes to the desktop program's settings and answers with the settings then in force.
 * The setters for saved values write the settings file first and stop there if that fails, so the
 * shared state keeps its old value. After that they update the state, prompt whatever acts on it,
 * and build a fresh record. The login item differs: the system holds it, so it is asked for each
 * time.
 */
#include "windows/desktop_settings.h"

#include <tuple>

#include "away/away.h"
#include "config.h"
#include "core/report.h"
#include "windows/main_window.h"
#include "windows/popover.h"
#include "windows/tray.h"

namespace wrenfield {

Json DesktopSettings::to_json() const {
  Json json = Json::object();
  json["menuBar"] = menu_bar;
  json["openAtLogin"] = open_at_login;
  json["serverUrl"] = server_url;
  json["version"] = version;
  json["trayClockInIcon"] = tray_clock_in_icon;
  json["idleThresholdMin"] = idle_threshold_min;
  json["reminders"] = reminders_json(reminders);
  return json;
}

DesktopSettings desktop_settings(App& app) {
  AppState& state = app.app_state();
  DesktopSettings settings;
  settings.server_url = state.session.update([](const SessionSlot& slot) { return slot.server_url; });
  settings.menu_bar = state.menu_bar.load();
  settings.open_at_login = autostart_enabled(app);
  settings.version = WRENFIELD_VERSION;
  // An unset choice follows the host: when the host draws no title, this gives true and the clock
  // goes into the icon.
  settings.tray_clock_in_icon = state.tray_clock_in_icon.get().value_or(!app.shell.tray_title_shown());
  // Both values are copied under one lock, so they belong to the same moment.
  std::tie(settings.idle_threshold_min, settings.reminders) =
      state.away.update([](const AwaySlot& slot) { return std::pair(slot.idle_threshold_min, slot.reminders); });
  return settings;
}

bool autostart_enabled(App& app) { return app.shell.login_item_enabled().value_or(false); }

void set_autostart(App& app, bool enabled) {
  if (auto changed = app.shell.set_login_item(enabled); !changed) report("couldn't change the login item", changed.error());
  // The popover shows the login item too, though the system holds it rather than the state.
  app.app_state().changes.bump();
  app.shell.emit(main_window::kLabel, kDesktopSettingsEvent, desktop_settings(app).to_json());
}

Result<DesktopSettings> set_idle_threshold(App& app, std::uint32_t minutes) {
  // Checked before anything is written, so a refused value leaves the file and the state alone.
  // The limit itself is accepted, and so is 0, which turns the question off.
  if (minutes > kMaxIdleThresholdMin) {
    return fail(ErrorKind::invalid_input, "The idle time can be at most {} minutes.", kMaxIdleThresholdMin);
  }
  AppState& state = app.app_state();
  TRY(rewrite_settings(state.settings_dir, [&](SavedConfig& config) { config.idle_threshold_min = minutes; }));
  state.away.update([&](AwaySlot& slot) {
    slot.idle_threshold_min = minutes;
    // Switching off also drops a question still open, under the same lock, so no reader finds a
    // zero threshold beside an old question.
    if (minutes == 0) slot.question.reset();
  });
  // Comes after the slot is updated: the watch is handed just the app, so the new threshold has to
  // be in the state already.
  away::watch(app);
  state.changes.bump();
  return desktop_settings(app);
}

Result<DesktopSettings> set_reminders(App& app, const ReminderSettings& reminders) {
  AppState& state = app.app_state();
  TRY(rewrite_settings(state.settings_dir, [&](SavedConfig& config) { config.reminders = reminders; }));
  state.away.update([&](AwaySlot& slot) { slot.reminders = reminders; });
  away::watch(app);
  return desktop_settings(app);
}

Result<DesktopSettings> set_menu_bar(App& app, bool enabled) {
  AppState& state = app.app_state();
  TRY(rewrite_settings(state.settings_dir, [&](SavedConfig& config) { config.menu_bar = enabled; }));
  state.menu_bar.store(enabled);
  // Woken even when the item then fails to install: the flag is on and the stream must follow.
  state.bump_session_changes();
  if (enabled) {
    TRY(tray::install(app));
  } else {
    if (app.shell.window_exists(popover::kLabel)) (void)app.shell.destroy_window(popover::kLabel);
    (void)app.shell.remove_tray(tray::kId);
  }
  return desktop_settings(app);
}

Result<DesktopSettings> set_tray_clock_in_icon(App& app, bool enabled) {
  AppState& state = app.app_state();
  TRY(rewrite_settings(state.settings_dir, [&](SavedConfig& config) { config.tray_clock_in_icon = enabled; }));
  // From here the slot holds a value, even when it is false, so the host no longer decides.
  state.tray_clock_in_icon.set(enabled);
  tray::render_title(app);
  return desktop_settings(app);
}

}  // namespace wrenfield
