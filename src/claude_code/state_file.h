#pragma once
// claude_code_state.json: the blocks the tracker produced and one watermark per repository.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/instant.h"

namespace wrenfield::claude_code {

// One stored activity block.
struct Emitted {
  std::string repo_key;
  std::string repo_name;
  std::string project_id;
  Instant start;
  std::int64_t busy_sec = 0;
  Instant last_activity;
  std::string description;
  std::uint64_t prompts = 0;
  std::optional<std::string> written_description;  // what the main window last acknowledged
  bool acked = false;
  bool frozen = false;
  bool removed = false;

  bool operator==(const Emitted&) const = default;
};

struct State {
  std::map<std::string, Emitted> blocks;      // by id, byte order
  std::map<std::string, Instant> watermarks;  // by repository key, byte order

  bool operator==(const State&) const = default;
};

// Nothing unless every part of the text is valid.
std::optional<State> parse_state(std::string_view text);

// Compact JSON, keys in their fixed order.
std::string serialize_state(const std::map<std::string, Emitted>& blocks, const std::map<std::string, Instant>& watermarks);
// The same text handed to `write` a block at a time, so that it is never whole in memory.
void write_state(const std::map<std::string, Emitted>& blocks, const std::map<std::string, Instant>& watermarks,
                 const std::function<void(std::string_view)>& write);

}  // namespace wrenfield::claude_code
