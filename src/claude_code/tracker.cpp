#include "claude_code/tracker.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/atomic_file.h"
#include "core/report.h"

namespace wrenfield::claude_code {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kHistory = std::chrono::seconds(2'592'000);  // 30 days
constexpr auto kFreezeMargin = 600s;
// With a watch, every this many passes still lists every transcript: a change the system did
// not report (a file written through another link to it, a network folder) waits no longer.
constexpr std::size_t kListEvery = 15;

Instant modified(const CachedFile& file) {
  return Instant{std::chrono::seconds(file.mtime_sec) + std::chrono::nanoseconds(file.mtime_nsec)};
}

std::optional<std::string> read_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return std::move(contents).str();
}

struct ReadJob {
  const DiscoveredFile* found;
  CachedFile* file;
  std::uint64_t bytes;  // what is left to read
};

// The transcripts a pass reads, new or changed since the last.
struct Reads {
  std::vector<ReadJob> jobs;
  std::vector<TrackedFile*> files;

  // A transcript found with this metadata: read when new or changed.
  void note(const DiscoveredFile& found, TrackedFile& tracked, bool added) {
    auto& file = tracked.read;
    if (!added && file.mtime_sec == found.mtime_sec && file.mtime_nsec == found.mtime_nsec && file.size == found.size) return;
    file.mtime_sec = found.mtime_sec;
    file.mtime_nsec = found.mtime_nsec;
    file.size = found.size;
    jobs.push_back(ReadJob{.found = &found, .file = &file, .bytes = found.size - std::min(found.size, file.offset)});
    tracked.bounded = false;  // until the read is done
    files.push_back(&tracked);
  }
};

// Matches the files listed to those tracked, dropping the tracked ones no longer listed.
void match_listed(std::map<std::string, TrackedFile>& files, const std::string& root, const std::vector<DiscoveredFile>& discovered,
                  Reads& reads) {
  // Walked beside the files in their order, so that each path is compared a few times only.
  std::vector<const DiscoveredFile*> found_files;
  found_files.reserve(discovered.size());
  for (const auto& found : discovered) found_files.push_back(&found);
  const auto path_of = [](const DiscoveredFile* found) -> const std::string& { return found->path; };
  // Every path starts with the root's: sorting compares what follows it.
  const bool under_root =
      std::all_of(found_files.begin(), found_files.end(), [&](const auto* found) { return found->path.starts_with(root); });
  const std::size_t skip = under_root ? root.size() : 0;
  std::sort(found_files.begin(), found_files.end(), [&](const auto* a, const auto* b) {
    return std::string_view(path_of(a)).substr(skip) < std::string_view(path_of(b)).substr(skip);
  });
  const auto same = [&](const auto* a, const auto* b) { return path_of(a) == path_of(b); };
  found_files.erase(std::unique(found_files.begin(), found_files.end(), same), found_files.end());
  auto it = files.begin();
  for (const auto* found : found_files) {
    const auto& path = path_of(found);
    while (it != files.end() && it->first < path) it = files.erase(it);
    const bool added = it == files.end() || it->first != path;
    if (added) it = files.emplace_hint(it, path, TrackedFile{});
    reads.note(*found, (it++)->second, added);
  }
  files.erase(it, files.end());
}

// Reads the changed transcripts, the most bytes first, on every core when there are several.
ReadCounts read_all(std::vector<ReadJob> jobs) {
  std::stable_sort(jobs.begin(), jobs.end(), [](const ReadJob& a, const ReadJob& b) { return a.bytes > b.bytes; });
  std::atomic<std::size_t> next{0};
  std::mutex counts_mutex;
  ReadCounts counts;
  const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
  // A file read alone, as when one transcript grew, has its lines shared with a second core.
  const bool helped = jobs.size() == 1 && cores > 1;
  const auto work = [&] {
    TranscriptReader reader;
    reader.set_helper(helped);
    for (std::size_t n; (n = next.fetch_add(1)) < jobs.size();) {
      reader.read(jobs[n].found->path, jobs[n].found->subagent, *jobs[n].file);
    }
    const std::lock_guard lock(counts_mutex);
    counts += reader.counts();
  };
  const std::size_t threads = std::min<std::size_t>(cores, jobs.size());
  {
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < threads; ++i) helpers.emplace_back(work);
    work();
  }
  return counts;
}

ActivityBlock to_activity(const std::string& id, const Emitted& e) {
  return ActivityBlock{.id = id,
                       .op = e.removed ? "remove" : "upsert",
                       .repo_key = e.repo_key,
                       .repo_name = e.repo_name,
                       .project_id = e.project_id,
                       .start = e.start,
                       .end = e.start + std::chrono::seconds(e.busy_sec),
                       .description = e.description,
                       .previous_description = e.written_description,
                       .prompts = e.prompts};
}

}  // namespace

void TrackedFile::bound() {
  bounds.clear();
  bounded = true;
  read.each_span([&](const Span& span) {
    if (!bounded) return;
    // A file's spans mostly share one directory, and few files have more than a couple.
    auto it = std::find_if(bounds.rbegin(), bounds.rend(), [&](const Bounds& b) { return b.cwd == span.cwd; });
    if (it != bounds.rend()) {
      it->earliest_start = std::min(it->earliest_start, span.start);
      it->latest_start = std::max(it->latest_start, span.start);
      it->latest_end = std::max(it->latest_end, span.end);
    } else if (bounds.size() < kMostBounds) {
      bounds.push_back(Bounds{.cwd = span.cwd, .earliest_start = span.start, .latest_start = span.start, .latest_end = span.end});
    } else {
      bounds.clear();
      bounded = false;
    }
  });
}

Json to_json(const ActivityBlock& block) {
  return Json{{"id", block.id},
              {"op", block.op},
              {"repoKey", block.repo_key},
              {"repoName", block.repo_name},
              {"projectId", block.project_id},
              {"start", format_rfc3339(block.start)},
              {"end", format_rfc3339(block.end)},
              {"description", block.description},
              {"previousDescription", string_or_null(block.previous_description)},
              {"prompts", block.prompts}};
}

Json activity_json(const std::vector<ActivityBlock>& blocks) {
  Json list = Json::array();
  for (const auto& block : blocks) list.push_back(to_json(block));
  return Json{{"blocks", std::move(list)}};
}

TrackerEnvironment TrackerEnvironment::from_process() {
  return TrackerEnvironment{.claude_config_dir = read_env("CLAUDE_CONFIG_DIR"),
                            .home = read_env("HOME"),
                            .userprofile = read_env("USERPROFILE")};
}

fs::path resolve_projects_dir(const TrackerEnvironment& environment) {
  if (environment.claude_config_dir && !environment.claude_config_dir->empty()) {
    return fs::path(*environment.claude_config_dir) / "projects";
  }
  const auto& home = environment.home ? environment.home : environment.userprofile;
  if (home) return fs::path(*home) / ".claude" / "projects";
  return fs::path(".claude") / "projects";
}

ClaudeCode ClaudeCode::load(fs::path settings_dir, const fs::path& state_dir, ClaudeCodeSettings settings,
                            const TrackerEnvironment& environment) {
  ClaudeCode tracker;
  tracker.state_file = state_dir / kTrackerStateFileName;
  tracker.settings_dir = std::move(settings_dir);
  tracker.projects_dir = resolve_projects_dir(environment);
  tracker.settings = std::move(settings);
  tracker.read_state_file();
  return tracker;
}

void ClaudeCode::read_state_file() {
  blocks.clear();
  watermarks.clear();
  const auto text = read_file(state_file);
  auto state = text ? parse_state(*text) : std::nullopt;
  if (!state) return;
  blocks = std::move(state->blocks);
  watermarks = std::move(state->watermarks);
}

std::vector<ActivityBlock> ClaudeCode::tick(Instant now) {
  last_read = {};
  if (!settings.enabled) return {};
  const Instant floor = std::max(now - kHistory, settings.track_since.value_or(now));
  read_transcripts(floor);
  const auto accepted = accept_spans(floor);
  const auto built = blocks::build_all(accepted.spans, settings.merge_gap_min);
  bool changed = store_blocks(built);
  changed = freeze(now, built) || changed;
  if (prune(now) || changed) save_state(*this);
  if (inserted_since_layout_ * 8 > blocks.size()) lay_out_blocks();
  return pending();
}

// Every pass walks all the blocks a few times; through memory in key order, those walks cost
// a fraction of what they do through blocks scattered in the order they were made.
void ClaudeCode::lay_out_blocks() {
  std::map<std::string, Emitted> laid_out;
  for (auto& [id, stored] : blocks) laid_out.emplace_hint(laid_out.end(), id, std::move(stored));
  blocks.swap(laid_out);
  inserted_since_layout_ = 0;
}

// Drops the vanished transcripts and reads what changed in the others: those the watch names,
// or, without one or once it may have missed a change, every transcript listed.
void ClaudeCode::read_transcripts(Instant floor) {
  std::optional<std::vector<TranscriptWatch::Changed>> changed;
  if (watch && ++passes_since_listing_ < kListEvery) changed = watch->changes();
  std::vector<DiscoveredFile> discovered;
  Reads reads;
  if (changed) {
    for (auto& [path, subagent] : *changed) {
      if (auto found = look_at_transcript(path, subagent, floor)) {
        discovered.push_back(std::move(*found));
      } else {
        files.erase(path);
      }
    }
    // As a listing would, leaves out the transcripts the floor has passed since.
    std::erase_if(files, [&](const auto& entry) { return modified(entry.second.read) < floor; });
    for (const auto& found : discovered) {
      const auto [it, added] = files.try_emplace(found.path);
      reads.note(found, it->second, added);
    }
  } else {
    passes_since_listing_ = 0;
    if (watch) watch->restart();
    discovered = discover(projects_dir, floor, watch.get());
    match_listed(files, (projects_dir / "").native(), discovered, reads);
  }
  last_read = read_all(std::move(reads.jobs));
  for (auto* tracked : reads.files) tracked->bound();
}

// The spans that count in this pass, each with its repository, cut to the pass's window;
// replaces the project map and remembers the repositories found.
ClaudeCode::Accepted ClaudeCode::accept_spans(Instant floor) {
  Accepted accepted;
  const Instant until = counted_until.value_or(Instant::max());
  // Within one pass the same text always resolves the same way, so each distinct directory
  // touches the disk once.
  auto& repos_seen = accepted.repos;
  std::map<std::string, std::optional<std::string>, std::less<>> projects_seen;
  const auto repo_of = [&](const std::string& cwd) -> const repo::Repo& {
    auto it = repos_seen.find(cwd);
    if (it == repos_seen.end()) it = repos_seen.emplace(cwd, repo::resolve(cwd, repo_cache)).first;
    return it->second;
  };
  const auto project_of = [&](const std::string& path) -> const std::optional<std::string>& {
    auto it = projects_seen.find(path);
    if (it == projects_seen.end()) it = projects_seen.emplace(path, repo::project_for_path(path, settings.folders)).first;
    return it->second;
  };
  struct Resolved {
    const repo::Repo* repo;
    const std::string* project;  // none: outside every project folder
    const Instant* watermark;
  };
  std::map<std::string, Resolved, std::less<>> resolved;
  const auto resolve = [&](const std::string& cwd) -> const Resolved& {
    if (const auto it = resolved.find(cwd); it != resolved.end()) return it->second;
    const auto& repo = repo_of(cwd);
    const auto* project = &project_of(repo.key);
    if (!*project) project = &project_of(cwd);
    const auto mark = watermarks.find(repo.key);
    return resolved
        .emplace(cwd, Resolved{.repo = &repo,
                               .project = *project ? &**project : nullptr,
                               .watermark = mark == watermarks.end() ? nullptr : &mark->second})
        .first->second;
  };
  // Whether no span of a file can count: those of each directory end before the floor, start
  // where counting stops, lie outside every project or are all behind the repository's
  // watermark. Once work is frozen, that is nearly every file of a pass.
  const auto none_count = [&](const TrackedFile& file) {
    return file.bounded && std::all_of(file.bounds.begin(), file.bounds.end(), [&](const TrackedFile::Bounds& bounds) {
      if (bounds.latest_end <= floor || bounds.earliest_start >= until) return true;
      const auto& at = resolve(bounds.cwd);
      return at.project == nullptr || (at.watermark != nullptr && bounds.latest_start <= *at.watermark);
    });
  };

  std::vector<std::pair<std::uint64_t, const CachedFile*>> looked_at;  // with the file's index
  std::size_t most = 0;
  std::uint64_t file_index = 0;
  for (const auto& [path, tracked] : files) {
    ++file_index;
    if (none_count(tracked)) continue;
    looked_at.emplace_back(file_index, &tracked.read);
    most += tracked.read.parser.spans().size() + tracked.read.tail.size();
  }
  accepted.spans.reserve(most);

  std::map<std::string, std::string> pass_projects;
  const repo::Repo* recorded_repo = nullptr;
  const std::string* recorded_project = nullptr;
  for (const auto& [index, file] : looked_at) {
    // Spans of one file mostly share a directory: resolve it once per run of equal ones.
    const std::string* last_cwd = nullptr;
    const Resolved* at = nullptr;
    file->each_span([&](const Span& span) {
      if (span.end <= floor || span.start >= until) return;
      if (last_cwd == nullptr || *last_cwd != span.cwd) {
        last_cwd = &span.cwd;
        at = &resolve(span.cwd);
      }
      if (at->project == nullptr) return;
      if (at->watermark != nullptr && span.start <= *at->watermark) return;
      const Instant start = std::max(span.start, floor);
      const Instant end = std::min(span.end, until);
      if (start >= end) return;
      // A later span of the same repository may name another project; the last one wins.
      if (at->repo != recorded_repo || at->project != recorded_project) {
        pass_projects[at->repo->key] = *at->project;
        recorded_repo = at->repo;
        recorded_project = at->project;
      }
      accepted.spans.push_back(
          blocks::RepoSpan{.repo = at->repo, .span = &span, .turn = (index << 32) | span.turn, .start = start, .end = end});
    });
  }
  repo_projects = std::move(pass_projects);
  const repo::Repo* cached = nullptr;
  for (const auto& span : accepted.spans) {
    if (span.repo != cached) repo_cache.try_emplace(span.repo->key, *span.repo);
    cached = span.repo;
  }
  return accepted;
}

// Marks the blocks no longer built as removed and stores the built ones; true when anything
// worth writing changed.
bool ClaudeCode::store_blocks(const std::vector<blocks::Block>& built) {
  bool changed = false;
  std::vector<std::string_view> built_ids;
  built_ids.reserve(built.size());
  for (const auto& block : built) built_ids.push_back(block.id);
  std::sort(built_ids.begin(), built_ids.end());
  for (auto& [id, stored] : blocks) {
    if (!stored.frozen && !stored.removed && !std::binary_search(built_ids.begin(), built_ids.end(), id)) {
      stored.removed = true;
      stored.acked = false;
      changed = true;
    }
  }

  for (const auto& block : built) {
    // Where the block is or would go: a new one is put there without a second search.
    const auto existing = blocks.lower_bound(block.id);
    const bool known = existing != blocks.end() && existing->first == block.id;
    if (known && existing->second.frozen) continue;
    const auto project = repo_projects.find(block.repo_key);
    const std::string no_project;
    const std::string& project_id = project == repo_projects.end() ? no_project : project->second;
    if (known) {
      auto& stored = existing->second;
      if (!stored.removed && stored.start == block.start && stored.busy_sec == static_cast<std::int64_t>(block.busy_sec) &&
          stored.description == block.description && stored.prompts == block.prompts && stored.project_id == project_id) {
        // Only the end moved within the same busy time: not worth a write on its own.
        stored.last_activity = block.end;
        continue;
      }
    }
    Emitted updated{.repo_key = block.repo_key,
                    .repo_name = block.repo_name,
                    .project_id = project_id,
                    .start = block.start,
                    .busy_sec = static_cast<std::int64_t>(block.busy_sec),
                    .last_activity = block.end,
                    .description = block.description,
                    .prompts = block.prompts};
    if (known) {
      updated.written_description = std::move(existing->second.written_description);
      existing->second = std::move(updated);
    } else {
      blocks.emplace_hint(existing, block.id, std::move(updated));
      ++inserted_since_layout_;
    }
    changed = true;
  }
  return changed;
}

// Per repository, freezes the acknowledged blocks quiet for long enough, oldest first, up to
// the first one that is not, and moves the repository's watermark past them.
bool ClaudeCode::freeze(Instant now, const std::vector<blocks::Block>& built) {
  bool changed = false;
  const Instant cutoff = now - std::chrono::seconds(static_cast<std::int64_t>(settings.merge_gap_min) * 60) - kFreezeMargin;
  // Once the built blocks are stored, they are the only ones neither frozen nor removed: the
  // others are looked up rather than every block walked.
  std::map<std::string, std::vector<std::pair<const std::string*, Emitted*>>> by_repo;
  for (const auto& block : built) {
    const auto it = blocks.find(block.id);
    if (it != blocks.end() && !it->second.frozen && !it->second.removed) {
      by_repo[it->second.repo_key].emplace_back(&it->first, &it->second);
    }
  }
  for (auto& [key, group] : by_repo) {
    std::sort(group.begin(), group.end(), [](const auto& a, const auto& b) {
      return a.second->start != b.second->start ? a.second->start < b.second->start : *a.first < *b.first;
    });
    group.erase(std::unique(group.begin(), group.end()), group.end());
    for (auto& [id, stored] : group) {
      if (!stored->acked || stored->last_activity > cutoff) break;
      stored->frozen = true;
      auto [mark, inserted] = watermarks.try_emplace(key, stored->last_activity);
      if (!inserted) mark->second = std::max(mark->second, stored->last_activity);
      changed = true;
    }
  }
  return changed;
}

// Forgets the frozen, acknowledged blocks older than the history kept.
bool ClaudeCode::prune(Instant now) {
  return std::erase_if(blocks, [&](const auto& entry) {
           const auto& stored = entry.second;
           return stored.frozen && stored.acked && stored.last_activity < now - kHistory;
         }) > 0;
}

std::vector<ActivityBlock> ClaudeCode::pending() const {
  std::vector<ActivityBlock> result;
  result.reserve(static_cast<std::size_t>(std::count_if(blocks.begin(), blocks.end(), [](const auto& entry) { return !entry.second.acked; })));
  for (const auto& [id, stored] : blocks) {
    if (!stored.acked) result.push_back(to_activity(id, stored));
  }
  return result;
}

void ClaudeCode::acknowledge(const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    const auto it = blocks.find(id);
    if (it == blocks.end()) continue;
    if (it->second.removed) {
      blocks.erase(it);
    } else {
      it->second.acked = true;
      it->second.written_description = it->second.description;
    }
  }
  save_state(*this);
}

void save_state(const ClaudeCode& tracker) {
  if (tracker.read_only) return;
  // The file is replaced whole (temporary file, flush, rename): a crash mid-write must never
  // lose the watermarks, or frozen work would be counted twice.
  std::error_code error;
  const auto dir = tracker.state_file.parent_path();
  if (!dir.empty()) fs::create_directories(dir, error);
  Result<> written;
  if (error) {
    written = fail(ErrorKind::storage, "couldn't create {}: {}", dir.string(), error.message());
  } else {
    written = replace_file_in_pieces(tracker.state_file,
                                     [&](const WritePiece& write) { write_state(tracker.blocks, tracker.watermarks, write); });
  }
  if (!written) report("couldn't save the Claude Code state", written.error());
}

Result<> save_settings(const ClaudeCodeSettings& settings, const fs::path& dir) {
  TRY(rewrite_settings(dir, [&](SavedConfig& saved) { saved.claude_code = settings; }));
  return {};
}

std::shared_ptr<ClaudeCodeState> make_claude_code_state(const AppFolders& folders, const ClaudeCodeSettings& settings,
                                                        const TrackerEnvironment& environment) {
  auto tracker = ClaudeCode::load(folders.settings, folders.state, settings, environment);
  tracker.watch = TranscriptWatch::open();
  return std::make_shared<ClaudeCodeState>(std::move(tracker));
}

}  // namespace wrenfield::claude_code
