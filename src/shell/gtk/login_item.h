#pragma once
// Launch at login. Linux: an XDG autostart entry; macOS: a per-user launch agent, whose
// property list is written here as text so it can be checked on any platform.

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"

namespace wrenfield::shell::gtk {

// $XDG_CONFIG_HOME (else ~/.config)/autostart/wrenfield.desktop
std::filesystem::path autostart_entry_path();

// The autostart entry starting `executable` with "--background".
std::string autostart_entry(const std::filesystem::path& executable);

// A launchd property list: Label, ProgramArguments, RunAtLoad true.
std::string launch_agent_plist(const std::string& label, const std::vector<std::string>& program_arguments);

// The running program's executable, symbolic links resolved.
Result<std::filesystem::path> current_executable();

Result<bool> login_item_installed();
Result<> set_login_item_installed(bool enabled);

}  // namespace wrenfield::shell::gtk
