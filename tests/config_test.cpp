/*
 * Covers the settings file from reading to repair. read_settings() keeps what it can and names one
 * problem; prepare_settings() runs at start-up, sets a faulty file aside under a new name and
 * writes the readable members in its place; rewrite_settings() changes members later and copes
 * with a file that broke in between. load_config() lays defaults and environment variables over
 * the result. The fixture gives each test its own folder and an environment without the two
 * variables. The last tests cover the clean-up of server addresses.
 */
#include "config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace wrenfield {
namespace {

class ConfigTest : public ::testing::Test {
 protected:
  // Variables set in the shell that runs the tests would win over the file and change the results.
  void SetUp() override {
    ::unsetenv("WRENFIELD_PB_URL");
    ::unsetenv("WRENFIELD_APP_URL");
  }
  // Clears the variables again, so that values set by one test do not reach the tests that run
  // after it.
  void TearDown() override { SetUp(); }

  // Replaces the whole file; the stream closes on return, so the text is on disk before the code
  // under test reads it.
  void write(const std::string& text) {
    std::ofstream file(dir.path() / "settings.json");
    file << text;
  }
  std::string written() {
    std::ifstream file(dir.path() / "settings.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  TempDir dir;
};


TEST_F(ConfigTest, DefaultsWithoutAFile) {
  const auto config = load_config(dir.path());
  EXPECT_EQ(config.server_url, kDefaultServerUrl);
  EXPECT_EQ(config.app_url, kDefaultAppUrl);
  EXPECT_TRUE(config.menu_bar);
  EXPECT_EQ(config.claude_code, ClaudeCodeSettings{});
  EXPECT_EQ(config.claude_code.merge_gap_min, 5u);
  EXPECT_EQ(config.idle_threshold_min, 10u);
  EXPECT_EQ(config.reminders, ReminderSettings{});
  EXPECT_FALSE(config.reminders.enabled);
}

TEST_F(ConfigTest, KeepsEveryMemberThatReadsAndNamesTheFirstThatDoesNot) {
  // The expected remainders after the faulty members are dropped. Members not set here keep their
  // defaults, so each one also shows that a fault does not disturb its neighbours.
  ClaudeCodeSettings folders_only;
  folders_only.folders = {{"/w", "p1"}};
  ClaudeCodeSettings enabled;
  // Equal to the default in value, but present. The row that uses it gives true and then false, so
  // it shows that the later value wins.
  enabled.enabled = false;
  const auto with_away = [](std::optional<std::uint32_t> idle, std::optional<ReminderSettings> reminders) {
    SavedConfig saved;
    saved.idle_threshold_min = idle;
    saved.reminders = reminders;
    return saved;
  };
  // The days start with Monday, so weekday 1 in the file is the first slot.
  ReminderSettings monday_only{.enabled = true, .days = {true, false, false, false, false, false, false}};
  ReminderSettings only_enabled{.enabled = true};
  // Times of day are held as minutes since midnight: "08:00" is 480.
  ReminderSettings from_eight{.from_min = 8 * 60};
  struct Case {
    std::string text;
    SavedConfig kept;
    std::string problem;
  };
  // The saved members stand in the order server address, app address, menu bar, tracker. Faults
  // inside JSON that parses cost just the member concerned, and the problem names the first: of
  // the wrong afterMin, days and to in one row, only afterMin is reported. Hours in the wrong
  // order lose both ends, even when just one was given, as "18:00" against the default end. Text
  // that does not parse, or nests too deep, keeps nothing, not even a good serverUrl before the
  // fault.
  const Case cases[] = {
      {R"({"serverUrl": "http://a", "menuBar": "yes"})", {"http://a", {}, {}, {}}, "`menuBar` is not true or false"},
      {R"({"serverUrl": "http://a", "serverUrl": "http://b"})", {"http://b", {}, {}, {}}, "the file gives a setting twice"},
      {R"({"serverUrl": 7, "appUrl": "http://app"})", {{}, "http://app", {}, {}}, "`serverUrl` is not a text"},
      {R"({"serverUrl": "http://a", "claudeCode": {"mergeGapMin": -1, "folders": {"/w": "p1"}}})",
       {"http://a", {}, {}, folders_only},
       "`claudeCode.mergeGapMin` is not a whole number of minutes from 0 to 4294967295"},
      {R"({"claudeCode": {"mergeGapMin": 4294967296, "folders": {"/w": "p1"}}})", {{}, {}, {}, folders_only},
       "`claudeCode.mergeGapMin` is not a whole number of minutes from 0 to 4294967295"},
      {R"({"claudeCode": {"trackSince": "yesterday", "folders": {"/w": "p1"}}})", {{}, {}, {}, folders_only},
       "`claudeCode.trackSince` is not a date and time"},
      {R"({"claudeCode": {"enabled": true, "enabled": false}})", {{}, {}, {}, enabled}, "the file gives a setting twice"},
      {R"({"claudeCode": {"folders": {"/x": 1, "/w": "p1"}}})", {{}, {}, {}, folders_only},
       "the project of the folder \"/x\" is not a text"},
      {R"({"menuBar": false, "claudeCode": []})", {{}, {}, false, {}}, "`claudeCode` is not an object"},
      {R"({"menuBar": false, "trayClockInIcon": "yes"})", {{}, {}, false, {}}, "`trayClockInIcon` is not true or false"},
      {R"({"idleThresholdMin": 241})", {}, "`idleThresholdMin` is not a whole number of minutes from 0 to 240"},
      {R"({"idleThresholdMin": "10", "reminders": {"enabled": true}})", with_away({}, only_enabled),
       "`idleThresholdMin` is not a whole number of minutes from 0 to 240"},
      {R"({"idleThresholdMin": 5, "reminders": {"enabled": true, "days": [1], "from": "17:00", "to": "09:00"}})",
       with_away(5, monday_only), "the reminders' working hours end before they start"},
      {R"({"reminders": {"enabled": true, "afterMin": 0, "days": [1, 8], "to": "9:00"}})", with_away({}, only_enabled),
       "`reminders.afterMin` is not a whole number of minutes from 1 to 240"},
      {R"({"reminders": {"days": "weekdays", "from": "08:00"}})", with_away({}, from_eight),
       "`reminders.days` is not a list of weekdays from 1 (Monday) to 7 (Sunday)"},
      {R"({"reminders": {"from": "18:00"}})", with_away({}, ReminderSettings{}),
       "the reminders' working hours end before they start"},
      {R"({"reminders": true})", {}, "`reminders` is not an object"},
      {R"({"serverUrl": "http://a"} x)", {}, "the file is not JSON"},
      {"not json", {}, "the file is not JSON"},
      {R"(["serverUrl"])", {}, "the file is not one JSON object"},
      {R"({"serverUrl": "http://a", "deep": )" + std::string(100, '[') + std::string(100, ']') + "}", {},
       "the file nests deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    write(c.text);
    // Reads without repairing, so the file of one row has no effect beyond being overwritten by
    // the next.
    const auto read = read_settings(dir.path());
    EXPECT_EQ(read.saved, c.kept) << c.text;
    EXPECT_EQ(read.problem.value_or(""), c.problem) << c.text;
  }
  write(R"({"serverUrl": null, "menuBar": true, "mine": [1, 2]})");
  EXPECT_FALSE(read_settings(dir.path()).problem) << "null members and keys of its own are no fault";
}

TEST_F(ConfigTest, ABrokenFileIsSetAsideOnceWithTheReadableMembersWrittenInItsPlace) {
  const std::string broken = R"({"serverUrl": "https://mine.example", "menuBar": "yes", "claudeCode": {"folders": {"/w": "p1"}}})";
  write(broken);
  ::chmod((dir.path() / "settings.json").c_str(), 0644);
  // Capturing has to end with GetCapturedStderr before it can begin again; the message is part of
  // what is tested.
  testing::internal::CaptureStderr();
  auto aside = prepare_settings(dir.path());
  const std::string said = testing::internal::GetCapturedStderr();
  // The first test is for the call having worked, the second for a file having been set aside. A
  // sound file gives success with nothing inside.
  ASSERT_TRUE(aside && *aside);
  const auto kept_as = (*aside)->kept_as;
  EXPECT_TRUE(kept_as.filename().string().starts_with("settings.json.broken-20")) << kept_as;
  EXPECT_EQ(kept_as.parent_path(), dir.path());
  // The copy set aside holds the user's text byte for byte, including the member that did not
  // read.
  EXPECT_EQ(read_text(kept_as), broken);
  EXPECT_EQ(said, fmt::format("[wrenfield] couldn't read settings.json: `menuBar` is not true or false; kept it as {} "
                              "and went on with the settings that read correctly\n",
                              kept_as.string()));
  EXPECT_EQ((*aside)->notice(), fmt::format("Some settings couldn't be read (`menuBar` is not true or false); the old "
                                            "file is {}.",
                                            kept_as.filename().string()));

  // The file gave just the folders, but the tracker's settings are written as a complete object
  // with their defaults. The unreadable menuBar is left out, so it falls back to its default at
  // the next load.
  EXPECT_EQ(written(),
            "{\n  \"serverUrl\": \"https://mine.example\",\n  \"claudeCode\": {\n    \"enabled\": false,\n"
            "    \"mergeGapMin\": 5,\n    \"folders\": {\n      \"/w\": \"p1\"\n    }\n  }\n}");
  // The faulty file was readable by others at 0644; the one written in its place is not.
  EXPECT_EQ(mode_of(dir.path() / "settings.json"), 0600u);
  EXPECT_EQ(load_config(dir.path()).server_url, "https://mine.example");

  auto again = prepare_settings(dir.path());
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again) << "the repaired file is set aside a second time";
}

TEST_F(ConfigTest, AFileThatCannotBeReadOrIsTooLargeIsSetAsideWhole) {
  // Root reads a file of mode 000 all the same: a folder in the file's place cannot be read by anyone.
  std::filesystem::create_directory(dir.path() / "settings.json");
  // Renaming works for a folder as it does for a file, so the folder ends up under the new name
  // and a fresh file takes its place.
  auto unreadable = prepare_settings(dir.path());
  ASSERT_TRUE(unreadable && *unreadable);
  // What follows the colon comes from the system, so only the beginning is compared.
  EXPECT_TRUE((*unreadable)->problem.starts_with("the file can't be read: ")) << (*unreadable)->problem;
  EXPECT_TRUE(std::filesystem::is_directory((*unreadable)->kept_as));
  EXPECT_EQ(written(), "{}");

  // A million letters plus the JSON around them is just over the limit. The text is valid, yet
  // serverUrl is not kept: a file this large is set aside without its members being used.
  write(R"({"serverUrl": "https://big.example", "notes": ")" + std::string(1'000'000, 'x') + "\"}");
  auto large = prepare_settings(dir.path());
  ASSERT_TRUE(large && *large);
  EXPECT_EQ((*large)->problem, "the file is larger than 1 MB");
  EXPECT_EQ(written(), "{}");
  // Both may be set aside within the same second, and the second must not replace the first.
  EXPECT_NE((*large)->kept_as, (*unreadable)->kept_as);
}

TEST_F(ConfigTest, StartUpRemovesWhatInterruptedWritesLeft) {
  write("{}");
  // Of these names only the first goes, with its leading dot and exactly six characters after the
  // last dot. A longer ending could be someone else's file, and a file set aside earlier holds the
  // user's own settings.
  for (const char* name : {".settings.json.Ab3xQ9", ".settings.json.longer-name", "settings.json.broken-20250101T000000Z"}) {
    std::ofstream(dir.path() / name) << "half";
  }
  ASSERT_TRUE(prepare_settings(dir.path()));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".settings.json.Ab3xQ9"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / ".settings.json.longer-name"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "settings.json.broken-20250101T000000Z"));
}

TEST_F(ConfigTest, ReadsKnownMembersAndSkipsOthers) {
  // A member that is not known may even appear twice without counting as a fault, unlike a known
  // one, and null means not set.
  write(R"({"serverUrl": "http://x///", "mine": 1, "mine": 2, "appUrl": null, "menuBar": false, "trayClockInIcon": true,
            "claudeCode": {"enabled": true, "mergeGapMin": 600, "trackSince": "2025-01-02T04:04:05+01:00",
                           "folders": {"/b": "p2", "/a": "p1"}, "extra": true}})");
  const auto config = load_config(dir.path());
  EXPECT_EQ(config.server_url, "http://x");
  EXPECT_EQ(config.app_url, kDefaultAppUrl);
  EXPECT_FALSE(config.menu_bar);
  EXPECT_EQ(config.tray_clock_in_icon, true);
  EXPECT_TRUE(config.claude_code.enabled);
  // The merge gap may exceed the 240 minutes that bound the idle threshold and the reminder delay.
  EXPECT_EQ(config.claude_code.merge_gap_min, 600u);
  // The offset is taken off: 04:04:05 at +01:00 is 03:04:05 in UTC.
  EXPECT_EQ(format_rfc3339(*config.claude_code.track_since), "2025-01-02T03:04:05Z");
  // The file lists "/b" first; the folders are kept sorted by path.
  EXPECT_EQ(config.claude_code.folders.begin()->first, "/a");

  write(R"({"idleThresholdMin": 0, "reminders": {"enabled": true, "afterMin": 30, "days": [7, 6], "from": "07:45", "to": "23:59"}})");
  const auto away = load_config(dir.path());
  EXPECT_EQ(away.idle_threshold_min, 0u);
  // Days 7 and 6 fill the last two slots whatever their order in the file. 07:45 becomes 465
  // minutes and 23:59 becomes 1439. An idle threshold of 0 is accepted, not taken for a missing
  // value.
  EXPECT_EQ(away.reminders, (ReminderSettings{true, 30, {false, false, false, false, false, true, true}, 7 * 60 + 45, 23 * 60 + 59}));
}

TEST_F(ConfigTest, EnvironmentWinsWhenSetAndNotEmpty) {
  write(R"({"serverUrl": "https://saved.example", "appUrl": "https://app.saved"})");
  ::setenv("WRENFIELD_PB_URL", "", 1);
  // A variable that is set but empty counts as absent, so the saved address is used.
  EXPECT_EQ(load_config(dir.path()).server_url, "https://saved.example");
  ::setenv("WRENFIELD_PB_URL", "http://127.0.0.1:8090/", 1);
  ::setenv("WRENFIELD_APP_URL", "\xff\xfe", 1);  // not valid Unicode: absent
  const auto config = load_config(dir.path());
  // The trailing slash is trimmed from the environment's value just as from the file's.
  EXPECT_EQ(config.server_url, "http://127.0.0.1:8090");
  EXPECT_EQ(config.app_url, "https://app.saved");
}

TEST_F(ConfigTest, RewriteChangesOneMemberInTheFileFormat) {
  // Neither folder exists yet; the rewrite creates both, readable by their owner alone.
  auto config = rewrite_settings(dir.path() / "fresh" / "nested", [](SavedConfig& saved) { saved.menu_bar = false; });
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->menu_bar);
  // Only the member that was changed is written. Defaults stay out of the file, so they are not
  // frozen into it.
  EXPECT_EQ(read_text(dir.path() / "fresh" / "nested" / "settings.json"), "{\n  \"menuBar\": false\n}");
  for (const char* folder : {"fresh", "fresh/nested"}) EXPECT_EQ(mode_of(dir.path() / folder), 0700u) << folder;
  EXPECT_EQ(mode_of(dir.path() / "fresh" / "nested" / "settings.json"), 0600u);

  // Members are written in a fixed order and not the file's, the hand-written appUrl survives, and
  // the unknown "mine" is lost.
  write(R"({"mine": 1, "appUrl": "https://by.hand", "serverUrl": "https://s"})");
  ClaudeCodeSettings tracker;
  tracker.folders = {{"/z", "p9"}, {"/a", "p1"}};
  ASSERT_TRUE(rewrite_settings(dir.path(), [&](SavedConfig& saved) { saved.claude_code = tracker; }));
  EXPECT_EQ(written(),
            "{\n  \"serverUrl\": \"https://s\",\n  \"appUrl\": \"https://by.hand\",\n  \"claudeCode\": {\n"
            "    \"enabled\": false,\n    \"mergeGapMin\": 5,\n    \"folders\": {\n      \"/a\": \"p1\",\n"
            "      \"/z\": \"p9\"\n    }\n  }\n}");
}

TEST_F(ConfigTest, RewriteOfAFileBrokenSinceStartUpSetsItAsideAndKeepsWhatRead) {
  // An earlier version left the folder open and the file unreadable.
  ::chmod(dir.path().c_str(), 0755);
  write(R"({"appUrl": "https://by.hand", "menuBar": "yes"})");
  ::chmod((dir.path() / "settings.json").c_str(), 0);
  testing::internal::CaptureStderr();
  // The message about menuBar shows that the contents were read despite mode 0. The change is then
  // applied on top of the members that read correctly, and both file and folder end up with tight
  // permissions.
  ASSERT_TRUE(rewrite_settings(dir.path(), [](SavedConfig& saved) { saved.server_url = "https://new"; }));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("couldn't read settings.json: `menuBar` is not true or false"),
            std::string::npos);
  EXPECT_EQ(written(), "{\n  \"serverUrl\": \"https://new\",\n  \"appUrl\": \"https://by.hand\"\n}");
  EXPECT_EQ(mode_of(dir.path() / "settings.json"), 0600u);
  EXPECT_EQ(mode_of(dir.path()), 0700u);
  std::size_t broken = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // Adds 1 for each matching name, as the comparison converts to 0 or 1.
    broken += entry.path().filename().string().starts_with("settings.json.broken-");
  }
  EXPECT_EQ(broken, 1u);
  EXPECT_EQ(serialize_saved(SavedConfig{}), "{}");
}

TEST_F(ConfigTest, RewriteReportsAFolderThatCannotBeMade) {
  write("{}");
  // A regular file stands where a folder is needed, so creating the path fails even for root,
  // which permissions would not stop.
  auto config = rewrite_settings(dir.path() / "settings.json" / "sub", [](SavedConfig&) {});
  ASSERT_FALSE(config);
  EXPECT_NE(config.error().message.find("couldn't create"), std::string::npos);
}

TEST(TrimTrailingSlashes, RemovesOnlyTrailingSlashes) {
  EXPECT_EQ(trim_trailing_slashes("https://a/b///"), "https://a/b");
  // Nothing guards the first character, so text made up of slashes becomes empty.
  EXPECT_EQ(trim_trailing_slashes("///"), "");
  EXPECT_EQ(trim_trailing_slashes("a//b"), "a//b");
}

TEST(NormalizeServerUrl, KeepsTheTextAsTypedOrRefusesIt) {
  // Outer blanks go, including the ideographic and the no-break space, and so do trailing slashes.
  // Upper and lower case stay as typed, even in the scheme, which is matched without regard to
  // case.
  const std::pair<const char*, const char*> accepted[] = {
      {"  https://pb.example.com///  ", "https://pb.example.com"},
      {"HTTPS://PB.Example.COM/Base/", "HTTPS://PB.Example.COM/Base"},
      {"\u3000http://127.0.0.1:8090\u00A0", "http://127.0.0.1:8090"},
      {"http://localhost:8090", "http://localhost:8090"},
  };
  for (auto [input, expected] : accepted) {
    auto result = normalize_server_url(input);
    ASSERT_TRUE(result) << input;
    EXPECT_EQ(*result, expected);
  }
  // "localhost:8090" fails because the part before the colon reads as a scheme. The others lack a
  // scheme, have the wrong one, name no host, or hold a blank inside the host. The user sees the
  // same sentence in each case.
  for (const char* input : {"pb.example.com", "ftp://pb.example.com", "mailto:me@example.com", "https://", "https:", "", "   ",
                            "localhost:8090", "http://exa mple.com"}) {
    auto result = normalize_server_url(input);
    ASSERT_FALSE(result) << input;
    EXPECT_EQ(result.error().message, "Enter a full http:// or https:// URL.");
  }
}

}  // namespace
}  // namespace wrenfield
