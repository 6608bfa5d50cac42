#pragma once
// The Claude Code tracker's settings: the "claudeCode" member of settings.json, which the
// configuration reads and writes with the rest of the file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/instant.h"

namespace wrenfield {

struct ClaudeCodeSettings {
  bool enabled = false;
  std::uint32_t merge_gap_min = 5;
  std::optional<Instant> track_since;
  std::map<std::string, std::string> folders;  // normalised folder path -> project id, byte order

  bool operator==(const ClaudeCodeSettings&) const = default;
};

}  // namespace wrenfield
