/*
 * Feeds small transcripts, built line by line from helpers that take a time in seconds, to the
 * transcript reader and compares the spans of working time that come out. The first tests parse
 * bytes in memory and settle where a span starts, ends and gets its prompt text. The later ones
 * write real files and read them repeatedly through a cached file, which holds the spans and the
 * offset where the next read resumes. Both kinds share expect_spans, so an expected list reads as
 * start, end and, where there is one, prompt text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "claude_code/transcript.h"
#include "claude_code/transcript_reader.h"
#include "claude_code/transcript_lines.h"
#include "temp_dir.h"

namespace wrenfield::claude_code {
namespace {

using namespace testing;

// Times are in seconds and go through at() before comparison. Leaving out the prompt asserts that
// the span carries none; it does not mean "don't care".
struct Expected {
  double start, end;
  std::optional<std::string> prompt = std::nullopt;
};

// Each call makes a new reader, so no counts or state pass from one case to the next.
std::vector<Span> parse(const std::vector<Json>& lines, bool subagent = false) {
  return TranscriptReader().parse_bytes(jsonl(lines), subagent);
}

// The size check must be an ASSERT: it leaves this helper before the loop could index past the
// shorter of the two lists. It does not end the calling test, which goes on after the call.
void expect_spans(const std::vector<Span>& spans, const std::vector<Expected>& expected) {
  ASSERT_EQ(spans.size(), expected.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].start, at(expected[i].start)) << "span " << i;
    EXPECT_EQ(spans[i].end, at(expected[i].end)) << "span " << i;
    EXPECT_EQ(spans[i].prompt ? std::optional(spans[i].prompt->text) : std::nullopt, expected[i].prompt) << "span " << i;
  }
}

struct Case {
  const char* name;
  std::vector<Json> lines;
  std::vector<Expected> spans;
};

TEST(Transcript, CutsSpansWhereClaudeWaited) {
  // Doubles near 910 are about 1e-13 apart, so adding a nanosecond survives the arithmetic and the
  // limit can be tested from both sides.
  const double one_ns = 1e-9;
  // The limit is inclusive: from 10 to 910 is 900 s and stays in one span, 0 to 970. With a
  // nanosecond more, the first span closes at 10 and the next opens at 910 plus that nanosecond,
  // without prompt text because the first span already took it. Waiting for the human breaks a
  // span however short the wait, as in the plan approval, where 30 to 100 is left out. A change of
  // directory leaves no gap: the time from 10 to 20 goes to the new directory's span.
  const std::vector<Case> cases = {
      {"exactly 900 s does not break",
       {prompt(0, "fix it"), assistant(10), assistant(910), assistant(970)},
       {{0, 970, "fix it"}}},
      {"a nanosecond over 900 s breaks",
       {prompt(0, "fix it"), assistant(10), assistant(910 + one_ns), assistant(970)},
       {{0, 10, "fix it"}, {910 + one_ns, 970}}},
      {"a lone line after a long pause adds nothing", {prompt(0, "fix it"), assistant(10), assistant(2000)}, {{0, 10, "fix it"}}},
      {"time never runs backwards", {prompt(0, "a"), assistant(30), assistant(20), assistant(40)}, {{0, 40, "a"}}},
      {"a question to the human ends the span",
       {prompt(0, "a"), asks(30, "q1"), tool_result(30 + 1200, "q1"), assistant(1240)},
       {{0, 30, "a"}, {1230, 1240}}},
      {"a plan approval too", {prompt(0, "a"), asks(30, "p1", "ExitPlanMode"), tool_result(100, "p1"), assistant(110)}, {{0, 30, "a"}, {100, 110}}},
      {"a permission from the configuration does not break",
       {prompt(0, "a"), assistant(10), tool_result(20, "t1", "config"), assistant(30)},
       {{0, 30, "a"}}},
      {"a permission the human gave breaks",
       {prompt(0, "a"), assistant(10), tool_result(20, "t1", "user"), assistant(30)},
       {{0, 10, "a"}, {20, 30}}},
      {"an informational line breaks even a second later",
       {prompt(0, "a"), assistant(10), informational(10.5), assistant(11), assistant(15)},
       {{0, 10, "a"}, {11, 15}}},
      {"a change of directory makes touching spans",
       {prompt(0, "a"), assistant(10), assistant(20, "/w/app/sub"), assistant(25, "/w/app/sub")},
       {{0, 10, "a"}, {10, 25}}},
      {"a turn end closes the turn; later Claude lines are ignored",
       {prompt(0, "a"), assistant(10), turn_end(12), assistant(20), assistant(30)},
       {{0, 12, "a"}}},
      {"a prompt without a human origin has no text", {prompt(0, "a", "/w/app", false), assistant(10)}, {{0, 10}}},
      {"a prompt starting with < has no text", {prompt(0, "  <command-name>/clear</command-name>"), assistant(10)}, {{0, 10}}},
      {"lines before the first prompt are ignored", {assistant(0), assistant(5), prompt(10, "a"), assistant(20)}, {{10, 20, "a"}}},
      {"a zero-length span leaves the prompt for the next", {prompt(0, "a"), asks(0, "q"), tool_result(50, "q"), assistant(60)}, {{50, 60, "a"}}},
  };
  for (const auto& c : cases) {
    // Names the case in failure messages, since the checks sit in a shared helper whose own line
    // says nothing about which row failed.
    SCOPED_TRACE(c.name);
    expect_spans(parse(c.lines), c.spans);
  }
}

TEST(Transcript, TurnsAreCountedInFileOrder) {
  // The second prompt arrives only 10 s after the last line, so it is the prompt and not a pause
  // that starts turn 2. Counting starts at 1.
  const auto spans = parse({prompt(0, "a"), assistant(10), prompt(20, "b"), assistant(30)});
  ASSERT_EQ(spans.size(), 2U);
  EXPECT_EQ(spans[0].turn, 1U);
  EXPECT_EQ(spans[1].turn, 2U);
  EXPECT_EQ(spans[0].cwd, "/w/app");
}

TEST(Transcript, SidechainLinesCountOnlyInSubagentFiles) {
  // The sidechain line lies at 50, well within the 900 s limit. If the main transcript counted it,
  // the span would end at 50 instead of 10; in the subagent's file the same line does stretch the
  // span to 50.
  auto side = assistant(50);
  side["isSidechain"] = true;
  expect_spans(parse({prompt(0, "a"), assistant(10), side}), {{0, 10, "a"}});
  expect_spans(parse({assistant(5), side}, true), {{5, 50}});
}

TEST(Transcript, SubagentFileIsOneTurnWithoutPromptText) {
  // The summary line carries a timestamp, and in a subagent's file that is enough to open the span
  // at 0, before any assistant line.
  const Json summary{{"type", "summary"}, {"timestamp", stamp(0)}};
  // The prompt at 10 neither starts a new turn nor lends its text, and the turn end at 25 does not
  // close the span, which runs on to the line at 40.
  const auto spans = parse({summary, assistant(5), prompt(10, "go on"), assistant(20), turn_end(25), assistant(40)}, true);
  expect_spans(spans, {{0, 40}});
  EXPECT_EQ(spans[0].turn, 1U);
}

TEST(Transcript, PromptTextIsCollapsedAndShortened) {
  // The run of blanks becomes one space, so the text counts 118 + 1 + 2 + 8. Cutting to 119
  // characters leaves the space last; it is dropped before the ellipsis, which is why the expected
  // text has 118 letters and not 119.
  const std::string long_text = std::string(118, 'x') + "  \n\t yz" + std::string(8, 'w');  // 129 characters once collapsed
  EXPECT_EQ(prompt_text(long_text), std::string(118, 'x') + "\u2026");
  // 120 characters is the longest text left whole. One more gives 119 characters and an ellipsis,
  // again 120 in total.
  const std::string exact(120, 'e');
  EXPECT_EQ(prompt_text(exact), exact);
  // Trailing blanks must not count towards the length, or this text would be shortened although
  // nothing visible is lost.
  EXPECT_EQ(prompt_text(exact + " \n " + std::string(100000, ' ')), exact);
  EXPECT_EQ(prompt_text(std::string(121, 'e')), std::string(119, 'e') + "\u2026");
  // The no-break space and the em space collapse like ASCII blanks.
  EXPECT_EQ(prompt_text("  fix \u00a0 the\u2003bug  "), "fix the bug");
  // Text of nothing but blanks gives no prompt at all, not an empty one.
  EXPECT_EQ(prompt_text(" \n "), std::nullopt);
}

TEST(Transcript, PromptFromContentArrayUsesFirstTextItem) {
  Json line = prompt(0, "unused");
  // The image item has no text and is passed over, the second item supplies the prompt, and the
  // third must not be appended to it.
  line["message"]["content"] = Json::array({{{"type", "image"}}, {{"type", "text"}, {"text", "look at this"}}, {{"type", "text"}, {"text", "no"}}});
  expect_spans(parse({line, assistant(10)}), {{0, 10, "look at this"}});
}

TEST(Transcript, DiscoveryFindsProjectAndSubagentTranscriptsOnly) {
  TempDir dir;
  const auto root = dir.path() / "projects";
  // Two depths count: a file directly in a project folder, and one in the subagents folder of a
  // session directly below a project. The others each miss by one thing: upper-case extension,
  // wrong extension, wrong folder name, one level too deep, or no project folder.
  write_file(root / "proj" / "a.jsonl", "");
  write_file(root / "proj" / "b.JSONL", "");
  write_file(root / "proj" / "c.json", "");
  write_file(root / "proj" / "session" / "subagents" / "agent.jsonl", "");
  write_file(root / "proj" / "session" / "other" / "x.jsonl", "");
  write_file(root / "proj" / "deep" / "more" / "subagents" / "y.jsonl", "");
  write_file(root / "top.jsonl", "");
  auto found = discover(root, Instant{});
  std::vector<std::pair<std::string, bool>> names;
  for (const auto& file : found) names.emplace_back(std::filesystem::path(file.path).lexically_relative(root).string(), file.subagent);
  // Sorted here so that the test does not depend on the order in which folders are listed.
  std::sort(names.begin(), names.end());
  const std::vector<std::pair<std::string, bool>> expected = {{"proj/a.jsonl", false}, {"proj/session/subagents/agent.jsonl", true}};
  EXPECT_EQ(names, expected);
  // With the floor an hour ahead, the files written just now are too old and none is found.
  EXPECT_TRUE(discover(root, now() + std::chrono::hours(1)).empty()) << "files older than the floor are left out";
  EXPECT_TRUE(discover(dir.path() / "missing", Instant{}).empty());
}

// Starts from an empty CachedFile, so the file is read whole. The growth test uses this as the
// reference for a read done in steps.
std::vector<Span> read_file(const std::filesystem::path& path, bool subagent = false) {
  CachedFile file;
  TranscriptReader().read(path, subagent, file);
  return file.spans();
}

TEST(TranscriptFile, AnythingButARegularFileYieldsNoSpans) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "looks-like.jsonl");
  EXPECT_TRUE(read_file(dir.path() / "looks-like.jsonl").empty());
  EXPECT_TRUE(read_file(dir.path() / "missing.jsonl").empty());
  // Nobody writes to this pipe: opening it must not wait for a writer.
  const auto pipe = dir.path() / "pipe.jsonl";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_TRUE(read_file(pipe).empty());
}

TEST(TranscriptFile, ALineOverTheLimitIsSkippedAndCounted) {
  TempDir dir;
  const auto path = dir.path() / "t.jsonl";
  Json huge = assistant(20);
  // The text alone exceeds the limit of 4096 bytes and spreads the line over many 512-byte chunks,
  // so the reader has to keep skipping across chunk borders.
  huge["message"]["content"][0]["text"] = std::string(5000, 'x');
  // The long line sits between two of the turn's lines, then ends the file without a line feed.
  write_file(path, jsonl({prompt(0, "a"), assistant(10), huge, assistant(30)}) + huge.dump());
  TranscriptReader reader(/*chunk_size=*/512, /*line_limit=*/4096);
  CachedFile file;
  reader.read(path, false, file);
  // The line at 30 follows the skipped one and still counts, so skipping ends exactly at the line
  // feed.
  expect_spans(file.spans(), {{0, 30, "a"}});
  EXPECT_EQ(reader.counts().long_lines, 2U);
  // The last long line is counted although it is unfinished, yet the offset stays at its first
  // byte because no line feed has closed it.
  EXPECT_EQ(file.offset, std::filesystem::file_size(path) - huge.dump().size()) << "reading resumes at the unfinished long line";
}

TEST(TranscriptFile, AGrownFileIsReadFromItsLastCompleteLine) {
  TempDir dir;
  const auto path = dir.path() / "t.jsonl";
  const auto first = jsonl({prompt(0, "a"), assistant(10), asks(20, "q")});
  // The last line is cut in the middle, as when Claude Code is still writing it.
  const auto cut_line = tool_result(1300, "q").dump();
  write_file(path, first + cut_line.substr(0, 30));
  TranscriptReader reader;
  CachedFile file;
  reader.read(path, false, file);
  expect_spans(file.spans(), {{0, 20, "a"}});
  // The 30 bytes of the cut line were read but not consumed: the offset stands right after the
  // last line feed.
  EXPECT_EQ(file.offset, first.size());

  const auto rest = cut_line.substr(30) + "\n" + jsonl({assistant(1310), turn_end(1312), prompt(1400, "b"), assistant(1410)});
  std::ofstream(path, std::ios::app | std::ios::binary) << rest;
  // The counts add up over the reader's life, so the second read is measured as a difference.
  const auto bytes_before = reader.counts().bytes;
  reader.read(path, false, file);
  EXPECT_EQ(reader.counts().bytes - bytes_before, 30 + rest.size()) << "only the unfinished line and what follows are read";
  // Reading in two steps must give the same spans as reading the finished file once.
  EXPECT_EQ(file.spans(), read_file(path));
  // The answer at 1300 belongs to the question at 20 from the first read, so the state of the open
  // turn has to survive between reads.
  expect_spans(file.spans(), {{0, 20, "a"}, {1300, 1312}, {1400, 1410, "b"}});
}

TEST(TranscriptFile, AFileRewrittenRatherThanGrownIsReadAgainWhole) {
  TempDir dir;
  const auto path = dir.path() / "t.jsonl";
  write_file(path, jsonl({prompt(0, "a"), assistant(10)}));
  CachedFile file;
  TranscriptReader reader;
  reader.read(path, false, file);
  // Rewritten in place: other lines, then more.
  write_file(path, jsonl({prompt(100, "b"), assistant(110), assistant(120)}));
  reader.read(path, false, file);
  // The new text is longer than the old one, so its size alone looks like growth. Resuming at the
  // old offset would have kept the span of prompt "a".
  expect_spans(file.spans(), {{100, 120, "b"}});
  // Replaced by another file under the same name.
  std::filesystem::remove(path);
  write_file(path, jsonl({prompt(0, "c"), assistant(10), assistant(30)}));
  reader.read(path, false, file);
  expect_spans(file.spans(), {{0, 30, "c"}});
  // Shorter than what was read.
  write_file(path, jsonl({prompt(0, "d"), assistant(5)}));
  reader.read(path, false, file);
  // The stored offset now lies beyond the end of the file, and the spans read before must go.
  expect_spans(file.spans(), {{0, 5, "d"}});
}

// `line` with a member added that brings its text to exactly `bytes`.
std::string padded(Json line, std::size_t bytes) {
  // The empty member is added before measuring, so its name and quotes are already in the size. If
  // that gives 200 bytes and 300 are wanted, 100 letters are filled in, one byte each and none
  // escaped. The target must not be below the measured size, as the unsigned subtraction would
  // wrap.
  line["pad"] = "";
  const std::size_t size = line.dump().size();
  line["pad"] = std::string(bytes - size, 'x');
  return line.dump();
}

TEST(TranscriptFile, LinesOverTheLimitAreSkippedUnreadAndCountedPerFile) {
  constexpr std::size_t kMax = 300;
  const auto line = [](const Json& json) { return json.dump() + "\n"; };
  const std::string start = line(prompt(0, "a")) + line(assistant(10));
  struct LongCase {
    const char* name;
    std::string text;
    std::vector<Expected> spans;
    std::uint64_t long_lines;
  };
  // The limit applies to the line without its ending: 300 bytes followed by a carriage return and
  // line feed are read, 301 bytes are skipped. A skipped line adds no time either, so the spans
  // show which lines got through.
  const std::vector<LongCase> cases = {
      {"a long line between others", start + padded(assistant(30), 5000) + "\n" + line(assistant(20)), {{0, 20, "a"}}, 1},
      {"long lines back to back", start + padded(assistant(30), kMax + 1) + "\r\n" + padded(assistant(40), 900) + "\n", {{0, 10, "a"}}, 2},
      {"a long last line without a line feed", start + padded(assistant(30), 5000), {{0, 10, "a"}}, 1},
      {"a last line one byte over the limit", start + padded(assistant(30), kMax + 1), {{0, 10, "a"}}, 1},
      {"lines of exactly the limit are read", start + padded(assistant(30), kMax) + "\r\n" + padded(assistant(40), kMax), {{0, 40, "a"}}, 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Small chunks cut lines at many places, with size 1 even between carriage return and line
    // feed, while 4096 takes in several short lines at once. The result may not depend on it, nor
    // on the helper setting.
    for (const std::size_t chunk : {1, 7, 64, 4096}) {
      for (const bool helped : {false, true}) {
        // A new reader for each combination, because its counts would otherwise add up.
        TranscriptReader reader(chunk, kMax);
        reader.set_helper(helped);
        expect_spans(reader.parse_bytes(c.text, false), c.spans);
        EXPECT_EQ(reader.counts().long_lines, c.long_lines) << "chunk " << chunk << (helped ? ", helped" : "");
      }
    }
    const auto path = dir.path() / "t.jsonl";
    write_file(path, c.text);
    TranscriptReader reader(7, kMax);
    CachedFile file;
    reader.read(path, false, file);
    expect_spans(file.spans(), c.spans);
    EXPECT_EQ(file.long_lines(), c.long_lines);
    EXPECT_EQ(reader.counts().long_lines, c.long_lines);
    // Grown by a line feed and read again: the count stays the file's, not the sum of the reads.
    std::ofstream(path, std::ios::app | std::ios::binary) << "\n";
    // A long last line without a line feed is met again by this second read, and must still count
    // once for the file.
    reader.read(path, false, file);
    EXPECT_EQ(file.long_lines(), c.long_lines);
  }
}

}  // namespace
}  // namespace wrenfield::claude_code
