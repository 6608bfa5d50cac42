#pragma once
// The Claude Code activity tracker: the in-memory record behind one mutex, its passes over the
// transcripts, the blocks it delivers to the main window and their acknowledgement.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "claude_code/blocks.h"
#include "claude_code/repo.h"
#include "claude_code/state_file.h"
#include "claude_code/transcript.h"
#include "claude_code/transcript_reader.h"
#include "config.h"
#include "core/error.h"
#include "core/instant.h"
#include "core/json.h"

namespace wrenfield {
class Runtime;
namespace shell {
class Shell;
}
}  // namespace wrenfield

namespace wrenfield::claude_code {

// One block as delivered to the main window.
struct ActivityBlock {
  std::string id;
  std::string op;  // "upsert" or "remove"
  std::string repo_key;
  std::string repo_name;
  std::string project_id;
  Instant start;
  Instant end;  // start plus the busy time, not the wall time
  std::string description;
  std::optional<std::string> previous_description;
  std::uint64_t prompts = 0;

  bool operator==(const ActivityBlock&) const = default;
};

Json to_json(const ActivityBlock& block);
// The "claude-code-activity" payload: {"blocks": [...]}.
Json activity_json(const std::vector<ActivityBlock>& blocks);

// Where the environment puts the transcripts root.
struct TrackerEnvironment {
  std::optional<std::string> claude_config_dir;
  std::optional<std::string> home;
  std::optional<std::string> userprofile;

  static TrackerEnvironment from_process();
};

std::filesystem::path resolve_projects_dir(const TrackerEnvironment& environment);

// A transcript as far as it has been read, with the bounds of its spans per working directory,
// so that a pass can pass over a file none of whose spans can count without looking at each.
struct TrackedFile {
  struct Bounds {
    std::string cwd;
    Instant earliest_start;
    Instant latest_start;
    Instant latest_end;
  };

  // Beyond this many directories in one file its spans are looked at one by one.
  static constexpr std::size_t kMostBounds = 8;

  CachedFile read;
  std::vector<Bounds> bounds;
  // Whether `bounds` holds: not before the file's read is done, nor for a file of more than
  // kMostBounds directories.
  bool bounded = false;

  // Recomputes the bounds after a read.
  void bound();
};

struct ClaudeCode {
  std::filesystem::path settings_dir;  // where settings.json is rewritten
  std::filesystem::path projects_dir;
  ClaudeCodeSettings settings;
  std::map<std::string, TrackedFile> files;
  std::map<std::string, repo::Repo> repo_cache;
  std::map<std::string, std::string> repo_projects;
  std::map<std::string, Emitted> blocks;
  std::map<std::string, Instant> watermarks;
  // The state file: claude_code_state.json in the state folder, unless the scan command chose
  // another one or none (read_only).
  std::filesystem::path state_file;
  bool read_only = false;
  // Work after this moment is not counted: the scan command's --now. The program counts all
  // it finds, so that a clock set back never turns recorded work into removals.
  std::optional<Instant> counted_until;
  // What the last pass read.
  ReadCounts last_read;
  // Set where passes repeat (the program): names the transcripts that changed, so that a pass
  // need not stat them all.
  std::unique_ptr<TranscriptWatch> watch;

  // Reads the state file in `state_dir` (a missing or invalid one gives no blocks).
  static ClaudeCode load(std::filesystem::path settings_dir, const std::filesystem::path& state_dir,
                         ClaudeCodeSettings settings, const TrackerEnvironment& environment);

  // Replaces blocks and watermarks with those of `state_file` (none when missing or invalid).
  void read_state_file();

  // One pass: re-reads changed transcripts, rebuilds the blocks, stores what changed and
  // returns every unacknowledged block. Does nothing while tracking is off. Work counts from
  // the floor: 30 days before `now`, or the tracking start when later.
  std::vector<ActivityBlock> tick(Instant now);
  std::vector<ActivityBlock> pending() const;
  // Removed blocks named are deleted, others acknowledged; the state is saved either way.
  void acknowledge(const std::vector<std::string>& ids);

 private:
  // The spans a pass counts, and the repositories they point to.
  struct Accepted {
    std::map<std::string, repo::Repo, std::less<>> repos;
    std::vector<blocks::RepoSpan> spans;
  };

  // The steps of a pass, in order.
  void read_transcripts(Instant floor);
  Accepted accept_spans(Instant floor);
  bool store_blocks(const std::vector<blocks::Block>& built);
  bool freeze(Instant now, const std::vector<blocks::Block>& built);
  bool prune(Instant now);
  // Rebuilds `blocks` with its nodes made in key order.
  void lay_out_blocks();

  // Blocks added since they were last laid out: once they are an eighth of all, they are again.
  std::size_t inserted_since_layout_ = 0;
  std::size_t passes_since_listing_ = 0;
};

// Writes the state file atomically; a failure is reported on standard error.
void save_state(const ClaudeCode& tracker);
// Rewrites the "claudeCode" member of settings.json in `dir`.
Result<> save_settings(const ClaudeCodeSettings& settings, const std::filesystem::path& dir);

// The tracker behind its mutex, shared by the periodic pass and the commands.
class ClaudeCodeState {
 public:
  explicit ClaudeCodeState(ClaudeCode tracker) : tracker_(std::move(tracker)) {}

  struct Locked {
    std::unique_lock<std::mutex> guard;
    ClaudeCode& tracker;
  };
  // Any thread. Blocks while a pass or another command holds the tracker.
  Locked lock() { return Locked{std::unique_lock(mutex_), tracker_}; }

 private:
  std::mutex mutex_;
  ClaudeCode tracker_;
};

// Start-up: the tracker for the program's folders, with the loaded settings.
std::shared_ptr<ClaudeCodeState> make_claude_code_state(const AppFolders& folders, const ClaudeCodeSettings& settings,
                                                        const TrackerEnvironment& environment);

// Any thread. One pass under the mutex, then "claude-code-activity" to the main window when
// anything is unacknowledged (lost silently when the window is missing).
void run_tick(shell::Shell& shell, ClaudeCodeState& state);
// Any thread. A pass every 20 seconds on the runtime's workers, the first at once; passes never
// overlap, and one that throws ends only itself.
void spawn(Runtime& runtime, shell::Shell& shell, std::shared_ptr<ClaudeCodeState> state);
// Any thread. Starts one pass on a worker without waiting for it.
void tick_soon(Runtime& runtime, shell::Shell& shell, std::shared_ptr<ClaudeCodeState> state);

}  // namespace wrenfield::claude_code
