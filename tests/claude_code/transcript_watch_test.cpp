/*
 * Checks that a TranscriptWatch can stand in for listing the folders again. Each case builds a
 * fresh tree, restarts the watch, lets discover() list the tree with it, makes one change and then
 * asks for the changes. The answer is either the list of transcripts touched or nullopt, which
 * means that the folders have to be listed anew. A linked transcript is named in each list,
 * whether or not its target changed.
 */
#include "claude_code/transcript_watch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "claude_code/transcript.h"
#include "claude_code/transcript_lines.h"
#include "temp_dir.h"

namespace wrenfield::claude_code {
namespace {

namespace fs = std::filesystem;
using namespace claude_code::testing;
using Changed = TranscriptWatch::Changed;

// The temporary stream is flushed and closed at the end of the statement, so the write is complete
// before the watch is asked.
void append(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::app | std::ios::binary) << text; }

TEST(TranscriptWatch, NamesTheTranscriptsChangedAndAsksForAListingWhenFoldersChange) {
  TempDir dir;
  const auto root = dir.path() / "projects";
  const auto outside = dir.path() / "outside";
  const auto a = root / "proj" / "a.jsonl";
  const auto agent = root / "proj" / "session" / "subagents" / "agent.jsonl";
  const auto link = root / "proj" / "linked.jsonl";
  const auto target = outside / "target.jsonl";
  const auto line = jsonl({informational(0)});

  struct Case {
    std::string name;
    std::function<void()> change;
    // An empty list says that nothing else changed; nullopt says that the watch cannot tell and a
    // listing is needed.
    std::optional<std::vector<Changed>> expected;  // besides the linked transcript, always named
  };
  // Changes to plain transcripts in folders already listed give names. New folders at the levels
  // where transcripts may lie, new links and removed folders give nullopt, since the set of places
  // to watch has changed.
  const std::vector<Case> cases = {
      {"nothing", [] {}, std::vector<Changed>{}},
      {"a transcript grows", [&] { append(a, line); }, std::vector<Changed>{{a.string(), false}}},
      {"a subagent's transcript is touched",
       [&] {
         // Leaves the access time alone and sets the modification time back to 2001. The content
         // stays the same, so being touched is enough to be named, even with an older time.
         const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, {.tv_sec = 1'000'000'000, .tv_nsec = 0}};
         ::utimensat(AT_FDCWD, agent.c_str(), times, 0);
       },
       std::vector<Changed>{{agent.string(), true}}},
      {"a transcript is written twice and removed",
       [&] {
         // Three events on one path must give a single entry, and the file is named although it no
         // longer exists.
         append(a, line);
         append(a, line);
         fs::remove(a);
       },
       std::vector<Changed>{{a.string(), false}}},
      {"a transcript appears, and one is moved in",
       [&] {
         write_file(root / "proj" / "new.jsonl", line);
         // Written outside the root and then renamed into it, so the project folder sees a move
         // and no write.
         write_file(outside / "moved.jsonl", line);
         fs::rename(outside / "moved.jsonl", root / "proj" / "moved.jsonl");
       },
       std::vector<Changed>{{(root / "proj" / "moved.jsonl").string(), false}, {(root / "proj" / "new.jsonl").string(), false}}},
      {"the linked transcript's target grows", [&] { append(target, line); }, std::vector<Changed>{}},
      {"other files are written in a session's folder", [&] { write_file(root / "proj" / "session" / "tool.txt", line); },
       std::vector<Changed>{}},
      {"a session's folder appears", [&] { fs::create_directories(root / "proj" / "session2"); }, std::nullopt},
      {"a subagents folder appears", [&] { fs::create_directories(root / "proj" / "old-session" / "subagents"); }, std::nullopt},
      {"a project appears", [&] { fs::create_directories(root / "proj2"); }, std::nullopt},
      {"a linked transcript appears", [&] { fs::create_symlink(target, root / "proj" / "linked2.jsonl"); }, std::nullopt},
      {"the subagents folder is removed", [&] { fs::remove_all(agent.parent_path()); }, std::nullopt},
      {"the root is removed", [&] { fs::remove_all(root); }, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The changes remove folders and leave files behind, so each case starts from the same rebuilt
    // tree.
    fs::remove_all(root);
    fs::remove_all(outside);
    write_file(a, line);
    write_file(agent, line);
    write_file(target, line);
    fs::create_directories(root / "proj" / "old-session");
    fs::create_symlink(target, link);

    const auto watch = TranscriptWatch::open();
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->changes(), std::nullopt) << "nothing is known before a listing";
    // The order matters: restart first, then the listing that is given the watch, then the change.
    // A change made before the listing would be part of it.
    watch->restart();
    // The three are the project's transcript, the subagent's and the link.
    EXPECT_EQ(discover(root, Instant{}, watch.get()).size(), 3U);
    test.change();
    auto expected = test.expected;
    if (expected) {
      expected->push_back({link.string(), false});
      // The link is appended last, while the answer is expected in sorted order.
      std::sort(expected->begin(), expected->end());
    }
    EXPECT_EQ(watch->changes(), expected);
  }
}

// No folder exists that could report the root's appearance here, so the answer stays nullopt even
// after a restart and a listing.
TEST(TranscriptWatch, AMissingRootIsListedEachTime) {
  TempDir dir;
  const auto watch = TranscriptWatch::open();
  ASSERT_TRUE(watch);
  watch->restart();
  EXPECT_TRUE(discover(dir.path() / "missing", Instant{}, watch.get()).empty());
  EXPECT_EQ(watch->changes(), std::nullopt);
}

}  // namespace
}  // namespace wrenfield::claude_code
