#pragma once
// Claude Code transcripts: finding them under the transcripts root, and turning the lines of
// each file into spans, the stretches of time during which Claude Code was working. Time spent
// waiting for the human is cut out of the spans.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "claude_code/transcript_watch.h"
#include "core/instant.h"

namespace wrenfield::claude_code {

// The prompt that opened a turn.
struct Prompt {
  std::string text;
  // The prompt line's "uuid": a resumed session repeats its original's lines, and a prompt seen
  // twice counts once. Empty when the line has none.
  std::string id;

  bool operator==(const Prompt&) const = default;
};

struct Span {
  std::string cwd;
  // The turn's number in its file, counting from 1; with the file it identifies the turn.
  std::uint64_t turn = 0;
  std::optional<Prompt> prompt;  // only on the first span closed in its turn
  Instant start;
  Instant end;

  bool operator==(const Span&) const = default;
};

// What one transcript line says, as far as the parser cares.
enum class LineKind { other, assistant, tool_results, prompt, turn_end, informational };

// One line's reading. The texts belong to the reader and last until it reads the next line.
struct Line {
  Instant time;
  LineKind kind = LineKind::other;
  std::optional<std::string_view> cwd;
  bool sidechain = false;
  std::optional<std::string_view> prompt;          // prompt: the human's text, when there is one
  std::string_view prompt_id;                      // prompt: the line's "uuid"
  std::span<const std::string_view> result_ids;    // tool results: the ids answered, in order
  bool permission_from_human = false;              // tool results: a permission the human decided
  std::span<const std::string_view> waiting_ids;   // assistant: questions and plan approvals put to the human
};

// The prompt text of a human prompt: white space collapsed, at most 120 characters; nothing
// when empty or markup.
std::optional<std::string> prompt_text(std::string_view text);

// The state machine that turns the lines of one file into spans.
class Parser {
 public:
  explicit Parser(bool subagent) : subagent_(subagent) {}

  void feed(const Line& line);
  // Closes the open span and hands over the spans.
  std::vector<Span> finish();
  // A parser in this one's state but without its spans: what follows can be tried on it while
  // this one waits for more lines.
  Parser fork() const;
  const std::vector<Span>& spans() const { return spans_; }

  void start_turn(Instant time, std::string_view cwd, std::optional<Prompt> prompt);
  void claude_line(Instant time, const std::optional<std::string_view>& cwd, bool human);
  void close_span();

 private:
  struct Turn {
    std::uint64_t number = 0;
    std::string cwd;
    std::optional<Prompt> prompt;
    Instant span_start;
    Instant last_activity;
    bool open = false;
    bool interrupted = false;
  };

  std::vector<Span> spans_;
  std::optional<Turn> turn_;
  bool subagent_;
  std::set<std::string, std::less<>> waiting_;
  std::uint64_t counter_ = 0;
};

namespace transcript_files {
// Entries of `dir` whose extension is exactly "jsonl", in listing order; errors skip silently.
std::vector<std::filesystem::path> jsonl(const std::filesystem::path& dir);
}  // namespace transcript_files

struct DiscoveredFile {
  std::string path;  // text rather than a path object, which would split it into its parts
  bool subagent = false;
  std::int64_t mtime_sec = 0;
  std::uint32_t mtime_nsec = 0;
  std::uint64_t size = 0;
};

// The transcripts under `projects_dir` modified at or after `floor`, in listing order; `watch`,
// when given, is armed on every folder walked.
std::vector<DiscoveredFile> discover(const std::filesystem::path& projects_dir, Instant floor, TranscriptWatch* watch = nullptr);
// Whether a file name is a transcript's: its extension is exactly ".jsonl" (a name of only
// ".jsonl" has none).
bool is_jsonl(std::string_view name);
// One transcript's metadata as `discover` reads it; none when it is gone or older than `floor`.
std::optional<DiscoveredFile> look_at_transcript(const std::string& path, bool subagent, Instant floor);

}  // namespace wrenfield::claude_code
