/*
 * Turns the accepted spans of a pass into activity blocks. build_all groups them by repository
 * key, has stretches flatten each group, and walks the result in time order, handing each run that
 * is close together or shares a turn to build. build makes one block of the run, with an id
 * derived from the repository key and the start. Spans, prompts and repositories are held by
 * pointer until their text is copied into a block, so they must outlive the call.
 */
#include "claude_code/blocks.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <unordered_set>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace wrenfield::claude_code::blocks {
namespace {

using namespace std::chrono;

// Taking the basis as an argument lets one result seed the next call: hashing pieces in turn
// equals hashing them joined.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t basis) {
  std::uint64_t hash = basis;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::int64_t millis_since_epoch(Instant at) { return floor<milliseconds>(at).time_since_epoch().count(); }

}  // namespace

std::string block_id(std::string_view repo_key, Instant start) {
  // Hashes the repository key, a NUL and the start's milliseconds in decimal.
  const fmt::format_int millis(millis_since_epoch(start));
  const auto hash = [&](std::uint64_t basis) {
    // The innermost call runs first. The NUL keeps key and number apart: "a1" with 23 and "a" with
    // 123 would otherwise feed the same bytes.
    return fnv1a(std::string_view(millis.data(), millis.size()), fnv1a(std::string_view("\0", 1), fnv1a(repo_key, basis)));
  };
  const auto h1 = hash(0xcbf29ce484222325ULL);
  // The same bytes again, from the first basis with its 32-bit halves swapped, for another 64
  // bits.
  const auto h2 = hash(0x84222325cbf29ce4ULL);
  // The lowest 15 base-36 digits of the 128-bit h1:h2, least significant first. Divided in
  // 32-bit limbs, five digits at a time: dividing a 128-bit number is a library call.
  std::array<std::uint64_t, 4> limbs = {h1 >> 32, h1 & 0xffffffffU, h2 >> 32, h2 & 0xffffffffU};
  // This is 60,466,176, below 2^32, so a remainder shifted left by 32 still fits 64 bits and each
  // quotient fits its limb.
  constexpr std::uint64_t kFiveDigits = 36ULL * 36 * 36 * 36 * 36;
  constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string id(15, '0');
  for (std::size_t at = 0; at < id.size(); at += 5) {
    std::uint64_t rest = 0;
    // Long division from the highest limb down; the last remainder holds the next five digits.
    for (auto& limb : limbs) {
      const std::uint64_t value = (rest << 32) | limb;
      limb = value / kFiveDigits;
      rest = value % kFiveDigits;
    }
    for (std::size_t i = at; i < at + 5; ++i, rest /= 36) id[i] = digits[rest % 36];
  }
  return id;
}

std::vector<Stretch> stretches(std::vector<const RepoSpan*> spans) {
  // With starts in order, a span can only touch the last stretch. Spans 10:00-10:10, 10:05-10:20
  // and 10:30-10:40 give 10:00-10:20 and 10:30-10:40.
  std::stable_sort(spans.begin(), spans.end(), [](const RepoSpan* a, const RepoSpan* b) {
    return a->start != b->start ? a->start < b->start : a->end < b->end;
  });
  std::vector<Stretch> result;
  for (const RepoSpan* accepted : spans) {
    // Touching spans belong to one stretch.
    if (!result.empty() && accepted->start <= result.back().end) {
      // A span nested inside the stretch must not shorten it.
      result.back().end = std::max(result.back().end, accepted->end);
    } else {
      result.push_back(Stretch{.start = accepted->start, .end = accepted->end});
    }
    auto& stretch = result.back();
    if (std::find(stretch.turns.begin(), stretch.turns.end(), accepted->turn) == stretch.turns.end()) {
      stretch.turns.push_back(accepted->turn);
    }
    if (accepted->span->prompt) stretch.prompts.emplace_back(accepted->start, &*accepted->span->prompt);
  }
  return result;
}

void build(const repo::Repo& repo, const std::vector<Stretch>& group, std::vector<Block>& out) {
  if (group.empty()) return;
  std::int64_t busy_ms = 0;
  Instant end = group.front().end;
  std::size_t prompt_count = 0;
  for (const auto& stretch : group) {
    busy_ms += duration_cast<milliseconds>(stretch.end - stretch.start).count();
    end = std::max(end, stretch.end);
    prompt_count += stretch.prompts.size();
  }
  // Adding 500 rounds to the nearest second: 499 ms stops here, 500 ms becomes a block of 1
  // second.
  if (busy_ms + 500 < 1000) return;
  std::vector<std::pair<Instant, const Prompt*>> prompts;
  prompts.reserve(prompt_count);
  for (const auto& stretch : group) prompts.insert(prompts.end(), stretch.prompts.begin(), stretch.prompts.end());
  if (prompts.size() > 1) {
    // Sorting comes before the removal so that the earliest copy of a repeated id is kept. Prompts
    // without an id all stay.
    std::stable_sort(prompts.begin(), prompts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::unordered_set<std::string_view> seen(prompts.size());
    std::erase_if(prompts, [&](const auto& prompt) { return !prompt.second->id.empty() && !seen.insert(prompt.second->id).second; });
  }
  std::string description = prompts.empty() ? "Claude Code session" : prompts.front().second->text;
  // Three prompts give the first one's text followed by "(+2 more)".
  if (prompts.size() > 1) fmt::format_to(std::back_inserter(description), FMT_COMPILE(" (+{} more)"), prompts.size() - 1);
  const Instant start = group.front().start;
  out.push_back(Block{.id = block_id(repo.key, start),
                      .repo_key = repo.key,
                      .repo_name = repo.name,
                      .description = std::move(description),
                      .busy_sec = static_cast<std::uint64_t>((busy_ms + 500) / 1000),
                      .prompts = prompts.size(),
                      .start = start,
                      .end = end});
}

std::vector<Block> build_all(const std::vector<RepoSpan>& spans, std::uint32_t merge_gap_min) {
  // Groups in byte order of the repository key; a group's name is its first member's.
  std::map<std::string_view, std::pair<const repo::Repo*, std::vector<const RepoSpan*>>> groups;
  // Spans come in runs of one repository: each run looks its group up once.
  const repo::Repo* run_repo = nullptr;
  std::vector<const RepoSpan*>* members = nullptr;
  for (const auto& accepted : spans) {
    if (accepted.repo != run_repo) {
      // Two Repo objects with one key share a group. Map nodes don't move, so `members` stays
      // valid as groups are added.
      auto& group = groups[accepted.repo->key];
      if (group.first == nullptr) group.first = accepted.repo;
      run_repo = accepted.repo;
      members = &group.second;
    }
    members->push_back(&accepted);
  }
  const auto merge_gap = seconds(static_cast<std::int64_t>(merge_gap_min) * 60);
  std::vector<Block> result;
  for (auto& [key, group] : groups) {
    std::vector<Stretch> current;
    std::unordered_set<std::uint64_t> current_turns;
    Instant current_end;
    for (auto& stretch : stretches(std::move(group.second))) {
      if (!current.empty()) {
        // The pause is measured from the latest end so far, and one exactly as long as the gap
        // still merges.
        const bool close = stretch.start - current_end <= merge_gap;
        // The same turn continuing after a long pause stays in its block.
        const bool same_turn = std::any_of(stretch.turns.begin(), stretch.turns.end(),
                                           [&](std::uint64_t turn) { return current_turns.contains(turn); });
        if (!close && !same_turn) {
          build(*group.first, current, result);
          current.clear();
          current_turns.clear();
        }
      }
      current_end = current.empty() ? stretch.end : std::max(current_end, stretch.end);
      current_turns.insert(stretch.turns.begin(), stretch.turns.end());
      current.push_back(std::move(stretch));
    }
    // The last run has no later stretch to close it.
    build(*group.first, current, result);
  }
  // Blocks with equal starts keep the key order of the map.
  std::stable_sort(result.begin(), result.end(), [](const Block& a, const Block& b) { return a.start < b.start; });
  return result;
}

}  // namespace wrenfield::claude_code::blocks
