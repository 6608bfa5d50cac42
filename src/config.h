#pragma once
// The desktop configuration: settings.json in the settings folder (`AppFolders::settings`), the
// two environment overrides, the built-in defaults, and the check every typed server address
// passes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "away/settings.h"
#include "claude_code/settings.h"
#include "core/app_folders.h"
#include "core/error.h"
#include "core/json.h"

namespace wrenfield {

inline constexpr std::string_view kDefaultServerUrl = "https://api.wrenfield.app";
inline constexpr std::string_view kDefaultAppUrl = "https://app.wrenfield.app";

// What settings.json holds; an absent member means the default applies.
struct SavedConfig {
  std::optional<std::string> server_url;
  std::optional<std::string> app_url;
  std::optional<bool> menu_bar;
  std::optional<ClaudeCodeSettings> claude_code;
  std::optional<std::uint32_t> idle_threshold_min;
  std::optional<ReminderSettings> reminders;
  std::optional<bool> tray_clock_in_icon;

  bool operator==(const SavedConfig&) const = default;
};

// The configuration in force, resolved from the environment, the file and the defaults.
struct DesktopConfig {
  std::string server_url;
  std::string app_url;
  ClaudeCodeSettings claude_code;
  bool menu_bar = true;
  std::uint32_t idle_threshold_min = kDefaultIdleThresholdMin;
  ReminderSettings reminders;
  // Whether the menu-bar icon carries the running clock; none: only where the host shows no title.
  std::optional<bool> tray_clock_in_icon;
};

// What settings.json holds, read member by member.
struct SettingsRead {
  SavedConfig saved;                   // every member that read correctly
  std::optional<std::string> problem;  // the first thing wrong, in words; nothing for a sound file
};

// Parses the text of settings.json. A member of the wrong type is left out and noted; text that
// is not one JSON object gives no members.
SettingsRead parse_saved(std::string_view text);

// Never fails. A missing file is sound and empty; an unreadable one, or one over 1 MB, has a
// problem and no members.
SettingsRead read_settings(const std::filesystem::path& dir);

// Never fails: whatever read_settings keeps.
SavedConfig read_saved(const std::filesystem::path& dir);

// A settings.json that did not read whole, renamed so that nothing overwrites it.
struct SetAside {
  std::string problem;
  std::filesystem::path kept_as;  // settings.json.broken-<UTC time>

  // One line for the popover's status line.
  std::string notice() const;
};

// Start-up, once. Removes what interrupted writes left beside settings.json, and when the file
// does not read whole: renames it settings.json.broken-<UTC time>, writes in its place the members
// that read correctly, and says so on standard error. Fails, writing nothing, when the file
// cannot be moved aside.
Result<std::optional<SetAside>> prepare_settings(const std::filesystem::path& dir);

// The file's text: members in order, two-space indent, no trailing line break.
std::string serialize_saved(const SavedConfig& saved);

// Never fails. Reads the file and the environment each time it is called.
DesktopConfig load_config(const std::filesystem::path& dir);

std::string trim_trailing_slashes(std::string_view text);

// The reminder settings as settings.json and the pages write them: {enabled, afterMin, days (1
// Monday to 7 Sunday), from, to ("HH:MM")}. Strict: the refusal names what is wrong.
Result<ReminderSettings> parse_reminders(const Json& object);
Json reminders_json(const ReminderSettings& settings);

// The trimmed address as typed, or "Enter a full http:// or https:// URL.".
Result<std::string> normalize_server_url(std::string_view text);

// Any thread. Reads settings.json, lets `change` replace one member, writes the whole file back
// (atomically, owner-only) and loads the configuration again. Rewrites never interleave. A file
// broken since start-up is first set aside as `prepare_settings` does.
Result<DesktopConfig> rewrite_settings(const std::filesystem::path& dir, const std::function<void(SavedConfig&)>& change);

}  // namespace wrenfield
