#pragma once
// Activity blocks: per repository, spans are flattened into stretches (unions of overlapping
// spans), and stretches close together or of the same turn are merged into one block whose
// length is only the time Claude Code worked.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "claude_code/repo.h"
#include "claude_code/transcript.h"
#include "core/instant.h"

namespace wrenfield::claude_code::blocks {

struct Stretch {
  std::vector<std::pair<Instant, const Prompt*>> prompts;
  std::vector<std::uint64_t> turns;
  Instant start;
  Instant end;
};

struct Block {
  std::string id;
  std::string repo_key;
  std::string repo_name;
  std::string description;
  std::uint64_t busy_sec = 0;
  std::uint64_t prompts = 0;
  Instant start;
  Instant end;

  bool operator==(const Block&) const = default;
};

// A span accepted for a pass, cut to the pass's window: its start raised to the floor, its end
// lowered to the moment work stops counting. Spans and repositories stay owned by the tracker
// for the pass.
struct RepoSpan {
  const repo::Repo* repo;
  const Span* span;
  std::uint64_t turn;  // unique within the pass: the file's index and the turn's number
  Instant start;
  Instant end;
};

// Stable: the same repository and start always give the same 15 characters of 0-9 and a-z.
std::string block_id(std::string_view repo_key, Instant start);

// The stretches of one repository's spans.
std::vector<Stretch> stretches(std::vector<const RepoSpan*> spans);

// Appends at most one block: nothing when the stretches hold less than half a second of work.
// A prompt found twice by its id (a resumed session repeats its original's lines) counts once.
void build(const repo::Repo& repo, const std::vector<Stretch>& group, std::vector<Block>& out);

// Every block of a pass, sorted by start (stable).
std::vector<Block> build_all(const std::vector<RepoSpan>& spans, std::uint32_t merge_gap_min);

}  // namespace wrenfield::claude_code::blocks
