/*
 * Builds the JSON lines of a transcript and writes them to disk for the tests. The line builders
 * take a time in seconds and return a Json value, so a test can combine them into a vector, turn
 * that into text with jsonl and store it with write_file. The time helpers are shared with the
 * assertions, so expected and written times are computed the same way.
 */
#pragma once
// Transcript lines as Claude Code writes them, for tests: times are seconds after a fixed start.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/instant.h"
#include "core/json.h"

namespace wrenfield::claude_code::testing {

inline const Instant kT0 = *parse_rfc3339("2025-03-10T09:00:00Z");

// Fractions and negative values are allowed: at(-3600) is 08:00:00Z. Anything below a nanosecond
// is cut off, not rounded.
inline Instant at(double seconds) {
  return kT0 + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}
inline std::string stamp(double seconds) { return format_rfc3339(at(seconds)); }

// With human false the origin key is left out altogether.
inline Json prompt(double t, const std::string& text, const std::string& cwd = "/w/app", bool human = true) {
  Json line{{"type", "user"}, {"cwd", cwd}, {"timestamp", stamp(t)}, {"message", {{"role", "user"}, {"content", text}}}};
  if (human) line["origin"] = {{"kind", "human"}};
  return line;
}

inline Json assistant(double t, const std::string& cwd = "/w/app", Json content = Json::array()) {
  // An empty array stands for the default text, so a line with empty content cannot be built this
  // way.
  if (content.empty()) content.push_back({{"type", "text"}, {"text", "Working on it."}});
  return Json{{"type", "assistant"}, {"cwd", cwd}, {"timestamp", stamp(t)}, {"message", {{"role", "assistant"}, {"content", content}}}};
}

inline Json asks(double t, const std::string& id, const std::string& tool = "AskUserQuestion", const std::string& cwd = "/w/app") {
  return assistant(t, cwd, Json::array({{{"type", "tool_use"}, {"id", id}, {"name", tool}, {"input", Json::object()}}}));
}

// Answers the tool call whose id was given to asks. The line carries no cwd, and the permission
// source sits beside the message, not inside it.
inline Json tool_result(double t, const std::string& id, std::optional<std::string> permission_source = std::nullopt) {
  Json line{{"type", "user"},
            {"timestamp", stamp(t)},
            {"message", {{"role", "user"}, {"content", Json::array({{{"type", "tool_result"}, {"tool_use_id", id}, {"content", "ok"}}})}}}};
  if (permission_source) line["permissionDecision"] = {{"source", *permission_source}};
  return line;
}

inline Json turn_end(double t) {
  return Json{{"type", "system"}, {"subtype", "turn_duration"}, {"timestamp", stamp(t)}, {"durationMs", 1200}};
}

inline Json informational(double t) {
  return Json{{"type", "system"}, {"subtype", "informational"}, {"timestamp", stamp(t)}};
}

inline std::string jsonl(const std::vector<Json>& lines) {
  std::string text;
  // Ending every line with a newline lets the text be appended to an existing transcript.
  for (const auto& line : lines) text += line.dump() + "\n";
  return text;
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps bytes such as CRLF unchanged. The temporary stream closes at the end of the
  // statement, so the content can be read right after.
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace wrenfield::claude_code::testing
