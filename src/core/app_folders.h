#pragma once
// The program's identity and where it keeps its files, following the XDG base directories. One
// rule for the desktop program, `wrenfield ctl` and the terminal commands.

#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace wrenfield {

inline constexpr std::string_view kBundleIdentifier = "app.wrenfield.desktop";
inline constexpr std::string_view kSettingsFileName = "settings.json";
inline constexpr std::string_view kTrackerStateFileName = "claude_code_state.json";

struct AppFolders {
  std::filesystem::path settings;  // settings.json: $XDG_CONFIG_HOME/<id>, else ~/.config/<id>
  std::filesystem::path state;     // what the program writes for itself (the tracker's state):
                                   // $XDG_STATE_HOME/<id>, else ~/.local/state/<id>
  std::filesystem::path data;      // the pages' storage: $XDG_DATA_HOME/<id>, else ~/.local/share/<id>
  std::filesystem::path socket;    // the single-instance socket: $XDG_RUNTIME_DIR/<id>.sock, else in `data`

  bool operator==(const AppFolders&) const = default;
};

// Any thread. Reads the environment each time; an XDG variable counts only when it holds an
// absolute path. Fails when a folder falls back to the home folder and HOME is not set.
Result<AppFolders> app_folders();

// Any thread, once at start. Moves what an earlier version kept in `data` (settings.json and
// the tracker's state) to its folder: the new copy is in place before the old one goes, and a
// newer file already there is never replaced. Failures go to standard error; nothing is lost.
void move_earlier_files(const AppFolders& folders);

}  // namespace wrenfield
