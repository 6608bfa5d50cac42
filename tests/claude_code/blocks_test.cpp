/*
 * Checks how spans of work are grouped into blocks: their ids, which spans join, how busy time is
 * counted and what the description says. The span helper builds the input, storing each span in a
 * deque and handing out a RepoSpan that points into it. The tests pass lists of these to build_all
 * with a merge gap in minutes and compare the blocks that come back. One table of fixed strings
 * pins block_id, so the merge cases can use the function itself for the ids they expect.
 */
#include <gtest/gtest.h>

#include "claude_code/blocks.h"

#include <deque>
#include "claude_code/transcript_lines.h"

namespace wrenfield::claude_code::blocks {
namespace {

using namespace claude_code::testing;
using std::chrono::milliseconds;

const repo::Repo kApp{.key = "/w/app", .name = "app"};

// Spans outlive the pass that reads them.
std::deque<Span> kept;

// Times are in seconds, fractions allowed. The result keeps the address of repo, so pass a named
// object that outlives the use, never a temporary. Without a prompt the span only continues a
// turn.
RepoSpan span(double start, double end, std::uint64_t turn, std::optional<std::string> prompt = std::nullopt,
              const repo::Repo& repo = kApp, std::string prompt_id = "") {
  std::optional<Prompt> opened;
  if (prompt) opened = Prompt{.text = std::move(*prompt), .id = std::move(prompt_id)};
  // Adding to the end of a deque leaves references to earlier elements valid, so spans made for
  // one list stay usable while more are added. A vector could move them as it grows.
  const auto& kept_span = kept.emplace_back(Span{.cwd = repo.key, .turn = turn, .prompt = std::move(opened), .start = at(start), .end = at(end)});
  return RepoSpan{.repo = &repo, .span = &kept_span, .turn = turn, .start = kept_span.start, .end = kept_span.end};
}

TEST(Blocks, IdsAreStableBase36OfTheKeyAndStartMillisecond) {
  // Worked out by hand once (FNV-1a 64 twice, 128-bit number, 15 base-36 digits, lowest first).
  EXPECT_EQ(block_id("/w/app", at(0)), "ansxdo8vwrxa9s2");
  EXPECT_EQ(block_id("/w/app", at(0.0009)), "ansxdo8vwrxa9s2") << "sub-millisecond part dropped";
  EXPECT_EQ(block_id("/w/app", at(0.001)), "dn3uwcenzbijr0o");
  EXPECT_EQ(block_id("", Instant{}), "ksl4ej7ec4a5hro");
  EXPECT_EQ(block_id("/home/ana/wrenfield", *parse_rfc3339("2025-01-02T03:04:05.120Z")), "yfht2oy1bbsxz8z");
  // One nanosecond before the epoch belongs to millisecond -1. Truncation toward zero would give
  // it the same id as the epoch itself.
  EXPECT_EQ(block_id("/w/app", Instant{} - std::chrono::nanoseconds(1)), "g8xumb7051vbamq") << "floored before 1970";
}

struct MergeCase {
  const char* name;
  std::uint32_t merge_gap_min;
  std::vector<RepoSpan> spans;
  std::vector<std::pair<double, std::uint64_t>> blocks;  // start, busySec
};

// The gap runs from the end of one span to the start of the next and is inclusive: with 5 minutes,
// 60 to 360 is 300 seconds and joins, 60 to 420 is 360 and splits. Spans of the same turn join
// whatever the gap. Overlaps count once, so 0 to 100 and 50 to 150 give 150 busy seconds, not 200.
TEST(Blocks, MergesCloseWorkAndCountsOnlyBusyTime) {
  const std::vector<MergeCase> cases = {
      {"4 minutes apart join; busy is the sum", 5, {span(0, 60, 1), span(300, 330, 2)}, {{0, 90}}},
      {"6 minutes apart split", 5, {span(0, 60, 1), span(420, 450, 2)}, {{0, 60}, {420, 30}}},
      {"exactly the merge gap joins", 5, {span(0, 60, 1), span(360, 380, 2)}, {{0, 80}}},
      {"gap 0: two turns 30 s apart split", 0, {span(0, 60, 1), span(90, 100, 2)}, {{0, 60}, {90, 10}}},
      {"gap 0: one turn paused an hour stays one", 0, {span(0, 60, 1), span(3660, 3700, 1)}, {{0, 100}}},
      {"overlapping sessions count once", 5, {span(0, 100, 11), span(50, 150, 21)}, {{0, 150}}},
      {"touching spans are one stretch", 0, {span(0, 10, 1), span(10, 20, 2)}, {{0, 20}}},
      {"under half a second makes no block", 5, {span(0, 0.499, 1)}, {}},
      {"exactly half a second makes one second", 5, {span(0, 0.5, 1)}, {{0, 1}}},
      {"each stretch counts whole milliseconds", 0, {span(0, 0.2504, 1), span(100, 100.2499, 1)}, {}},
  };
  // Busy time is rounded to the nearest second, and a block rounding to zero is dropped. In the
  // last case the stretches of 250.4 and 249.9 ms count as 250 and 249, giving 499 and no block,
  // although their exact sum is over 500.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto built = build_all(c.spans, c.merge_gap_min);
    ASSERT_EQ(built.size(), c.blocks.size());
    for (std::size_t i = 0; i < built.size(); ++i) {
      EXPECT_EQ(built[i].start, at(c.blocks[i].first));
      EXPECT_EQ(built[i].busy_sec, c.blocks[i].second);
      // A block takes its id from its first span's start, so later work joined to it leaves the id
      // unchanged.
      EXPECT_EQ(built[i].id, block_id("/w/app", at(c.blocks[i].first)));
    }
  }
}

// The earliest prompt by time is named, whatever the order of the list, and the number added is
// the total less one. With no prompt at all a fixed text is used.
TEST(Blocks, DescriptionNamesTheEarliestPromptAndCountsTheRest) {
  auto one = build_all({span(0, 10, 1)}, 5);
  EXPECT_EQ(one.at(0).description, "Claude Code session");
  EXPECT_EQ(one.at(0).prompts, 0U);
  // Prompts at 09:58 and 10:00, the later one listed first.
  auto two = build_all({span(120, 130, 2, "second"), span(0, 10, 1, "first")}, 5);
  EXPECT_EQ(two.at(0).description, "first (+1 more)");
  EXPECT_EQ(two.at(0).prompts, 2U);
  EXPECT_EQ(two.at(0).end, at(130));
  auto three = build_all({span(0, 10, 1, "a"), span(20, 30, 2, "b"), span(40, 50, 3, "c")}, 5);
  EXPECT_EQ(three.at(0).description, "a (+2 more)");
}

TEST(Blocks, APromptFoundTwiceByItsIdCountsOnce) {
  // A resumed session repeats the original's lines: the same prompt at the same time in two files.
  const auto built = build_all({span(0, 60, 11, "fix it", kApp, "u-1"), span(0, 60, 21, "fix it", kApp, "u-1"),
                                span(90, 100, 22, "then this", kApp, "u-2"), span(120, 130, 23, "no id"), span(140, 150, 24, "no id")},
                               5);
  ASSERT_EQ(built.size(), 1U);
  EXPECT_EQ(built[0].description, "fix it (+3 more)");
  EXPECT_EQ(built[0].prompts, 4U) << "prompts without an id are each counted";
  // The two copies cover the same 60 seconds and count once; the three later spans add 10 each.
  EXPECT_EQ(built[0].busy_sec, 90U);
}

TEST(Blocks, RepositoriesAreSeparateAndResultSortedByStart) {
  const repo::Repo lib{.key = "/w/lib", .name = "lib"};
  // Another directory of the same repository, resolved under another name: one group, named by its first span.
  const repo::Repo app_elsewhere{.key = "/w/app", .name = "app elsewhere"};
  // The two spans of /w/app are 1990 seconds apart, beyond the 300 allowed, so they form two
  // blocks with the other repository's block between them by start.
  const auto built =
      build_all({span(100, 110, 7, std::nullopt, lib), span(0, 10, 8), span(2000, 2010, 9, std::nullopt, app_elsewhere)}, 5);
  ASSERT_EQ(built.size(), 3U);
  EXPECT_EQ(built[0].repo_key, "/w/app");
  EXPECT_EQ(built[1].repo_key, "/w/lib");
  EXPECT_EQ(built[1].repo_name, "lib");
  EXPECT_EQ(built[2].start, at(2000));
  // The name comes from the group's first span, even though this block's only span was resolved as
  // "app elsewhere".
  EXPECT_EQ(built[2].repo_name, "app");
}

}  // namespace
}  // namespace wrenfield::claude_code::blocks
