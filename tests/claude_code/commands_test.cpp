/*
 * Calls the tracker's commands directly on a shared state and checks three things: the reply, the
 * tracker in memory and the files in the data folder. Tests often put blocks straight into the
 * tracker, run a command and look at what it changed. A counter stands in for starting a pass,
 * which shows whether a command asked for one. Several tests delete settings.json between two
 * calls, so that its presence afterwards tells whether the second call saved.
 */
#include <gtest/gtest.h>

#include "claude_code/commands.h"
#include "claude_code/transcript_lines.h"
#include "temp_dir.h"

namespace wrenfield::claude_code {
namespace {

namespace fs = std::filesystem;
using namespace claude_code::testing;

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(app / ".git");
    // One folder serves as both arguments, so settings.json and claude_code_state.json end up side
    // by side in `data`.
    state = std::make_shared<ClaudeCodeState>(
        ClaudeCode::load(data, data, ClaudeCodeSettings{}, TrackerEnvironment{.claude_config_dir = (root / "claude").string()}));
  }
  ClaudeCode& tracker() { return state->lock().tracker; }  // only while no other thread runs
  std::optional<ClaudeCodeSettings> saved_settings() const { return read_saved(data).claude_code; }

  TempDir dir_;
  fs::path root = fs::canonical(dir_.path());
  fs::path data = root / "data";
  fs::path app = root / "w" / "app";
  std::shared_ptr<ClaudeCodeState> state;
  int ticks = 0;
  TickSoon tick_soon = [this] { ++ticks; };
};

// Times are seconds on the scale of at(). Each block has 100 busy seconds, which makes totals per
// repository easy to predict.
Emitted block(const std::string& repo, double start, double last, bool acked) {
  return Emitted{.repo_key = repo, .repo_name = fs::path(repo).filename().string(), .project_id = "p", .start = at(start),
                 .busy_sec = 100, .last_activity = at(last), .description = "d", .acked = acked};
}

TEST_F(CommandsTest, SwitchingOnFreezesEverythingBefore) {
  // One block of each sort: b1 not acknowledged, b2 acknowledged and, with the next line, b3
  // waiting for its removal to be delivered.
  tracker().blocks = {{"b1", block("/w/a", 0, 50, false)}, {"b2", block("/w/a", 100, 150, true)}, {"b3", block("/w/b", 0, 10, true)}};
  tracker().blocks["b3"].removed = true;
  tracker().watermarks = {{"/w/a", at(500)}};
  // Taken before the call, so the start that the command records cannot be earlier.
  const auto before = now();
  auto status = claude_code_set_enabled(*state, tick_soon, true);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ((*status)["enabled"], true);
  EXPECT_EQ(ticks, 1);
  const auto since = tracker().settings.track_since;
  ASSERT_TRUE(since);
  EXPECT_GE(*since, before);
  EXPECT_TRUE(tracker().blocks["b1"].frozen) << "acknowledged or not";
  EXPECT_FALSE(tracker().blocks["b1"].acked);
  EXPECT_FALSE(tracker().blocks["b3"].frozen) << "a pending removal stays one";
  // The blocks of /w/a end at 150 at the latest; lowering the watermark to that would lose the 500
  // already reached.
  EXPECT_EQ(tracker().watermarks["/w/a"], at(500)) << "watermarks only grow";
  EXPECT_EQ(saved_settings(), tracker().settings);
  EXPECT_TRUE(fs::exists(data / "claude_code_state.json"));

  // Already on: no freezing, the same start, the settings saved again.
  tracker().blocks["b4"] = block("/w/c", 0, 10, false);
  // With the file gone, finding it again below proves that the second call wrote it.
  fs::remove(data / "settings.json");
  ASSERT_TRUE(claude_code_set_enabled(*state, tick_soon, true));
  EXPECT_EQ(tracker().settings.track_since, since);
  EXPECT_FALSE(tracker().blocks["b4"].frozen);
  EXPECT_TRUE(fs::exists(data / "settings.json"));

  // Off keeps the start, the blocks and the watermarks.
  ASSERT_TRUE(claude_code_set_enabled(*state, tick_soon, false));
  EXPECT_EQ(tracker().settings.track_since, since);
  EXPECT_EQ(saved_settings()->enabled, false);
}

TEST_F(CommandsTest, MergeGapIsClampedTo240) {
  auto status = claude_code_set_merge_gap(*state, tick_soon, 1000);
  ASSERT_TRUE(status);
  // The reply and the saved file must both hold the clamped value, not the 1000 passed in.
  EXPECT_EQ((*status)["mergeGapMin"], 240);
  EXPECT_EQ(saved_settings()->merge_gap_min, 240U);
  ASSERT_TRUE(claude_code_set_merge_gap(*state, tick_soon, 0));
  EXPECT_EQ(saved_settings()->merge_gap_min, 0U);
}

TEST_F(CommandsTest, ProjectFoldersAreNormalisedAndSavedOnlyWhenChanged) {
  fs::create_directories(root / "w" / "lib");
  fs::create_directory_symlink(root / "w" / "lib", root / "lib-link");
  // Of five entries two survive. The first loses its surrounding spaces and trailing slash; the
  // blank path and the empty project id are dropped. The last two name the same directory, one
  // through a link, so they share a key and the later one, p-lib-2, wins.
  const std::vector<ProjectFolder> folders = {
      {"p-app", "  " + app.string() + "/ "},
      {"p-blank", "   "},
      {"", (root / "w").string()},
      {"p-lib-1", (root / "w" / "lib").string()},
      {"p-lib-2", (root / "lib-link").string()},
  };
  auto status = claude_code_set_project_folders(*state, tick_soon, folders);
  ASSERT_TRUE(status);
  const std::map<std::string, std::string> expected = {{app.string(), "p-app"}, {(root / "w" / "lib").string(), "p-lib-2"}};
  EXPECT_EQ(tracker().settings.folders, expected);
  EXPECT_EQ((*status)["folders"], Json(expected));
  EXPECT_EQ(saved_settings()->folders, expected);

  fs::remove(data / "settings.json");
  ASSERT_TRUE(claude_code_set_project_folders(*state, tick_soon, folders));
  EXPECT_FALSE(fs::exists(data / "settings.json")) << "the same list is not saved again";
  // One pass for each of the two calls, although only the first one saved.
  EXPECT_EQ(ticks, 2) << "but a pass starts every time";
}

TEST_F(CommandsTest, SettingsThatCannotBeSavedRejectButStayInMemory) {
  // A regular file as the parent makes creating the data folder fail whatever rights the test runs
  // with, which removing permissions would not do for root.
  std::ofstream(root / "blocker") << "a file where the data folder should be";
  auto blocked = std::make_shared<ClaudeCodeState>(ClaudeCode::load(root / "blocker" / "data", root / "blocker" / "data", {}, {}));
  auto status = claude_code_set_merge_gap(*blocked, tick_soon, 30);
  ASSERT_FALSE(status);
  EXPECT_FALSE(status.error().message.empty());
  EXPECT_EQ(blocked->lock().tracker.settings.merge_gap_min, 30U);
  // A failed save returns before a pass is asked for, even though the new gap is already in
  // memory.
  EXPECT_EQ(ticks, 0);
}

TEST_F(CommandsTest, AcknowledgingWritesTheStateEvenForUnknownIds) {
  ASSERT_EQ(claude_code_ack(*state, {"nope"}), Json(nullptr));
  // No state file existed before, so the acknowledgement itself wrote it, though it matched no
  // block.
  EXPECT_TRUE(fs::exists(data / "claude_code_state.json"));
  tracker().blocks = {{"b1", block("/w/a", 0, 50, false)}, {"b2", block("/w/a", 60, 70, false)}};
  tracker().blocks["b2"].removed = true;
  auto pending = claude_code_pending(*state);
  ASSERT_TRUE(pending);
  ASSERT_EQ((*pending)["blocks"].size(), 2U);
  EXPECT_EQ((*pending)["blocks"][1]["op"], "remove");
  ASSERT_TRUE(claude_code_ack(*state, {"b1", "b2"}));
  // Acknowledging a removal erases b2, while b1 stays and records the description that was
  // delivered. The size is checked first because operator[] on the next line would insert a
  // missing b1.
  EXPECT_EQ(tracker().blocks.size(), 1U);
  EXPECT_EQ(tracker().blocks["b1"].written_description, "d");
  EXPECT_EQ((*claude_code_pending(*state))["blocks"], Json::array());
}

TEST_F(CommandsTest, StatusGroupsBlocksPerRepository) {
  const double day = 86400;
  // Status measures its seven days from the real clock, so the blocks are dated back from now.
  // Reading it once lets the exact lastActivity be compared further down.
  const auto base = now();
  auto days_ago = [&](double d) { return base - std::chrono::seconds(static_cast<long>(d * day)); };
  auto& blocks = tracker().blocks;
  blocks["a1"] = block("/w/a", 0, 0, true);
  blocks["a1"].start = days_ago(8);
  blocks["a1"].last_activity = days_ago(8);
  blocks["a2"] = block("/w/a", 0, 0, true);
  blocks["a2"].start = days_ago(2);
  blocks["a2"].last_activity = days_ago(2);
  blocks["b1"] = block("/w/b", 0, 0, false);
  blocks["b1"].start = days_ago(1);
  blocks["b1"].last_activity = days_ago(1);
  blocks["c1"] = block("/w/c", 0, 0, false);
  // The only block of /w/c is removed, so that repository must not be listed at all.
  blocks["c1"].removed = true;
  auto status = claude_code_status(*state);
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["projectsDir"], (root / "claude" / "projects").string());
  EXPECT_EQ((*status)["projectsDirFound"], false);
  const auto& repos = (*status)["repos"];
  ASSERT_EQ(repos.size(), 2U);
  EXPECT_EQ(repos[0]["key"], "/w/b") << "most recent first";
  EXPECT_EQ(repos[1]["key"], "/w/a");
  // a1 is 8 days old and falls outside the window: 100 seconds, not 200. It still appears in
  // entryIds, which has no such limit.
  EXPECT_EQ(repos[1]["trackedSec7d"], 100) << "only the block of 2 days ago";
  EXPECT_EQ(repos[1]["entryIds"], Json::array({"a1", "a2"}));
  EXPECT_EQ(repos[1]["lastActivity"], format_rfc3339(days_ago(2)));
  // Members keep the order they were added in; sorted by name, "entryIds" would come before "key".
  EXPECT_EQ(repos[1].begin().key(), "key");
  fs::create_directories(root / "claude" / "projects");
  EXPECT_EQ((*claude_code_status(*state))["projectsDirFound"], true);
}

TEST(ProjectFolders, ArgumentIsReadStrictly) {
  // Unknown members such as "extra" are ignored; a missing path, a project id that is a number and
  // an object in place of the list are errors.
  auto good = read_project_folders(Json::parse(R"([{"projectId":"p","path":"/w","extra":1}])"));
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, (std::vector<ProjectFolder>{{"p", "/w"}}));
  EXPECT_EQ(read_project_folders(Json::parse(R"([{"projectId":"p"}])")).error().message, "missing field `path`");
  EXPECT_FALSE(read_project_folders(Json::parse(R"([{"projectId":1,"path":"/w"}])")));
  EXPECT_FALSE(read_project_folders(Json::parse(R"({"projectId":"p","path":"/w"})")));
}

}  // namespace
}  // namespace wrenfield::claude_code
