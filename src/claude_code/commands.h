#pragma once
// The bodies of the tracker's six commands. Each locks the tracker for its whole run, so a
// command called while a pass holds the lock waits for it: the command table must run them off
// the main thread. Rejections carry the error's text.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "claude_code/tracker.h"
#include "core/error.h"
#include "core/json.h"

namespace wrenfield::claude_code {

// One item of the folder list the main window sends.
struct ProjectFolder {
  std::string project_id;
  std::string path;

  bool operator==(const ProjectFolder&) const = default;
};

// The "folders" argument: an array of {"projectId", "path"} objects, other keys ignored.
Result<std::vector<ProjectFolder>> read_project_folders(const Json& value);

// Starts one pass without waiting (tick_soon bound to the runtime and the shell).
using TickSoon = std::function<void()>;

// Any thread; each waits for the tracker's lock.
Result<Json> claude_code_status(ClaudeCodeState& state);
Result<Json> claude_code_set_enabled(ClaudeCodeState& state, const TickSoon& tick_soon, bool enabled);
Result<Json> claude_code_set_merge_gap(ClaudeCodeState& state, const TickSoon& tick_soon, std::uint32_t minutes);
Result<Json> claude_code_set_project_folders(ClaudeCodeState& state, const TickSoon& tick_soon,
                                             const std::vector<ProjectFolder>& folders);
Result<Json> claude_code_ack(ClaudeCodeState& state, const std::vector<std::string>& ids);
Result<Json> claude_code_pending(ClaudeCodeState& state);

// The bodies on an already locked tracker, at a given time.
void set_enabled(ClaudeCode& tracker, bool enabled, Instant now);
std::map<std::string, std::string> folder_map(const std::vector<ProjectFolder>& folders);

}  // namespace wrenfield::claude_code
