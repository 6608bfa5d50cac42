#include "claude_code/transcript.h"

#include <algorithm>
#include <system_error>

#include <sys/stat.h>

#include "core/utf8.h"

namespace wrenfield::claude_code {
namespace {

using namespace std::chrono_literals;

constexpr auto kBreakAfter = 900s;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

const Json* resolve(const Json& value, std::string_view pointer) {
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

bool is_true(const Json& line, const char* key) {
  if (!line.is_object()) return false;
  const auto it = line.find(key);
  return it != line.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::optional<std::string> str_at(const Json& value, std::string_view pointer) {
  const Json* at = resolve(value, pointer);
  if (at == nullptr || !at->is_string()) return std::nullopt;
  return at->get<std::string>();
}

std::optional<std::string> prompt_text(std::string_view text) {
  std::string collapsed;
  std::size_t chars = 0;
  std::size_t cut = 0;  // the byte length of the first 119 characters
  const auto push = [&](std::string_view piece) {
    collapsed.append(piece);
    if (++chars == 119) cut = collapsed.size();
  };
  bool pending_space = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t begin = pos;
    if (is_unicode_whitespace(next_code_point(text, pos))) {
      pending_space = !collapsed.empty();
      continue;
    }
    if (pending_space) push(" ");
    pending_space = false;
    push(text.substr(begin, pos - begin));
  }
  if (collapsed.empty() || collapsed.front() == '<') return std::nullopt;
  if (chars <= 120) return collapsed;
  collapsed.resize(cut);
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  collapsed += "\u2026";
  return collapsed;
}

std::optional<std::string> human_text(const Json& line, std::string_view text) {
  if (str_at(line, "/origin/kind") != "human" && str_at(line, "/turnOrigin") != "human") return std::nullopt;
  return prompt_text(text);
}

std::optional<Line> read_line_plain(std::string_view text) {
  // A byte order mark is not JSON; the fast reader refuses it too. Nor is a NUL byte anywhere,
  // though nlohmann/json reads one as the end of its input.
  if (text.starts_with(kByteOrderMark) || text.find('\0') != std::string_view::npos) return std::nullopt;
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  const auto timestamp = str_at(json, "/timestamp");
  if (!timestamp) return std::nullopt;
  const auto time = parse_rfc3339(*timestamp);
  if (!time) return std::nullopt;

  Line line{.time = *time};
  line.sidechain = is_true(json, "isSidechain");
  line.cwd = str_at(json, "/cwd");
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
      line.prompt = human_text(json, content->get_ref<const std::string&>());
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
        line.prompt = human_text(json, text_item);
      }
    }
  } else if (type == "assistant") {
    line.kind = LineKind::assistant;
    const Json* content = resolve(json, "/message/content");
    if (content != nullptr && content->is_array()) {
      for (const auto& item : *content) {
        const auto id = str_at(item, "/id");
        const auto name = str_at(item, "/name");
        if (str_at(item, "/type") == "tool_use" && id && name &&
            (*name == "AskUserQuestion" || *name == "ExitPlanMode")) {
          line.waiting_ids.push_back(*id);
        }
      }
    }
  }
  return line;
}

void Parser::feed(const Line& line) {
  if (!subagent_ && line.sidechain) return;
  if (!turn_ && subagent_) start_turn(line.time, line.cwd.value_or(""), std::nullopt);
  switch (line.kind) {
    case LineKind::assistant:
      waiting_.insert(line.waiting_ids.begin(), line.waiting_ids.end());
      claude_line(line.time, line.cwd, false);
      break;
    case LineKind::tool_results: {
      bool hit = false;
      for (const auto& id : line.result_ids) {
        if (waiting_.erase(id) > 0) {
          hit = true;
          break;
        }
      }
      claude_line(line.time, line.cwd, hit || line.permission_from_human);
      break;
    }
    case LineKind::prompt:
      if (!subagent_) start_turn(line.time, line.cwd.value_or(""), line.prompt);
      break;
    case LineKind::turn_end:
      claude_line(line.time, line.cwd, false);
      if (!subagent_) {
        close_span();
        turn_.reset();
      }
      break;
    case LineKind::informational:
      if (turn_) turn_->interrupted = true;
      break;
    case LineKind::other:
      break;
  }
}

std::vector<Span> Parser::finish() {
  close_span();
  turn_.reset();
  return std::move(spans_);
}

void Parser::start_turn(Instant time, std::string cwd, std::optional<std::string> prompt) {
  close_span();
  ++counter_;
  turn_ = Turn{.number = counter_,
               .cwd = std::move(cwd),
               .prompt = std::move(prompt),
               .span_start = time,
               .last_activity = time};
}

void Parser::claude_line(Instant time, const std::optional<std::string>& cwd, bool human) {
  if (!turn_) return;
  auto& turn = *turn_;
  // Time never runs backwards inside a turn.
  const Instant t = std::max(time, turn.last_activity);
  const bool broken = human || turn.interrupted || t - turn.last_activity > kBreakAfter;
  if (!broken && (!cwd || *cwd == turn.cwd)) {
    turn.last_activity = t;
    turn.open = true;
    return;
  }
  // A change of directory alone starts the next span where the previous one ended.
  const Instant start = broken ? t : turn.last_activity;
  close_span();
  turn.span_start = start;
  if (cwd) turn.cwd = *cwd;
  turn.last_activity = t;
  turn.open = true;
  turn.interrupted = false;
}

void Parser::close_span() {
  if (!turn_) return;
  auto& turn = *turn_;
  if (turn.open && turn.span_start < turn.last_activity) {
    spans_.push_back(Span{.cwd = turn.cwd,
                          .turn = turn.number,
                          .prompt = std::exchange(turn.prompt, std::nullopt),
                          .start = turn.span_start,
                          .end = turn.last_activity});
  }
  turn.open = false;
}

namespace transcript_files {

std::vector<std::filesystem::path> jsonl(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".jsonl") found.push_back(it->path());
  }
  return found;
}

}  // namespace transcript_files

std::vector<DiscoveredFile> discover(const std::filesystem::path& projects_dir, Instant floor) {
  std::vector<std::pair<std::filesystem::path, bool>> candidates;
  std::error_code error;
  for (std::filesystem::directory_iterator it(projects_dir, error), end; !error && it != end; it.increment(error)) {
    const auto project = it->path();
    std::error_code kind_error;
    if (!std::filesystem::is_directory(project, kind_error)) continue;
    for (auto& file : transcript_files::jsonl(project)) candidates.emplace_back(std::move(file), false);
    std::error_code inner_error;
    for (std::filesystem::directory_iterator entry(project, inner_error), inner_end; !inner_error && entry != inner_end;
         entry.increment(inner_error)) {
      const auto subagents = entry->path() / "subagents";
      std::error_code sub_error;
      if (!std::filesystem::is_directory(subagents, sub_error)) continue;
      for (auto& file : transcript_files::jsonl(subagents)) candidates.emplace_back(std::move(file), true);
    }
  }

  std::vector<DiscoveredFile> kept;
  for (auto& [path, subagent] : candidates) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) continue;
    const Instant modified{std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)};
    if (modified < floor) continue;
    kept.push_back(DiscoveredFile{.path = std::move(path),
                                  .subagent = subagent,
                                  .mtime_sec = info.st_mtim.tv_sec,
                                  .mtime_nsec = static_cast<std::uint32_t>(info.st_mtim.tv_nsec),
                                  .size = static_cast<std::uint64_t>(info.st_size)});
  }
  return kept;
}

}  // namespace wrenfield::claude_code
