/*
 * Turns the tracker's blocks and watermarks into JSON text and back. Reading is all or nothing:
 * one bad field, bad timestamp or repeated known key rejects the whole text, and no partly filled
 * state is returned. Repeats are noticed by a parser callback that follows the nesting as the text
 * is read. Writing builds no tree and hands out pieces of text in the order of the maps, so equal
 * states give equal text. A field added to one side has to be added to the other and to the key
 * list.
 */
#include "claude_code/state_file.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <set>
#include <vector>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "core/json.h"

namespace wrenfield::claude_code {
namespace {

// Has to name every field read_emitted reads; a field left out could be repeated without being
// noticed.
constexpr std::array<std::string_view, 12> kEmittedKeys = {
    "repoKey", "repoName", "projectId", "start",   "busySec", "lastActivity",
    "description", "prompts", "writtenDescription", "acked", "frozen",  "removed"};

// The parsed tree forgets repeated keys, so they are caught while parsing: a repeated
// "blocks" or "watermarks", or a repeated field of a block, makes the file invalid.
struct RepeatedKeys {
  // One open object or array; the stack's size is the nesting depth, and key is the member being
  // read at that level.
  struct Frame {
    bool object = false;
    std::string key;
    std::set<std::string> seen;
  };
  std::vector<Frame> frames;
  bool repeated = false;

  // Depth 3 is the root, its "blocks" object and one block inside it. The depth is tested first,
  // so frames[0] and frames[1] exist when they are read.
  bool is_block(std::size_t depth) const {
    return depth == 3 && frames[0].object && frames[0].key == "blocks" && frames[1].object;
  }

  void on(nlohmann::detail::parse_event_t event, const Json& parsed) {
    using Event = nlohmann::detail::parse_event_t;
    switch (event) {
      case Event::object_start: frames.push_back({.object = true}); break;
      case Event::array_start: frames.push_back({.object = false}); break;
      case Event::object_end:
      case Event::array_end: frames.pop_back(); break;
      case Event::key: {
        auto& frame = frames.back();
        frame.key = parsed.get<std::string>();
        // Block ids and watermark names sit at depth 2 and are not tracked; only the two root
        // members and a block's own fields are.
        const bool known = frames.size() == 1 ? (frame.key == "blocks" || frame.key == "watermarks")
                           : is_block(frames.size())
                               ? std::find(kEmittedKeys.begin(), kEmittedKeys.end(), frame.key) != kEmittedKeys.end()
                               : false;
        if (known && !frame.seen.insert(frame.key).second) repeated = true;
        break;
      }
      case Event::value: break;
    }
  }
};

std::optional<Instant> timestamp(const Json& object, std::string_view key) {
  const auto text = read_field<std::string>(object, key);
  if (!text) return std::nullopt;
  return parse_rfc3339(*text);
}

std::optional<Emitted> read_emitted(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  Emitted e;
  auto repo_key = read_field<std::string>(json, "repoKey");
  auto repo_name = read_field<std::string>(json, "repoName");
  auto description = read_field<std::string>(json, "description");
  auto busy = read_field<std::int64_t>(json, "busySec");
  auto prompts = read_field<std::uint64_t>(json, "prompts");
  auto acked = read_field<bool>(json, "acked");
  auto frozen = read_field<bool>(json, "frozen");
  auto removed = read_field<bool>(json, "removed");
  const auto start = timestamp(json, "start");
  const auto last = timestamp(json, "lastActivity");
  if (!repo_key || !repo_name || !description || !busy || !prompts || !acked || !frozen || !removed || !start || !last) {
    return std::nullopt;
  }
  // May be absent, which leaves the default, but a value of another type, null included, rejects
  // the block.
  if (const auto it = json.find("projectId"); it != json.end()) {
    if (!it->is_string()) return std::nullopt;
    e.project_id = it->get<std::string>();
  }
  auto written = read_optional_field<std::string>(json, "writtenDescription");
  // The outer optional says whether the field could be read; the inner one is the value, and an
  // empty one is written as null.
  if (!written) return std::nullopt;
  e.repo_key = std::move(*repo_key);
  e.repo_name = std::move(*repo_name);
  e.start = *start;
  e.busy_sec = *busy;
  e.last_activity = *last;
  e.description = std::move(*description);
  e.prompts = *prompts;
  e.written_description = std::move(*written);
  e.acked = *acked;
  e.frozen = *frozen;
  e.removed = *removed;
  return e;
}

}  // namespace

std::optional<State> parse_state(std::string_view text) {
  // Asked before parsing, so a text nested too deeply never reaches the parser.
  if (!nesting_within(text)) return std::nullopt;
  RepeatedKeys repeated;
  const Json json = Json::parse(
      text,
      [&repeated](int, nlohmann::detail::parse_event_t event, Json& parsed) {
        repeated.on(event, parsed);
        // Returning true keeps the value in the tree; the callback only watches.
        return true;
      },
      false);
  // With exceptions turned off, a syntax error arrives here as a discarded value.
  if (json.is_discarded() || repeated.repeated || !json.is_object()) return std::nullopt;
  const auto blocks = json.find("blocks");
  const auto watermarks = json.find("watermarks");
  if (blocks == json.end() || watermarks == json.end() || !blocks->is_object() || !watermarks->is_object()) {
    return std::nullopt;
  }
  State state;
  for (const auto& [id, value] : blocks->items()) {
    auto emitted = read_emitted(value);
    if (!emitted) return std::nullopt;
    state.blocks[id] = std::move(*emitted);
  }
  for (const auto& [key, value] : watermarks->items()) {
    if (!value.is_string()) return std::nullopt;
    const auto at = parse_rfc3339(value.get<std::string>());
    if (!at) return std::nullopt;
    state.watermarks[key] = *at;
  }
  return state;
}

std::string serialize_state(const std::map<std::string, Emitted>& blocks, const std::map<std::string, Instant>& watermarks) {
  std::string text;
  write_state(blocks, watermarks, [&text](std::string_view piece) { text += piece; });
  return text;
}

void write_state(const std::map<std::string, Emitted>& blocks, const std::map<std::string, Instant>& watermarks,
                 const std::function<void(std::string_view)>& write) {
  // Written as the whole document would dump it, member by member: only strings go through the
  // JSON library, so that no object is built per block.
  Json string_value = "";
  const auto text = [&string_value](std::string& out, std::string_view value) {
    // Most texts are printable ASCII that needs no escaping: those are copied as they stand.
    const bool plain = std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; });
    if (plain) {
      out += '"';
      out += value;
      out += '"';
      return;
    }
    // Assigned into the same JSON string each time so that its storage is reused; the replace
    // handler turns invalid UTF-8 into U+FFFD where dump would otherwise throw.
    string_value.get_ref<std::string&>().assign(value);
    out += string_value.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  const auto flag = [](bool value) { return value ? "true" : "false"; };
  std::string piece = R"({"blocks":{)";
  bool first = true;
  for (const auto& [id, e] : blocks) {
    // The comma goes before every block but the first, so none trails.
    if (!first) piece += ',';
    first = false;
    text(piece, id);
    piece += R"(:{"repoKey":)";
    text(piece, e.repo_key);
    piece += R"(,"repoName":)";
    text(piece, e.repo_name);
    piece += R"(,"projectId":)";
    text(piece, e.project_id);
    // The timestamps go between quotes unescaped, which needs format_rfc3339 to yield nothing that
    // JSON would escape.
    fmt::format_to(std::back_inserter(piece), FMT_COMPILE(R"(,"start":"{}","busySec":{},"lastActivity":"{}","description":)"), format_rfc3339(e.start),
                   e.busy_sec, format_rfc3339(e.last_activity));
    text(piece, e.description);
    fmt::format_to(std::back_inserter(piece), FMT_COMPILE(R"(,"prompts":{},"writtenDescription":)"), e.prompts);
    if (e.written_description) {
      text(piece, *e.written_description);
    } else {
      piece += "null";
    }
    // In a fmt string }} stands for one brace, here the one that closes the block.
    fmt::format_to(std::back_inserter(piece), FMT_COMPILE(R"(,"acked":{},"frozen":{},"removed":{}}})"), flag(e.acked), flag(e.frozen), flag(e.removed));
    // One call per block keeps the buffer to about a block's size; the view is valid only during
    // the call, as the buffer is cleared next.
    write(piece);
    piece.clear();
  }
  // Whatever is still in the buffer goes out with the watermarks: with both maps empty the single
  // piece is {"blocks":{},"watermarks":{}}.
  piece += R"(},"watermarks":{)";
  first = true;
  for (const auto& [key, at] : watermarks) {
    if (!first) piece += ',';
    first = false;
    text(piece, key);
    fmt::format_to(std::back_inserter(piece), FMT_COMPILE(R"(:"{}")"), format_rfc3339(at));
  }
  piece += "}}";
  write(piece);
}

}  // namespace wrenfield::claude_code
