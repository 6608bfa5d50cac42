/*
 * Works out where settings, state, data and the socket live, and moves files left in the data
 * folder to their present places. app_folders only computes paths and fails when a folder can't be
 * determined. move_earlier_files takes its result and creates target folders as needed. It reports
 * a failed move and carries on, so the caller gets no error.
 */
#include "core/app_folders.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/atomic_file.h"
#include "core/report.h"

namespace wrenfield {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  // A relative path is ignored like an unset or empty variable.
  if (value == nullptr || *value == '\0' || !fs::path(value).is_absolute()) return std::nullopt;
  return fs::path(value);
}

Result<fs::path> base_folder(const char* variable, const char* under_home) {
  // HOME is looked at only when the variable gives no usable path, so it may be missing if all
  // three folders are set.
  if (auto set = absolute_variable(variable)) return *set;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return fail(ErrorKind::not_found, "couldn't find the home folder: HOME is not set");
  return fs::path(home) / under_home;
}

Result<std::string> read_whole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  // An empty file sets the fail bit on the text stream, not on the file, so it reads as empty text
  // and not as an error.
  if (!file || file.bad()) return fail(ErrorKind::storage, "couldn't read {}", path.string());
  return std::move(text).str();
}

// Renamed where both folders share a file system; copied and replaced atomically otherwise.
Result<> move_file(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  if (error) return fail(ErrorKind::storage, "couldn't create {}: {}", to.parent_path().string(), error.message());
  fs::rename(from, to, error);
  if (!error) return {};
  // Only a move between file systems goes on to the copy; other errors are returned.
  if (error != std::errc::cross_device_link) return fail(ErrorKind::storage, "{}", error.message());
  // Taken from the original while it still exists, because the copy is a new file with its own
  // permissions.
  const auto permissions = fs::status(from).permissions();
  TRY(replace_file(to, TRY(read_whole(from))));
  fs::permissions(to, permissions, error);
  // The original goes last, once the copy is in place, so a failed copy loses nothing.
  fs::remove(from, error);
  if (error) return fail(ErrorKind::storage, "couldn't remove {}: {}", from.string(), error.message());
  return {};
}

void move_once(const fs::path& from, const fs::path& to) {
  std::error_code error;
  // The paths are equal when two folder variables name the same place. After a successful move the
  // old file is gone, so later calls stop here.
  if (from == to || !fs::is_regular_file(from, error)) return;
  const auto old_written = fs::last_write_time(from, error);
  if (error) return;
  if (fs::exists(to, error)) {
    const auto new_written = fs::last_write_time(to, error);
    // The newer file wins, and on equal times the one already in place stays. The old file is then
    // left where it is.
    if (error || new_written >= old_written) return;
  }
  if (auto moved = move_file(from, to); !moved) {
    report(fmt::format("couldn't move {} to {}", from.string(), to.parent_path().string()), moved.error());
  }
}

}  // namespace

Result<AppFolders> app_folders() {
  AppFolders folders;
  folders.settings = TRY(base_folder("XDG_CONFIG_HOME", ".config")) / kBundleIdentifier;
  folders.state = TRY(base_folder("XDG_STATE_HOME", ".local/state")) / kBundleIdentifier;
  folders.data = TRY(base_folder("XDG_DATA_HOME", ".local/share")) / kBundleIdentifier;
  const std::string socket_name = std::string(kBundleIdentifier) + ".sock";
  // The socket sits directly in the runtime folder, or in the app's data folder when that variable
  // is unusable.
  folders.socket = absolute_variable("XDG_RUNTIME_DIR").value_or(folders.data) / socket_name;
  return folders;
}

void move_earlier_files(const AppFolders& folders) {
  move_once(folders.data / kSettingsFileName, folders.settings / kSettingsFileName);
  move_once(folders.data / kTrackerStateFileName, folders.state / kTrackerStateFileName);
}

}  // namespace wrenfield
