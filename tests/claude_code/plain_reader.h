#pragma once
// The plain transcript reader the fast one is checked against: the whole file decoded with
// U+FFFD, split at line feeds (a carriage return before one removed), every line parsed by
// nlohmann/json and read through JSON pointers.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claude_code/line_reader.h"
#include "claude_code/transcript.h"
#include "core/json.h"
#include "core/utf8.h"

namespace wrenfield::claude_code::testing {

// A line's reading with storage of its own.
struct OwnedLine {
  Instant time;
  LineKind kind = LineKind::other;
  std::optional<std::string> cwd;
  bool sidechain = false;
  std::optional<std::string> prompt;
  std::string prompt_id;
  std::vector<std::string> result_ids;
  bool permission_from_human = false;
  std::vector<std::string> waiting_ids;

  bool operator==(const OwnedLine&) const = default;

  static OwnedLine of(const Line& line) {
    return OwnedLine{.time = line.time,
                     .kind = line.kind,
                     .cwd = line.cwd ? std::optional<std::string>(*line.cwd) : std::nullopt,
                     .sidechain = line.sidechain,
                     .prompt = line.prompt ? std::optional<std::string>(*line.prompt) : std::nullopt,
                     .prompt_id = std::string(line.prompt_id),
                     .result_ids = {line.result_ids.begin(), line.result_ids.end()},
                     .permission_from_human = line.permission_from_human,
                     .waiting_ids = {line.waiting_ids.begin(), line.waiting_ids.end()}};
  }

  void feed(Parser& parser) const {
    const std::vector<std::string_view> results(result_ids.begin(), result_ids.end());
    const std::vector<std::string_view> waiting(waiting_ids.begin(), waiting_ids.end());
    parser.feed(Line{.time = time,
                     .kind = kind,
                     .cwd = cwd ? std::optional<std::string_view>(*cwd) : std::nullopt,
                     .sidechain = sidechain,
                     .prompt = prompt ? std::optional<std::string_view>(*prompt) : std::nullopt,
                     .prompt_id = prompt_id,
                     .result_ids = results,
                     .permission_from_human = permission_from_human,
                     .waiting_ids = waiting});
  }
};

inline const Json* resolve(const Json& value, std::string_view pointer) {
  const Json* at = &value;
  while (!pointer.empty()) {
    if (pointer.front() != '/') return nullptr;
    pointer.remove_prefix(1);
    const auto cut = std::min(pointer.find('/'), pointer.size());
    std::string token;
    for (std::size_t i = 0; i < cut; ++i) {
      if (pointer[i] == '~' && i + 1 < cut && (pointer[i + 1] == '0' || pointer[i + 1] == '1')) {
        token += pointer[i + 1] == '0' ? '~' : '/';
        ++i;
      } else {
        token += pointer[i];
      }
    }
    pointer.remove_prefix(cut);
    if (at->is_object()) {
      const auto it = at->find(token);
      if (it == at->end()) return nullptr;
      at = &*it;
    } else if (at->is_array()) {
      if (token.empty() || (token.size() > 1 && token[0] == '0') ||
          !std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }) || token.size() > 18) {
        return nullptr;
      }
      const auto index = std::stoull(token);
      if (index >= at->size()) return nullptr;
      at = &(*at)[index];
    } else {
      return nullptr;
    }
  }
  return at;
}

// The JSON string at an RFC 6901 pointer, or nothing.
inline std::optional<std::string> str_at(const Json& value, std::string_view pointer) {
  const Json* at = resolve(value, pointer);
  if (at == nullptr || !at->is_string()) return std::nullopt;
  return at->get<std::string>();
}

inline bool is_true(const Json& line, const char* key) {
  if (!line.is_object()) return false;
  const auto it = line.find(key);
  return it != line.end() && it->is_boolean() && it->get<bool>();
}

inline bool is_human(const Json& line) { return str_at(line, "/origin/kind") == "human" || str_at(line, "/turnOrigin") == "human"; }

// One line already decoded to valid UTF-8. Nothing when it is not JSON or has no valid timestamp.
inline std::optional<OwnedLine> read_line_plain(std::string_view text) {
  // A byte order mark is not JSON, nor is a NUL byte, which nlohmann would take for the end of
  // the input.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return std::nullopt;
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  const auto timestamp = str_at(json, "/timestamp");
  if (!timestamp) return std::nullopt;
  const auto time = parse_rfc3339(*timestamp);
  if (!time) return std::nullopt;

  OwnedLine line{.time = *time};
  line.sidechain = is_true(json, "isSidechain");
  line.cwd = str_at(json, "/cwd");
  const auto human_prompt = [&](const std::string& text) {
    if (!is_human(json)) return;
    line.prompt = prompt_text(text);
    line.prompt_id = str_at(json, "/uuid").value_or("");
  };
  const auto type = str_at(json, "/type");
  if (type == "system") {
    const auto subtype = str_at(json, "/subtype");
    if (subtype == "turn_duration") line.kind = LineKind::turn_end;
    if (subtype == "informational") line.kind = LineKind::informational;
  } else if (type == "user") {
    const Json* content = resolve(json, "/message/content");
    if (is_true(json, "isMeta") || content == nullptr) {
    } else if (content->is_string()) {
      line.kind = LineKind::prompt;
      human_prompt(content->get<std::string>());
    } else if (content->is_array()) {
      for (const auto& item : *content) {
        const auto id = str_at(item, "/tool_use_id");
        if (str_at(item, "/type") == "tool_result" && id) line.result_ids.push_back(*id);
      }
      if (!line.result_ids.empty()) {
        line.kind = LineKind::tool_results;
        const auto source = str_at(json, "/permissionDecision/source");
        line.permission_from_human = source && *source != "config";
      } else {
        line.kind = LineKind::prompt;
        std::string text_item;
        for (const auto& item : *content) {
          if (str_at(item, "/type") == "text") {
            text_item = str_at(item, "/text").value_or("");
            break;
          }
        }
        human_prompt(text_item);
      }
    }
  } else if (type == "assistant") {
    line.kind = LineKind::assistant;
    const Json* content = resolve(json, "/message/content");
    if (content != nullptr && content->is_array()) {
      for (const auto& item : *content) {
        const auto id = str_at(item, "/id");
        const auto name = str_at(item, "/name");
        if (str_at(item, "/type") == "tool_use" && id && name && (*name == "AskUserQuestion" || *name == "ExitPlanMode")) {
          line.waiting_ids.push_back(*id);
        }
      }
    }
  }
  return line;
}

template <typename Each>
void for_each_line(std::string_view text, Each&& each) {
  std::size_t pos = 0;
  while (true) {
    const auto newline = text.find('\n', pos);
    const bool last = newline == std::string_view::npos;
    std::string_view line = text.substr(pos, (last ? text.size() : newline) - pos);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    each(line);
    if (last) return;
    pos = newline + 1;
  }
}

// The spans of `bytes` with each line (decoded, without its line end) read by `read`.
template <typename Read>
std::vector<Span> spans_by_line(std::string_view bytes, bool subagent, Read&& read) {
  Parser parser(subagent);
  for_each_line(lossy_utf8(bytes), [&](std::string_view line) {
    if (auto parsed = read(line)) parsed->feed(parser);
  });
  return parser.finish();
}

inline std::vector<Span> plain_spans(std::string_view bytes, bool subagent) { return spans_by_line(bytes, subagent, read_line_plain); }

// The fast reader's reading of one line.
inline std::optional<OwnedLine> read_line_fast(LineReader& reader, std::string_view line) {
  std::string padded(line);
  padded.append(kLinePadding, ' ');
  const Line* read = reader.read(padded.data(), line.size());
  return read != nullptr ? std::optional(OwnedLine::of(*read)) : std::nullopt;
}

// Whether the fast reader reads `line` as it must: as the plain reader does whenever the line is
// JSON. A line that is not JSON may still be read when its fault lies where the tracker does not
// read.
inline bool reads_as_plain(LineReader& reader, std::string_view line) {
  const auto plain = read_line_plain(lossy_utf8(line));
  return !plain || read_line_fast(reader, line) == plain;
}

// The spans a file must give: each line read as the plain reader reads it, or where that refuses
// a line, as the fast reader reads it alone. What is left to compare is how files are cut into
// lines and chunks.
inline std::vector<Span> reference_spans(LineReader& reader, std::string_view bytes, bool subagent) {
  return spans_by_line(bytes, subagent, [&](std::string_view line) {
    auto plain = read_line_plain(line);
    return plain ? plain : read_line_fast(reader, line);
  });
}

}  // namespace wrenfield::claude_code::testing
