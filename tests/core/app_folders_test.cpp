// Where the program keeps its files, and the one-time move of what an earlier version kept in
// the data folder, on real files.
#include "core/app_folders.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace wrenfield {
namespace {

namespace fs = std::filesystem;

class Environment {
 public:
  Environment() {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  ~Environment() {
    for (const char* name : kNames) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(AppFolders, FollowTheXdgBasesElseTheHomeFolder) {
  Environment environment;
  ::setenv("HOME", "/home/ada", 1);
  auto folders = app_folders();
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->settings, fs::path("/home/ada/.config/app.wrenfield.desktop"));
  EXPECT_EQ(folders->state, fs::path("/home/ada/.local/state/app.wrenfield.desktop"));
  EXPECT_EQ(folders->data, fs::path("/home/ada/.local/share/app.wrenfield.desktop"));
  EXPECT_EQ(folders->socket, fs::path("/home/ada/.local/share/app.wrenfield.desktop/app.wrenfield.desktop.sock"));

  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  ::setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored
  ::setenv("XDG_DATA_HOME", "", 1);                 // empty: ignored
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  folders = app_folders();
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->settings, fs::path("/x/config/app.wrenfield.desktop"));
  EXPECT_EQ(folders->state, fs::path("/home/ada/.local/state/app.wrenfield.desktop"));
  EXPECT_EQ(folders->data, fs::path("/home/ada/.local/share/app.wrenfield.desktop"));
  EXPECT_EQ(folders->socket, fs::path("/run/user/1000/app.wrenfield.desktop.sock"));
}

TEST(AppFolders, WithoutAHomeOnlyFullXdgBasesWill) {
  Environment environment;
  const auto missing = app_folders();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "couldn't find the home folder: HOME is not set");
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"}) ::setenv(name, "/xdg", 1);
  EXPECT_TRUE(app_folders());
}

class MoveEarlierFiles : public ::testing::Test {
 protected:
  TempDir dir;
  AppFolders folders{dir.path() / "config", dir.path() / "state", dir.path() / "data", {}};

  void put(const fs::path& folder, std::string_view name, const std::string& text, fs::file_time_type::duration age = {}) {
    fs::create_directories(folder);
    std::ofstream(folder / name) << text;
    fs::last_write_time(folder / name, fs::file_time_type::clock::now() - age);
  }
  std::optional<std::string> read(const fs::path& folder, std::string_view name) {
    std::ifstream file(folder / name);
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
};

TEST_F(MoveEarlierFiles, EachFileGoesToItsFolderOnce) {
  put(folders.data, kSettingsFileName, R"({"menuBar": false})");
  put(folders.data, kTrackerStateFileName, R"({"blocks": {}, "watermarks": {}})");
  fs::permissions(folders.data / kSettingsFileName, fs::perms::owner_read | fs::perms::owner_write);
  move_earlier_files(folders);
  EXPECT_EQ(read(folders.settings, kSettingsFileName), R"({"menuBar": false})");
  EXPECT_EQ(read(folders.state, kTrackerStateFileName), R"({"blocks": {}, "watermarks": {}})");
  EXPECT_FALSE(fs::exists(folders.data / kSettingsFileName));
  EXPECT_FALSE(fs::exists(folders.data / kTrackerStateFileName));
  EXPECT_EQ(fs::status(folders.settings / kSettingsFileName).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Nothing left to move: a second start changes nothing.
  move_earlier_files(folders);
  EXPECT_EQ(read(folders.settings, kSettingsFileName), R"({"menuBar": false})");
}

TEST_F(MoveEarlierFiles, ANewerFileInPlaceIsNeverReplaced) {
  using std::chrono::hours;
  put(folders.data, kSettingsFileName, "old", hours(2));
  put(folders.settings, kSettingsFileName, "edited by hand", hours(1));
  put(folders.data, kTrackerStateFileName, "newer", hours(1));
  put(folders.state, kTrackerStateFileName, "stale", hours(2));
  move_earlier_files(folders);
  EXPECT_EQ(read(folders.settings, kSettingsFileName), "edited by hand");
  EXPECT_EQ(read(folders.data, kSettingsFileName), "old") << "kept where it was, nothing lost";
  EXPECT_EQ(read(folders.state, kTrackerStateFileName), "newer");
  EXPECT_FALSE(fs::exists(folders.data / kTrackerStateFileName));
}

TEST_F(MoveEarlierFiles, AFolderThatCannotBeMadeLeavesTheFileAndSaysSo) {
  std::ofstream(dir.path() / "config") << "a file where the folder should be";
  put(folders.data, kSettingsFileName, "kept");
  testing::internal::CaptureStderr();
  move_earlier_files(folders);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(read(folders.data, kSettingsFileName), "kept");
  EXPECT_TRUE(said.starts_with("[wrenfield] couldn't move ")) << said;
}

}  // namespace
}  // namespace wrenfield
