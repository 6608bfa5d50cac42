/*
 * Answers the tracker commands with JSON. Each command holds the tracker's lock while it reads or
 * changes the tracker; those that change settings also build the status under the lock, release it
 * and then ask for a pass. set_enabled and folder_map carry the rules and take no lock themselves.
 */
#include "claude_code/commands.h"

#include <algorithm>

#include "claude_code/repo.h"
#include "claude_code/status.h"
#include "core/utf8.h"

namespace wrenfield::claude_code {
namespace {

constexpr std::uint32_t kMaxMergeGapMin = 240;

Json status_json(const ClaudeCode& tracker) { return to_json(status_of(tracker, now())); }

}  // namespace

// One bad item fails the whole list, so a partly read list never reaches the settings.
Result<std::vector<ProjectFolder>> read_project_folders(const Json& value) {
  if (!value.is_array()) return fail(ErrorKind::invalid_input, "invalid type: {}, expected a sequence", value.type_name());
  std::vector<ProjectFolder> folders;
  for (const auto& item : value) {
    auto project_id = TRY(read_field<std::string>(item, "projectId"));
    auto path = TRY(read_field<std::string>(item, "path"));
    folders.push_back(ProjectFolder{.project_id = std::move(project_id), .path = std::move(path)});
  }
  return folders;
}

std::map<std::string, std::string> folder_map(const std::vector<ProjectFolder>& folders) {
  std::map<std::string, std::string> map;
  for (const auto& folder : folders) {
    // The map replaces the old one, so an entry sent with a blank path or no project id drops its
    // mapping.
    if (trim_unicode_whitespace(folder.path).empty() || folder.project_id.empty()) continue;
    // Two projects on one folder: the later one owns it.
    map[repo::normalize_folder(folder.path)] = folder.project_id;
  }
  return map;
}

void set_enabled(ClaudeCode& tracker, bool enabled, Instant now) {
  // Only the step from off to on closes earlier work; enabling twice leaves the tracking start
  // alone.
  if (enabled && !tracker.settings.enabled) {
    // Everything before this moment is closed: never recomputed, never counted again.
    tracker.settings.track_since = now;
    for (auto& [id, block] : tracker.blocks) {
      if (block.removed) continue;
      block.frozen = true;
      // The mark only rises: blocks last active at 10:00, 11:00 and 10:30 leave it at 11:00.
      auto [mark, inserted] = tracker.watermarks.try_emplace(block.repo_key, block.last_activity);
      if (!inserted) mark->second = std::max(mark->second, block.last_activity);
    }
    save_state(tracker);
  }
  tracker.settings.enabled = enabled;
}

Result<Json> claude_code_status(ClaudeCodeState& state) {
  auto locked = state.lock();
  return status_json(locked.tracker);
}

Result<Json> claude_code_set_enabled(ClaudeCodeState& state, const TickSoon& tick_soon, bool enabled) {
  auto locked = state.lock();
  auto& tracker = locked.tracker;
  set_enabled(tracker, enabled, now());
  TRY(save_settings(tracker.settings, tracker.settings_dir));
  auto status = status_json(tracker);
  // The status reads the tracker, so it is built before this. The pass needs the same lock, so it
  // is released before asking for one.
  locked.guard.unlock();
  tick_soon();
  return status;
}

Result<Json> claude_code_set_merge_gap(ClaudeCodeState& state, const TickSoon& tick_soon, std::uint32_t minutes) {
  auto locked = state.lock();
  auto& tracker = locked.tracker;
  // A larger value is lowered, not rejected: 500 is stored as 240.
  tracker.settings.merge_gap_min = std::min(minutes, kMaxMergeGapMin);
  TRY(save_settings(tracker.settings, tracker.settings_dir));
  auto status = status_json(tracker);
  locked.guard.unlock();
  tick_soon();
  return status;
}

Result<Json> claude_code_set_project_folders(ClaudeCodeState& state, const TickSoon& tick_soon,
                                             const std::vector<ProjectFolder>& folders) {
  auto locked = state.lock();
  auto& tracker = locked.tracker;
  auto map = folder_map(folders);
  // Sending an unchanged list again writes no file but still asks for a pass.
  if (map != tracker.settings.folders) {
    tracker.settings.folders = std::move(map);
    TRY(save_settings(tracker.settings, tracker.settings_dir));
  }
  auto status = status_json(tracker);
  locked.guard.unlock();
  tick_soon();
  return status;
}

Result<Json> claude_code_ack(ClaudeCodeState& state, const std::vector<std::string>& ids) {
  auto locked = state.lock();
  locked.tracker.acknowledge(ids);
  return Json(nullptr);
}

Result<Json> claude_code_pending(ClaudeCodeState& state) {
  auto locked = state.lock();
  // The same JSON form that the scan command prints.
  return activity_json(locked.tracker.pending());
}

}  // namespace wrenfield::claude_code
