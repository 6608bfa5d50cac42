#pragma once
// The desktop configuration: settings.json in the settings folder (`AppFolders::settings`), the
// two environment overrides, the built-in defaults, and the check every typed server address
// passes.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "claude_code/settings.h"
#include "core/app_folders.h"
#include "core/error.h"

namespace wrenfield {

inline constexpr std::string_view kDefaultServerUrl = "https://api.wrenfield.app";
inline constexpr std::string_view kDefaultAppUrl = "https://app.wrenfield.app";

// What settings.json holds; an absent member means the default applies.
struct SavedConfig {
  std::optional<std::string> server_url;
  std::optional<std::string> app_url;
  std::optional<bool> menu_bar;
  std::optional<ClaudeCodeSettings> claude_code;

  bool operator==(const SavedConfig&) const = default;
};

// The configuration in force, resolved from the environment, the file and the defaults.
struct DesktopConfig {
  std::string server_url;
  std::string app_url;
  ClaudeCodeSettings claude_code;
  bool menu_bar = true;
};

// Never fails: a missing, unreadable or malformed file gives every member absent.
SavedConfig read_saved(const std::filesystem::path& dir);

// Parses the text of settings.json strictly; nothing when anything is wrong.
std::optional<SavedConfig> parse_saved(std::string_view text);

// The file's text: members in order, two-space indent, no trailing line break.
std::string serialize_saved(const SavedConfig& saved);

// Never fails. Reads the file and the environment each time it is called.
DesktopConfig load_config(const std::filesystem::path& dir);

std::string trim_trailing_slashes(std::string_view text);

// The trimmed address as typed, or "Enter a full http:// or https:// URL.".
Result<std::string> normalize_server_url(std::string_view text);

// Any thread. Reads settings.json, lets `change` replace one member, writes the whole file back
// (atomically) and loads the configuration again. Rewrites never interleave.
Result<DesktopConfig> rewrite_settings(const std::filesystem::path& dir, const std::function<void(SavedConfig&)>& change);

}  // namespace wrenfield
