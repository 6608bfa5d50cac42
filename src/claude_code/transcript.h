#pragma once
// Claude Code transcripts: finding them under the transcripts root, and turning each file into
// spans, the stretches of time during which Claude Code was working. Time spent waiting for the
// human is cut out of the spans.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/instant.h"
#include "core/json.h"

namespace wrenfield::claude_code {

struct Span {
  std::string cwd;
  // The turn's number in its file, counting from 1; with the file it identifies the turn.
  std::uint64_t turn = 0;
  std::optional<std::string> prompt;  // only on the first span closed in its turn
  Instant start;
  Instant end;

  bool operator==(const Span&) const = default;
};

struct CachedFile {
  std::vector<Span> spans;
  std::uint64_t long_lines = 0;  // lines skipped unread for their length
  std::int64_t mtime_sec = 0;
  std::uint32_t mtime_nsec = 0;
  std::uint64_t size = 0;
};

// What one transcript line says, as far as the parser cares.
enum class LineKind { other, assistant, tool_results, prompt, turn_end, informational };

struct Line {
  Instant time;
  LineKind kind = LineKind::other;
  std::optional<std::string> cwd;
  bool sidechain = false;
  std::optional<std::string> prompt;     // prompt: the human's text, when there is one
  std::vector<std::string> result_ids;   // tool results: the ids answered, in order
  bool permission_from_human = false;    // tool results: a permission the human decided
  std::vector<std::string> waiting_ids;  // assistant: questions and plan approvals put to the human

  bool operator==(const Line&) const = default;
};

// The JSON string at an RFC 6901 pointer, or nothing.
std::optional<std::string> str_at(const Json& value, std::string_view pointer);

// The prompt text of a human prompt line, or nothing.
std::optional<std::string> human_text(const Json& line, std::string_view text);
// The same once the line is known to be human: white space collapsed, at most 120 characters.
std::optional<std::string> prompt_text(std::string_view text);

// Classifies one line already decoded to valid UTF-8 with a plain JSON parser. Nothing when the
// line is not JSON or has no valid timestamp.
std::optional<Line> read_line_plain(std::string_view text);

// The state machine that turns the lines of one file into spans.
class Parser {
 public:
  explicit Parser(bool subagent) : subagent_(subagent) {}

  void feed(const Line& line);
  // Closes the open span and hands over the spans.
  std::vector<Span> finish();

  void start_turn(Instant time, std::string cwd, std::optional<std::string> prompt);
  void claude_line(Instant time, const std::optional<std::string>& cwd, bool human);
  void close_span();

 private:
  struct Turn {
    std::uint64_t number = 0;
    std::string cwd;
    std::optional<std::string> prompt;
    Instant span_start;
    Instant last_activity;
    bool open = false;
    bool interrupted = false;
  };

  std::vector<Span> spans_;
  std::optional<Turn> turn_;
  bool subagent_;
  std::set<std::string> waiting_;
  std::uint64_t counter_ = 0;
};

namespace transcript_files {
// Entries of `dir` whose extension is exactly "jsonl", in listing order; errors skip silently.
std::vector<std::filesystem::path> jsonl(const std::filesystem::path& dir);
}  // namespace transcript_files

struct DiscoveredFile {
  std::filesystem::path path;
  bool subagent = false;
  std::int64_t mtime_sec = 0;
  std::uint32_t mtime_nsec = 0;
  std::uint64_t size = 0;
};

// The transcripts under `projects_dir` modified at or after `floor`.
std::vector<DiscoveredFile> discover(const std::filesystem::path& projects_dir, Instant floor);


}  // namespace wrenfield::claude_code
