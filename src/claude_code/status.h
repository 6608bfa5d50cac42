#pragma once
// ClaudeCodeStatus: what the add-on panel shows of the tracker.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "claude_code/tracker.h"
#include "core/instant.h"
#include "core/json.h"

namespace wrenfield::claude_code {

struct RepoStatus {
  std::string key;
  std::string name;
  std::string project_id;
  std::int64_t tracked_sec_7d = 0;
  std::optional<Instant> last_activity;
  std::vector<std::string> entry_ids;
};

struct ClaudeCodeStatus {
  bool enabled = false;
  std::uint32_t merge_gap_min = 0;
  std::string projects_dir;
  bool projects_dir_found = false;
  std::map<std::string, std::string> folders;
  std::vector<RepoStatus> repos;  // most recent activity first
};

// Checks whether the transcripts root exists at the moment of the call.
ClaudeCodeStatus status_of(const ClaudeCode& tracker, Instant now);
Json to_json(const ClaudeCodeStatus& status);

}  // namespace wrenfield::claude_code
