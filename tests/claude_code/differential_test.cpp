// The fast transcript reader against a plain one: the whole file read, decoded with U+FFFD,
// split at line feeds, every line parsed by nlohmann/json.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "claude_code/plain_reader.h"
#include "claude_code/transcript_lines.h"
#include "claude_code/transcript_reader.h"
#include "core/utf8.h"
#include "temp_dir.h"

namespace wrenfield::claude_code {
namespace {

namespace fs = std::filesystem;
using namespace claude_code::testing;

std::optional<OwnedLine> fast_line(LineReader& reader, const std::string& line) { return read_line_fast(reader, line); }

std::vector<Span> read_file(TranscriptReader& reader, const fs::path& path, bool subagent) {
  CachedFile file;
  reader.read(path, subagent, file);
  return file.spans();
}

std::string read_all(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A valid line of each kind with `member` spliced in just after the opening brace.
std::string with(const std::string& member, const Json& base) {
  auto text = base.dump();
  return "{" + member + (text.size() > 2 ? "," : "") + text.substr(1);
}

std::vector<std::string> edge_lines() {
  const auto a = assistant(10);
  const auto p = prompt(5, "fix it");
  const auto ts = R"("timestamp":")" + stamp(7) + R"(")";
  std::string deep_ok(100, '[');
  deep_ok += std::string(100, ']');
  std::string deep(3000, '[');
  deep += std::string(3000, ']');
  std::string nested_objects;
  for (int i = 0; i < 700; ++i) nested_objects += R"({"a":)";
  nested_objects += "1" + std::string(700, '}');
  std::vector<std::string> lines = {
      p.dump(), a.dump(), asks(12, "q1").dump(), tool_result(13, "q1").dump(), tool_result(14, "t", "config").dump(),
      tool_result(15, "t", "user").dump(), turn_end(16).dump(), informational(17).dump(),
      // Invalid UTF-8 inside strings is replaced; outside them it breaks the line.
      R"({"type":"user","origin":{"kind":"human"},)" + ts + R"(,"message":{"content":"fix \xff\xfe the \xe2\x82 bug \xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80"}})",
      R"({"type":"assistant",)" + ts + R"(,"cwd":"/w/\xf0\x9f\x98"})",
      R"({"type":"assistant",)" + ts + ",\xff" + R"("x":1})",
      R"({"type":"assistant",)" + ts + R"(,"x":"ok"}  )" "\xff",
      // Repeated keys keep their last value.
      with(R"("type":"user")", a), with(R"("timestamp":5)", a), R"({"type":"assistant",)" + ts + R"(,"timestamp":7})",
      with(R"("message":{"content":[{"type":"tool_result","tool_use_id":"q"}]},"type":"user")", Json{{"timestamp", stamp(7)}}),
      R"({"type":"user",)" + ts + R"(,"message":{"content":"a","content":[{"type":"text","text":"b","text":"c"}]},"origin":{"kind":"human","kind":1},"turnOrigin":"human"})",
      R"({"type":"user",)" + ts + R"(,"message":{"content":[{"type":"tool_result","tool_use_id":"q","tool_use_id":2}]}})",
      // A type that turns the line into a human's prompt only after its texts were seen.
      R"({"type":"assistant",)" + ts + R"(,"message":{"content":[{"type":"text","text":"from \"the\" human"}]},"origin":{"kind":"human"},"type":"user"})",
      // Escapes in keys and values.
      R"({"\u0074ype":"assist\u0061nt",)" + ts + R"(,"cwd":"\/w\/\u00e9\ud83d\ude80"})",
      R"({"type":"assistant","\u0074imestamp":")" + stamp(7) + R"("})", R"({"type":"assistant","time\u0073tamp":")" + stamp(7) + R"("})",
      R"({"type":"user","origin":{"kind":"human"},)" + ts + R"(,"message":{"content":"line\none\ttab \"q\" \\ \u2003 end"}})",
      // Members nobody reads that are JSON, and faults in them that break the line for any reader:
      // a control character in a string, a value followed by another.
      with(R"("x":-1e-400)", a), with(R"("x":123456789012345678901234567890)", a), with(R"("x":1E+2)", a),
      with(R"("x":"\ud83d\ude80")", a), with("\"x\":\"a\tb\"", a), with("\"x\x01\":1", a), with(R"("x":"a"b)", a),
      a.dump() + " x", a.dump() + a.dump(), a.dump().substr(0, 40), a.dump() + "}", "\xEF\xBB\xBF" + a.dump(),
      // A NUL byte is never JSON, after the value as anywhere else, even where nlohmann/json stops reading.
      a.dump() + std::string(3, '\0'), a.dump() + std::string(1, '\0') + "x", with(std::string("\"x\":\"a\0b\"", 8), a),
      a.dump() + " " + std::string(1, '\0') + "x", std::string(1, '\0') + a.dump(),
      // Not objects, empty, white space.
      "[1,2]", R"("text")", "42", "null", "", "   \t", "\r",
      // Nesting.
      with(R"("x":)" + deep_ok, a), with(R"("x":)" + deep, a), with(R"("x":)" + nested_objects, a),
      // Shapes the classification must read exactly.
      with(R"("isSidechain":"true")", a), with(R"("isSidechain":true)", a), with(R"("isMeta":true)", p), with(R"("isMeta":1)", p),
      with(R"("origin":["human"])", p), with(R"("origin":{"kind":["human"]})", p), with(R"("turnOrigin":"human")", prompt(5, "x", "/w", false)),
      with(R"("permissionDecision":{"source":7})", tool_result(20, "t")), with(R"("permissionDecision":"user")", tool_result(20, "t")),
      R"({"type":"user",)" + ts + R"(,"message":{"content":[1,"s",{"type":"text"},{"type":"text","text":"second"}]},"origin":{"kind":"human"}})",
      R"({"type":"user",)" + ts + R"(,"message":{"content":[]},"origin":{"kind":"human"}})",
      R"({"type":"user",)" + ts + R"(,"message":{"content":{"type":"text"}}})",
      R"({"type":"user",)" + ts + R"(,"message":[{"content":"x"}]})",
      R"({"type":"assistant",)" + ts + R"(,"message":{"content":[{"type":"tool_use","id":"q","name":"AskUserQuestion"},{"type":"tool_use","id":1,"name":"ExitPlanMode"},{"type":"tool_use","id":"r","name":"ExitPlanMode","name":null}]}})",
      R"({"type":"system","subtype":"turn_duration","timestamp":"2025-03-10T11:00:00+02:00"})",
      R"({"type":"system","subtype":"informational","timestamp":"2025-03-10t09:00:07.123456789z"})",
      R"({"type":"assistant","timestamp":"2025-03-10 09:00:07Z"})", R"({"type":"assistant","timestamp":"2025-02-30T09:00:07Z"})",
      // A half-megabyte tool result.
      R"({"type":"user",)" + ts + R"(,"message":{"content":[{"type":"tool_result","tool_use_id":"t","content":")" +
          std::string(512 * 1024, 'x') + R"(\n\"end\""}]}})",
  };
  return lines;
}

// A member nobody reads that is not JSON, spliced into a valid line: the fast reader passes it
// over by its brackets and reads the line as if it were not there.
std::vector<std::string> unread_faults() {
  std::vector<std::string> members = {
      R"("x":01)", R"("x":1.)", R"("x":-)", R"("x":1e400)", R"("x":tru)", R"("x":nulll)", R"("x":True)", R"("x":[1 2])",
      R"("x":[1,2,])", R"("x":{"a":1,})", R"("x":{"a" 1})", R"("x":{1:2})", R"("x":[1,2})",
      // Nesting deeper than any reader should follow on a stack.
      R"("x":)" + std::string(20'000, '[') + std::string(20'000, ']'),
      R"("x":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']')};
  // Escapes in a long string and in a key, at every place within a block of sixteen bytes.
  for (const std::string escape : {R"(\q)", R"(\\\q)", R"(\u12)", R"(\ud800x)", R"(\udc00)", R"(\ud83d\u0041)", R"(\u12g4)"}) {
    for (std::size_t at = 0; at < 17; ++at) {
      members.push_back(R"("x":")" + std::string(at, 'x') + escape + std::string(20, 'y') + R"(")");
      members.push_back(R"("x":{")" + std::string(at, 'x') + escape + R"(":1})");
    }
  }
  return members;
}

TEST(FastReader, ReadsEveryEdgeLineAsThePlainReaderDoes) {
  LineReader reader;
  for (const auto& line : edge_lines()) {
    EXPECT_EQ(fast_line(reader, line), read_line_plain(lossy_utf8(line))) << line.substr(0, 300);
  }
}

// What the tracker does not read is not checked: a fault there costs the line nothing.
TEST(FastReader, PassesOverFaultsInMembersNobodyReads) {
  LineReader reader;
  for (const auto& base : {assistant(10), prompt(5, "fix it"), tool_result(13, "q1")}) {
    const auto expected = read_line_plain(base.dump());
    ASSERT_TRUE(expected);
    for (const auto& member : unread_faults()) {
      EXPECT_EQ(fast_line(reader, with(member, base)), expected) << member.substr(0, 100);
      // Inside the message, beside the content that is read.
      auto text = base.dump();
      const auto message = text.find(R"("message":{)");
      ASSERT_NE(message, std::string::npos);
      text.insert(message + 11, member + ",");
      EXPECT_EQ(fast_line(reader, text), expected) << member.substr(0, 100);
    }
  }
}

// A line cut short, as the last line of a transcript being written is, is never read in part.
TEST(FastReader, RefusesEveryLineCutShort) {
  LineReader reader;
  for (const auto& line : {assistant(10).dump(), asks(12, "q1").dump(), tool_result(13, "q1").dump(), prompt(5, "fix \"it\"").dump()}) {
    for (std::size_t cut = 0; cut + 1 < line.size(); ++cut) {
      EXPECT_EQ(fast_line(reader, line.substr(0, cut)), std::nullopt) << line.substr(0, cut);
    }
  }
}

TEST(FastReader, SplitsLinesAsThePlainReaderAcrossChunkBoundaries) {
  // Tiny chunks go over the short lines only, to keep the test quick; larger ones over all.
  for (const bool long_lines : {false, true}) {
    std::string text;
    std::size_t n = 0;
    for (const auto& line : edge_lines()) {
      if (long_lines || line.size() < 4096) text += line + (++n % 3 == 0 ? "\r\n" : "\n");
    }
    // A turn around the edge lines so that they change spans, then a last line without a line feed.
    text = jsonl({prompt(0, "start")}) + text + jsonl({assistant(30)}) + "\r\n\n" + assistant(40).dump();
    const auto expected = plain_spans(text, false);
    const auto expected_subagent = plain_spans(text, true);
    ASSERT_FALSE(expected.empty());
    const auto chunks = long_lines ? std::vector<std::size_t>{4093, std::size_t{1} << 20} : std::vector<std::size_t>{1, 7, 64};
    for (const std::size_t chunk : chunks) {
      EXPECT_EQ(TranscriptReader(chunk).parse_bytes(text, false), expected) << "chunk " << chunk;
      EXPECT_EQ(TranscriptReader(chunk).parse_bytes(text, true), expected_subagent) << "chunk " << chunk;
    }
    TempDir dir;
    write_file(dir.path() / "t.jsonl", text);
    for (const bool helped : {false, true}) {
      TranscriptReader reader(4093);
      reader.set_helper(helped);
      EXPECT_EQ(read_file(reader, dir.path() / "t.jsonl", false), expected) << "helped " << helped;
      EXPECT_EQ(read_file(reader, dir.path() / "t.jsonl", true), expected_subagent) << "helped " << helped;
    }
  }
}

// Lines the helper reads keep their place: prompts, questions put to the human and their
// answers, in turns that straddle every split.
TEST(FastReader, AHelperKeepsEveryLineInItsPlace) {
  std::vector<Json> lines;
  for (int turn = 0; turn < 60; ++turn) {
    const double t = 600.0 * turn;
    const auto id = "q" + std::to_string(turn);
    lines.push_back(prompt(t, "turn " + std::to_string(turn), turn % 2 == 0 ? "/w/app" : "/w/other"));
    lines.push_back(asks(t + 10, id, turn % 3 == 0 ? "ExitPlanMode" : "AskUserQuestion"));
    lines.push_back(tool_result(t + 200, id, turn % 4 == 0 ? "config" : "user"));
    lines.push_back(assistant(t + 210));
    lines.push_back(turn_end(t + 220));
  }
  const auto text = jsonl(lines);
  const auto expected = plain_spans(text, false);
  for (const std::size_t chunk : {std::size_t{30}, std::size_t{700}, std::size_t{4093}, kDefaultChunk}) {
    TranscriptReader reader(chunk);
    reader.set_helper(true);
    EXPECT_EQ(reader.parse_bytes(text, false), expected) << "chunk " << chunk;
  }
}

TEST(FastReader, MatchesThePlainReaderOnAGeneratedCorpus) {
  TempDir dir;
  const auto command = std::string(WRENFIELD_PYTHON) + " " + WRENFIELD_SOURCE_DIR +
                       "/bench/claude_code/generate_corpus.py --size-mb 1.5 --files 8 --big-mb 0.5 --seed 11 --out " +
                       dir.path().string() + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::size_t files = 0, spans = 0;
  TranscriptReader reader;
  TranscriptReader small_chunks(4096);
  TranscriptReader helped(kDefaultChunk);
  helped.set_helper(true);
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    const bool subagent = entry.path().parent_path().filename() == "subagents";
    const auto expected = plain_spans(read_all(entry.path()), subagent);
    EXPECT_EQ(read_file(reader, entry.path(), subagent), expected) << entry.path();
    EXPECT_EQ(read_file(small_chunks, entry.path(), subagent), expected) << entry.path();
    EXPECT_EQ(read_file(helped, entry.path(), subagent), expected) << entry.path();
    ++files;
    spans += expected.size();
  }
  EXPECT_GE(files, 5U);
  EXPECT_GE(spans, 20U);
}

// The fuzzer's seeds and every input it ever found wrong, as the fuzz target checks them.
TEST(FastReader, MatchesThePlainReaderOnTheFuzzCorpus) {
  LineReader reader;
  std::size_t inputs = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(WRENFIELD_SOURCE_DIR) / "fuzz/claude_code/corpus/transcript")) {
    const auto data = read_all(entry.path());
    if (data.empty()) continue;
    ++inputs;
    const std::string_view bytes = std::string_view(data).substr(1);
    for_each_line(bytes, [&](std::string_view line) { EXPECT_TRUE(reads_as_plain(reader, line)) << entry.path() << ": " << line.substr(0, 400); });
    const std::size_t chunk = 1 + static_cast<unsigned char>(data[0]) % 64;
    for (const bool subagent : {false, true}) {
      EXPECT_EQ(TranscriptReader(chunk).parse_bytes(bytes, subagent), reference_spans(reader, bytes, subagent)) << entry.path();
    }
  }
  EXPECT_GE(inputs, 4U);
}

}  // namespace
}  // namespace wrenfield::claude_code
