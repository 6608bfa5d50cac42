#pragma once
// The desktop program's own settings: the menu-bar item, opening at login, and the record the
// window's settings page shows them from.

#include <cstdint>
#include <string>

#include "app_handle.h"
#include "config.h"
#include "core/json.h"

namespace wrenfield {

inline constexpr const char* kDesktopSettingsEvent = "desktop-settings";

struct DesktopSettings {
  bool menu_bar = true;
  bool open_at_login = false;
  std::string server_url;
  std::string version;
  bool tray_clock_in_icon = false;  // in force: the setting, else whether the host hides the title
  std::uint32_t idle_threshold_min = kDefaultIdleThresholdMin;
  ReminderSettings reminders;

  // Keys in order: menuBar, openAtLogin, serverUrl, version, trayClockInIcon, idleThresholdMin, reminders.
  Json to_json() const;
};

// Main thread. Built from the shared state, the system's login item and the menu-bar host as they are now.
DesktopSettings desktop_settings(App& app);

// Any thread. Whether the login item is installed; false when the system cannot tell.
bool autostart_enabled(App& app);

// Any thread. Installs or removes the login item (a failure goes to standard error), then shows
// the real state to the popover (through the state's change signal) and, as "desktop-settings",
// to the main window.
void set_autostart(App& app, bool enabled);

// Main thread. Save the time without input after which a running session asks about the time away
// (0 is off, at most 240 minutes), or the reminders; the presence watch follows at once. Fail with
// the text of a refused value or a settings-file failure.
Result<DesktopSettings> set_idle_threshold(App& app, std::uint32_t minutes);
Result<DesktopSettings> set_reminders(App& app, const ReminderSettings& reminders);

// Main thread. Saves the menu-bar setting, then installs the item or removes it with the popover.
// Fails with the text of a settings-file or item-creation failure.
Result<DesktopSettings> set_menu_bar(App& app, bool enabled);

// Main thread. Saves whether the menu-bar icon carries the running clock and redraws the item.
// Fails with the text of a settings-file failure.
Result<DesktopSettings> set_tray_clock_in_icon(App& app, bool enabled);

}  // namespace wrenfield
