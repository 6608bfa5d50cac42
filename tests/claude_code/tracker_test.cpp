/*
 * Runs the tracker on transcripts written to a temporary folder and checks what it reports, keeps
 * in memory and saves. A test writes transcript files, calls tick with a chosen time, and gets the
 * blocks still to be delivered; acknowledge then settles them by id. From there the tests follow a
 * block through growth, removal, freezing and pruning, together with the watermark that keeps
 * frozen work from being counted again. Time comes only from the argument of tick, so weeks pass
 * without waiting. The last fixture test compares a tracker that uses a file watch with one that
 * lists the transcripts.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "claude_code/blocks.h"
#include "claude_code/tracker.h"
#include "claude_code/transcript_lines.h"
#include "temp_dir.h"

namespace wrenfield::claude_code {
namespace {

namespace fs = std::filesystem;
using namespace claude_code::testing;
using namespace std::chrono_literals;

// Gives a test one repository, app, mapped to project p1, and a plain folder, elsewhere, that no
// project claims. Tests reach into the tracker's public members to change settings or inspect
// blocks without going through files.
class TrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(app / ".git");
    fs::create_directories(elsewhere);
    tracker = ClaudeCode::load(data, data, settings(), TrackerEnvironment{.claude_config_dir = (root / "claude").string()});
  }

  static ClaudeCodeSettings settings_with(const fs::path& folder) {
    // Tracking starts an hour before time 0, so work at time 0 or later counts unless a test moves
    // the start.
    return ClaudeCodeSettings{.enabled = true, .merge_gap_min = 5, .track_since = at(-3600), .folders = {{folder.string(), "p1"}}};
  }
  ClaudeCodeSettings settings() const { return settings_with(app); }

  // Replaces the whole file. To make a transcript grow, a test has to pass the earlier lines again
  // along with the new ones.
  void transcript(const std::string& name, const std::vector<Json>& lines) {
    write_file(root / "claude" / "projects" / "-w-app" / (name + ".jsonl"), jsonl(lines));
  }
  // One turn of `seconds` of work starting at `start`.
  std::vector<Json> turn(double start, double seconds, const std::string& text, const fs::path& cwd = {}) const {
    const auto where = (cwd.empty() ? app : cwd).string();
    return {prompt(start, text, where), assistant(start + seconds, where), turn_end(start + seconds)};
  }
  std::vector<ActivityBlock> tick(double t) { return tracker.tick(at(t)); }
  // Pending blocks come in id order; these tests want them by start.
  std::vector<ActivityBlock> tick_by_start(double t) {
    auto blocks = tick(t);
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return blocks;
  }
  // Reads the file itself rather than the tracker's memory, so it shows what a restart would find.
  // The result is empty both when the file is absent and when its text is refused.
  std::optional<State> saved() const {
    std::ifstream file(data / "claude_code_state.json");
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return parse_state(text.str());
  }

  TempDir dir_;
  // Members are initialized in the order they are declared, so root has to follow dir_ and come
  // before the paths built from it.
  fs::path root = fs::canonical(dir_.path());
  fs::path data = root / "data";
  fs::path app = root / "w" / "app";
  fs::path elsewhere = root / "w" / "other";
  ClaudeCode tracker;
};

TEST_F(TrackerTest, BlockIsDeliveredUntilAcknowledgedAndRedeliveredWhenItGrows) {
  transcript("s1", turn(0, 60, "fix the login"));
  auto first = tick(120);
  ASSERT_EQ(first.size(), 1U);
  const auto id = blocks::block_id(app.string(), at(0));
  EXPECT_EQ(to_json(first[0]), Json::parse(R"({"id":")" + id + R"(","op":"upsert","repoKey":")" + app.string() +
                                           R"(","repoName":"app","projectId":"p1","start":")" + stamp(0) + R"(","end":")" +
                                           stamp(60) + R"(","description":"fix the login","previousDescription":null,"prompts":1})"));
  EXPECT_EQ(tick(140), first) << "sent again, unchanged, while unacknowledged";
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->blocks.size(), 1U);

  // The unknown id checks that acknowledging something the tracker does not hold is harmless to
  // the ids beside it.
  tracker.acknowledge({id, "unknown"});
  EXPECT_TRUE(tick(160).empty());
  EXPECT_TRUE(saved()->blocks.at(id).acked);

  auto lines = turn(0, 60, "fix the login");
  auto more = turn(120, 30, "and the logout");
  lines.insert(lines.end(), more.begin(), more.end());
  transcript("s1", lines);
  // The second turn begins 60 seconds after the first ends, within the merge gap of 5 minutes, so
  // both form one block. Its busy time is 60 + 30 = 90 seconds although the work ends at 150.
  auto grown = tick(200);
  ASSERT_EQ(grown.size(), 1U);
  EXPECT_EQ(grown[0].description, "fix the login (+1 more)");
  // This is the description that was acknowledged, which lets the receiver recognize its own
  // earlier text.
  EXPECT_EQ(grown[0].previous_description, "fix the login");
  EXPECT_EQ(grown[0].end, at(90)) << "start plus busy time, not the wall time";
}

TEST_F(TrackerTest, VanishedWorkIsRemovedThenForgottenOnAcknowledgement) {
  transcript("s1", turn(0, 60, "a"));
  const auto id = tick(100).at(0).id;
  // The block has been reported but not acknowledged, and its removal is still reported rather
  // than dropped silently.
  fs::remove(root / "claude" / "projects" / "-w-app" / "s1.jsonl");
  const auto removed = tick(120);
  ASSERT_EQ(removed.size(), 1U);
  EXPECT_EQ(removed[0].op, "remove");
  tracker.acknowledge({id});
  // Checked without another tick: the acknowledgement itself drops the block and updates the file.
  EXPECT_TRUE(tracker.pending().empty());
  EXPECT_TRUE(saved()->blocks.empty());
}

TEST_F(TrackerTest, OnlyAMovedEndDoesNotRewriteTheStateFile) {
  transcript("s1", turn(0, 10, "a"));
  tick(100);
  // With the file gone, any write during the next tick would show as the file coming back.
  fs::remove(data / "claude_code_state.json");
  transcript("s1", {prompt(0, "a", app.string()), assistant(10, app.string()), assistant(10.2, app.string())});
  tick(120);
  EXPECT_FALSE(fs::exists(data / "claude_code_state.json"));
  EXPECT_EQ(tracker.blocks.begin()->second.last_activity, at(10.2));
}

TEST_F(TrackerTest, FreezesAcknowledgedQuietBlocksAndMovesTheWatermark) {
  // Merge gap 5: frozen once the last activity is 5 + 10 minutes old.
  transcript("s1", turn(0, 60, "old"));
  // This turn starts 940 seconds after the first one ends, well over the 300 second merge gap, so
  // the repository gets two blocks.
  transcript("s2", turn(1000, 60, "newer"));
  auto ids = tick_by_start(1100);
  ASSERT_EQ(ids.size(), 2U);
  tracker.acknowledge({ids[0].id, ids[1].id});
  // This is 900 seconds, earlier than the previous tick at 1100. The age of a block is judged by
  // the time passed in, here 14 minutes after the last activity at 60.
  tick(60 + 14 * 60);
  EXPECT_FALSE(tracker.blocks.at(ids[0].id).frozen) << "14 minutes is not enough";
  // At 960 the block is exactly 15 minutes old, and the limit itself is enough. The other block
  // was active until 1060, so it stays open and the watermark stops at 60.
  tick(60 + 15 * 60);
  EXPECT_TRUE(tracker.blocks.at(ids[0].id).frozen);
  EXPECT_FALSE(tracker.blocks.at(ids[1].id).frozen);
  EXPECT_EQ(tracker.watermarks.at(app.string()), at(60));
  EXPECT_EQ(saved()->watermarks.at(app.string()), at(60));

  // Work that starts at the watermark is not counted; a nanosecond later it is.
  transcript("s3", turn(60, 30, "at the mark"));
  // Two nanoseconds are asked for because at() cuts off fractions of a nanosecond: should rounding
  // lose one, the start is still after the mark.
  transcript("s4", turn(60 + 1e-9 * 2, 30, "just after"));
  auto pending = tick(1200);
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(pending[0].description, "just after");
}

TEST_F(TrackerTest, ATranscriptPassedOverForItsFrozenWorkStillGivesWhatCountsLater) {
  // One transcript works in two repositories, the second outside every project folder at first.
  fs::create_directories(elsewhere / ".git");
  auto lines = turn(0, 60, "a");
  const auto add = [&](const std::vector<Json>& more) { lines.insert(lines.end(), more.begin(), more.end()); };
  add(turn(100, 60, "b", elsewhere));
  transcript("s1", lines);
  // The work in elsewhere is in the file already but no project folder covers it, so only block a
  // is reported.
  const auto first = tick(200);
  ASSERT_EQ(first.size(), 1U);
  tracker.acknowledge({first[0].id});
  // Past 960, when a becomes old enough to freeze. The further tick at 2100 lets the tracker pass
  // over the unchanged transcript before the settings change.
  tick(2000);
  ASSERT_TRUE(tracker.blocks.at(first[0].id).frozen);
  EXPECT_TRUE(tick(2100).empty());

  // The second repository gets a project: its work counts though the transcript is unchanged.
  tracker.settings.folders[elsewhere.string()] = "p2";
  auto pending = tick(2200);
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(pending[0].description, "b");
  tracker.acknowledge({pending[0].id});

  // The transcript grows with work after the first repository's watermark.
  add(turn(3000, 60, "c"));
  transcript("s1", lines);
  // The file again contains a, b and c. The watermark at 60 holds back a, and b is acknowledged
  // and unchanged, which leaves c as a new block.
  pending = tick(3100);
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(pending[0].description, "c");
  EXPECT_EQ(pending[0].repo_key, app.string());
}

TEST_F(TrackerTest, UnacknowledgedBlockHoldsBackLaterOnesOfItsRepository) {
  transcript("s1", turn(0, 60, "a"));
  transcript("s2", turn(1000, 60, "b"));
  auto ids = tick_by_start(1100);
  // Only the later block is acknowledged. Freezing it would move the watermark to 1060, past the
  // earlier block's work from 0 to 60, which has not been confirmed yet.
  tracker.acknowledge({ids[1].id});
  tick(100000);
  EXPECT_FALSE(tracker.blocks.at(ids[1].id).frozen);
  EXPECT_TRUE(tracker.watermarks.empty());
}

TEST_F(TrackerTest, PrunesFrozenBlocksAfterThirtyDays) {
  transcript("s1", turn(0, 60, "a"));
  const auto id = tick(100).at(0).id;
  tracker.acknowledge({id});
  tick(2000);
  ASSERT_TRUE(tracker.blocks.at(id).frozen);
  // Thirty days are 30 * 86,400 = 2,592,000 seconds, counted from the last activity at 60. The
  // limit is exclusive: one second more is needed before the block goes.
  tick(60 + 2'592'000);
  EXPECT_TRUE(tracker.blocks.contains(id)) << "exactly 30 days is kept";
  tick(60 + 2'592'001);
  EXPECT_FALSE(tracker.blocks.contains(id));
  EXPECT_TRUE(saved()->blocks.empty());
  EXPECT_EQ(saved()->watermarks.at(app.string()), at(60)) << "watermarks are never deleted";
}

TEST_F(TrackerTest, TrackingOffTouchesNothing) {
  transcript("s1", turn(0, 60, "a"));
  tick(100);
  tracker.settings.enabled = false;
  // Removing the folder makes any write visible afterwards. The block from the first tick stays
  // pending in memory, since turning tracking off does not discard it.
  fs::remove_all(data);
  EXPECT_TRUE(tick(120).empty());
  EXPECT_FALSE(fs::exists(data));
  EXPECT_EQ(tracker.pending().size(), 1U);
}

TEST_F(TrackerTest, WorkBeforeTrackingStartsCountsFromThen) {
  tracker.settings.track_since = at(30);
  transcript("s1", turn(0, 60, "a"));
  const auto pending = tick(100);
  ASSERT_EQ(pending.size(), 1U);
  // The turn runs from 0 to 60 and is cut at 30. The id is derived from the cut start, and the end
  // is 30 plus the 30 busy seconds that remain.
  EXPECT_EQ(pending[0].start, at(30));
  EXPECT_EQ(pending[0].id, blocks::block_id(app.string(), at(30)));
  EXPECT_EQ(pending[0].end, at(60));
  EXPECT_EQ(pending[0].description, "a") << "the prompt moves to the floor with its span";

  tracker.settings.track_since.reset();
  // Drops what earlier passes kept about the transcript, so the next tick has to start from the
  // file.
  tracker.files.clear();
  EXPECT_TRUE(tracker.tick(at(100)).at(0).op == "remove") << "without a tracking start nothing counts";
}

TEST_F(TrackerTest, WorkOutsideEveryProjectFolderIsNotTracked) {
  transcript("s1", turn(0, 60, "elsewhere", elsewhere));
  EXPECT_TRUE(tick(100).empty());
  // A folder inside an unmapped repository claims the work done there.
  tracker.settings.folders = {{(app / "docs").string(), "p-docs"}};
  fs::create_directories(app / "docs");
  transcript("s2", turn(200, 60, "docs", app / "docs"));
  transcript("s3", turn(400, 60, "root"));
  // s3 works in the same repository but outside docs, so it is left out. The block's key is still
  // the repository's top folder, while its project comes from the folder that matched.
  const auto pending = tick(500);
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(pending[0].repo_key, app.string());
  EXPECT_EQ(pending[0].project_id, "p-docs");
  EXPECT_EQ(pending[0].description, "docs");
}

TEST_F(TrackerTest, StateSurvivesARestart) {
  transcript("s1", turn(0, 60, "a"));
  const auto id = tick(100).at(0).id;
  tracker.acknowledge({id});
  // Loaded from the same data folder without a tick, so equal blocks can only come from the saved
  // file, including the acknowledgement.
  auto restarted = ClaudeCode::load(data, data, settings(), TrackerEnvironment{.claude_config_dir = (root / "claude").string()});
  EXPECT_EQ(restarted.blocks, tracker.blocks);
  EXPECT_EQ(restarted.projects_dir, root / "claude" / "projects");
}

// The program's passes learn from the system which transcripts changed; they must count
// exactly what passes listing every transcript count.
TEST_F(TrackerTest, PassesWithAWatchCountWhatPassesListingEveryTranscriptCount) {
  // Reads the same transcripts but has its own data folder, otherwise the two trackers would
  // overwrite each other's state.
  auto watched = ClaudeCode::load(root / "data2", root / "data2", settings(), TrackerEnvironment{.claude_config_dir = (root / "claude").string()});
  watched.watch = TranscriptWatch::open();
  ASSERT_TRUE(watched.watch);
  const auto projects = root / "claude" / "projects";
  // Written as a session writes, the file's modification time being the last line's.
  const auto write = [&](const fs::path& path, const std::vector<Json>& lines, double t, bool append = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, append ? std::ios::app | std::ios::binary : std::ios::binary) << jsonl(lines);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at(t).time_since_epoch()).count();
    const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, {.tv_sec = seconds, .tv_nsec = 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  };
  const auto s1 = projects / "-w-app" / "s1.jsonl";
  const auto agent = projects / "-w-app" / "s1" / "subagents" / "agent-1.jsonl";
  const auto s2 = projects / "-w-app-other" / "s2.jsonl";
  struct Step {
    std::string name;
    std::function<void()> change;
    double t;
  };
  // The steps build on each other's files, so their order matters. The number at the end of each
  // is the time of the tick that follows the change.
  const std::vector<Step> steps = {
      {"a first session", [&] { write(s1, turn(0, 60, "a"), 60); }, 120},
      {"nothing changed", [] {}, 180},
      {"it grows", [&] { write(s1, turn(200, 30, "b"), 230, true); }, 300},
      {"a subagent starts", [&] { write(agent, turn(310, 20, "c"), 330); }, 400},
      {"the subagent goes on", [&] { write(agent, turn(410, 20, "d"), 430, true); }, 500},
      {"a session in another project", [&] { write(s2, turn(520, 40, "e"), 560); }, 600},
      {"the first session grows again", [&] { write(s1, turn(620, 30, "f"), 650, true); }, 700},
      {"the other session is deleted", [&] { fs::remove(s2); }, 800},
      {"the first session is rewritten shorter",
       [&] {
         // Written under another name and moved over s1, so the watch has to notice a replaced
         // file and not just an appended one. The move keeps the modification time of 810.
         write(projects / "s1.tmp", turn(0, 60, "a"), 810);
         fs::rename(projects / "s1.tmp", s1);
       },
       900},
      {"everything falls behind the thirty days", [] {}, 40 * 86'400.0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const auto listed = tick(step.t);
    EXPECT_EQ(watched.tick(at(step.t)), listed);
    EXPECT_EQ(watched.blocks, tracker.blocks);
    std::vector<std::string> listed_files, watched_files;
    for (const auto& [path, file] : tracker.files) listed_files.push_back(path);
    for (const auto& [path, file] : watched.files) watched_files.push_back(path);
    EXPECT_EQ(watched_files, listed_files);
    // Both trackers get the same acknowledgements after the comparison, so they enter the next
    // step in the same state and blocks can go on to freeze.
    std::vector<std::string> ids;
    for (const auto& block : listed) ids.push_back(block.id);
    tracker.acknowledge(ids);
    watched.acknowledge(ids);
  }
  // The loop only shows that both trackers hold the same files; this shows that forty days on they
  // have let go of them.
  EXPECT_TRUE(tracker.files.empty());
}

TEST(TrackerEnvironment, ResolvesTheTranscriptsRoot) {
  // The configuration folder comes first and gets only projects appended, while the home folders
  // get .claude/projects. An empty value counts as unset, and with nothing set the path is
  // relative.
  EXPECT_EQ(resolve_projects_dir({.claude_config_dir = "/c", .home = "/h"}), fs::path("/c/projects"));
  EXPECT_EQ(resolve_projects_dir({.claude_config_dir = "", .home = "/h"}), fs::path("/h/.claude/projects"));
  EXPECT_EQ(resolve_projects_dir({.userprofile = "/u"}), fs::path("/u/.claude/projects"));
  EXPECT_EQ(resolve_projects_dir({}), fs::path(".claude/projects"));
}

}  // namespace
}  // namespace wrenfield::claude_code
