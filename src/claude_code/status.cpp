/*
 * Condenses the tracker's stored blocks into one summary per repository and turns that summary
 * into JSON. The blocks are walked once in id order, grouped by repository key, then the groups
 * are sorted. Nothing in the tracker is changed, and the result holds its own copies, so it can
 * outlive the tracker.
 */
#include "claude_code/status.h"

#include <algorithm>
#include <filesystem>

#include "core/utf8.h"

namespace wrenfield::claude_code {

ClaudeCodeStatus status_of(const ClaudeCode& tracker, Instant now) {
  // A block counts by its start alone and is never cut: one begun eight days ago adds nothing,
  // even if it ran into the window.
  const Instant week = now - std::chrono::seconds(604'800);
  std::vector<RepoStatus> repos;
  for (const auto& [id, block] : tracker.blocks) {
    if (block.removed) continue;
    auto repo = std::find_if(repos.begin(), repos.end(), [&](const RepoStatus& r) { return r.key == block.repo_key; });
    if (repo == repos.end()) {
      // Name and project come from the repository's first block in id order; later blocks don't
      // update them.
      repos.push_back(RepoStatus{.key = block.repo_key, .name = block.repo_name, .project_id = block.project_id});
      // push_back may reallocate the vector, so the iterator is taken afresh.
      repo = std::prev(repos.end());
    }
    if (block.start >= week) repo->tracked_sec_7d += block.busy_sec;
    repo->last_activity = std::max(repo->last_activity.value_or(block.last_activity), block.last_activity);
    repo->entry_ids.push_back(id);
  }
  std::stable_sort(repos.begin(), repos.end(), [](const RepoStatus& a, const RepoStatus& b) {
    if (a.last_activity != b.last_activity) {
      // The two differ here, so at most one is empty, and that one sorts last.
      if (!a.last_activity || !b.last_activity) return a.last_activity.has_value();
      return *a.last_activity > *b.last_activity;
    }
    return a.name < b.name;
  });
  // With an error code, a failed lookup gives false instead of throwing.
  std::error_code error;
  return ClaudeCodeStatus{.enabled = tracker.settings.enabled,
                          .merge_gap_min = tracker.settings.merge_gap_min,
                          .projects_dir = lossy_utf8(tracker.projects_dir.native()),
                          .projects_dir_found = std::filesystem::is_directory(tracker.projects_dir, error),
                          .folders = tracker.settings.folders,
                          .repos = std::move(repos)};
}

Json to_json(const ClaudeCodeStatus& status) {
  Json folders = Json::object();
  for (const auto& [path, project] : status.folders) folders[path] = project;
  Json repos = Json::array();
  for (const auto& repo : status.repos) {
    repos.push_back(Json{{"key", repo.key},
                         {"name", repo.name},
                         {"projectId", repo.project_id},
                         {"trackedSec7d", repo.tracked_sec_7d},
                         {"lastActivity", repo.last_activity ? Json(format_rfc3339(*repo.last_activity)) : Json(nullptr)},
                         {"entryIds", repo.entry_ids}});
  }
  return Json{{"enabled", status.enabled},
              {"mergeGapMin", status.merge_gap_min},
              {"projectsDir", status.projects_dir},
              {"projectsDirFound", status.projects_dir_found},
              {"folders", std::move(folders)},
              {"repos", std::move(repos)}};
}

}  // namespace wrenfield::claude_code
