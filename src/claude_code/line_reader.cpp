#include "claude_code/line_reader.h"

#include <algorithm>

#include "core/utf8.h"

namespace wrenfield::claude_code {
namespace {

using Raw = LineReader::Raw;
using Captures = LineReader::Captures;
using Content = LineReader::Content;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_scalar_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' || c == '.' || c == 'E';
}

// One pass over a line's JSON: every value is checked, the wanted ones are picked out.
class Scan {
 public:
  Scan(const char* begin, const char* end, std::vector<unsigned char>& open, std::string& key_storage)
      : p_(begin), end_(end), open_(open), key_storage_(key_storage) {}

  // The whole line: an object, then nothing but white space. False when the line is not JSON or
  // not an object.
  bool line(Captures& c) {
    space();
    if (p_ >= end_ || *p_ != '{') return false;
    const bool ok = members([&](std::string_view key) {
      if (key == "timestamp") return string_member(c.timestamp);
      if (key == "type") return string_member(c.type);
      if (key == "subtype") return string_member(c.subtype);
      if (key == "cwd") return string_member(c.cwd);
      if (key == "turnOrigin") return string_member(c.turn_origin);
      if (key == "uuid") return string_member(c.uuid);
      if (key == "isSidechain") return true_member(c.sidechain);
      if (key == "isMeta") return true_member(c.meta);
      if (key == "origin") return nested_string("kind", c.origin_kind);
      if (key == "permissionDecision") return nested_string("source", c.permission_source);
      if (key == "message") return message(c);
      return skip_value();
    });
    if (!ok) return false;
    space();
    return p_ == end_;
  }

 private:
  void space() {
    while (p_ < end_ && is_space(*p_)) ++p_;
  }

  bool string(Raw& out) {
    if (p_ >= end_ || *p_ != '"') return false;
    bool escaped = false;
    const char* close = find_string_end(p_ + 1, end_, escaped);
    if (close == nullptr) return false;
    out = Raw{std::string_view(p_ + 1, static_cast<std::size_t>(close - p_ - 1)), escaped};
    p_ = close + 1;
    return true;
  }

  bool scalar() {
    const char* start = p_;
    while (p_ < end_ && is_scalar_byte(*p_)) ++p_;
    const std::string_view token(start, static_cast<std::size_t>(p_ - start));
    return token == "true" || token == "false" || token == "null" || is_json_number(token);
  }

  // A member's key and its colon; the key decoded when it holds escapes.
  bool key(std::string_view& out) {
    space();
    Raw raw;
    if (!string(raw)) return false;
    space();
    if (p_ >= end_ || *p_ != ':') return false;
    ++p_;
    space();
    if (raw.escaped) {
      key_storage_ = unescape_json_string(raw.text);
      out = key_storage_;
    } else {
      out = raw.text;
    }
    return true;
  }

  // Any value, checked and passed over, however deep.
  bool skip_value() {
    const std::size_t base = open_.size();
    std::string_view ignored;
    while (true) {
      // A value is expected here.
      space();
      if (p_ >= end_) return false;
      const char c = *p_;
      if (c == '{' || c == '[') {
        ++p_;
        space();
        if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
          ++p_;
        } else {
          open_.push_back(static_cast<unsigned char>(c));
          if (c == '{' && !key(ignored)) return false;
          continue;
        }
      } else if (c == '"') {
        Raw raw;
        if (!string(raw)) return false;
      } else if (!scalar()) {
        return false;
      }
      // After a value: a separator, closing brackets, or the end of the value skipped.
      while (true) {
        if (open_.size() == base) return true;
        space();
        if (p_ >= end_) return false;
        const bool object = open_.back() == '{';
        if (*p_ == ',') {
          ++p_;
          if (object && !key(ignored)) return false;
          break;
        }
        if (*p_ != (object ? '}' : ']')) return false;
        ++p_;
        open_.pop_back();
      }
    }
  }

  // The object at p_: `each(key)` consumes every member's value.
  template <typename Each>
  bool members(Each&& each) {
    ++p_;
    space();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    while (true) {
      std::string_view name;
      if (!key(name) || !each(name)) return false;
      space();
      if (p_ >= end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
    }
  }

  // The array at p_: `each()` consumes every element.
  template <typename Each>
  bool elements(Each&& each) {
    ++p_;
    space();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    while (true) {
      space();
      if (!each()) return false;
      space();
      if (p_ >= end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
    }
  }

  // A member that counts only when it is a string.
  bool string_member(std::optional<Raw>& slot) {
    slot.reset();
    if (p_ < end_ && *p_ == '"') {
      Raw raw;
      if (!string(raw)) return false;
      slot = raw;
      return true;
    }
    return skip_value();
  }

  // A member that counts only when it is the literal true.
  bool true_member(bool& slot) {
    const char* start = p_;
    if (!skip_value()) return false;
    slot = std::string_view(start, static_cast<std::size_t>(p_ - start)) == "true";
    return true;
  }

  // An object member whose one string member `name` counts, as "/origin/kind".
  bool nested_string(std::string_view name, std::optional<Raw>& slot) {
    slot.reset();
    if (p_ >= end_ || *p_ != '{') return skip_value();
    return members([&](std::string_view key) { return key == name ? string_member(slot) : skip_value(); });
  }

  static void forget_content(Captures& c) {
    c.content = Content::none;
    c.content_string.reset();
    c.item_count = 0;
  }

  bool message(Captures& c) {
    forget_content(c);
    if (p_ >= end_ || *p_ != '{') return skip_value();
    return members([&](std::string_view key) { return key == "content" ? content(c) : skip_value(); });
  }

  bool content(Captures& c) {
    forget_content(c);
    if (p_ < end_ && *p_ == '"') {
      Raw raw;
      if (!string(raw)) return false;
      c.content = Content::string;
      c.content_string = raw;
      return true;
    }
    if (p_ >= end_ || *p_ != '[') {
      c.content = Content::other;
      return skip_value();
    }
    c.content = Content::array;
    return elements([&] {
      if (c.item_count == c.items.size()) c.items.emplace_back();
      auto& item = c.items[c.item_count++];
      item = {};
      if (p_ >= end_ || *p_ != '{') return skip_value();
      return members([&](std::string_view key) {
        std::optional<Raw>* slot = key == "type"          ? &item.type
                                   : key == "tool_use_id" ? &item.tool_use_id
                                   : key == "text"        ? &item.text
                                   : key == "id"          ? &item.id
                                   : key == "name"        ? &item.name
                                                          : nullptr;
        return slot != nullptr ? string_member(*slot) : skip_value();
      });
    });
  }

  const char* p_;
  const char* const end_;
  std::vector<unsigned char>& open_;
  std::string& key_storage_;
};

}  // namespace

std::string_view LineReader::text(const Raw& raw, std::string& storage) {
  const bool valid = is_valid_utf8(raw.text);
  if (valid && !raw.escaped) return raw.text;
  // As if the whole line had been decoded with U+FFFD before it was parsed.
  storage = valid ? std::string(raw.text) : lossy_utf8(raw.text);
  if (raw.escaped) storage = unescape_json_string(storage);
  return storage;
}

bool LineReader::equals(const std::optional<Raw>& raw, std::string_view expected) {
  if (!raw) return false;
  if (!raw->escaped) return raw->text == expected;
  return unescape_json_string(raw->text) == expected;
}

const Line* LineReader::read(const char* data, std::size_t size) {
  const std::string_view whole(data, size);
  // A byte order mark is not JSON.
  if (whole.starts_with(kByteOrderMark)) return nullptr;
  auto items = std::move(captures_.items);
  captures_ = {};
  captures_.items = std::move(items);
  open_.clear();
  if (!Scan(data, data + size, open_, key_storage_).line(captures_)) return nullptr;
  return classify();
}

const Line* LineReader::classify() {
  const auto& c = captures_;
  if (!c.timestamp) return nullptr;
  const auto time = parse_rfc3339(text(*c.timestamp, scratch_));
  if (!time) return nullptr;
  line_ = Line{.time = *time};
  line_.sidechain = c.sidechain;
  if (c.cwd) line_.cwd = text(*c.cwd, cwd_storage_);
  ids_.clear();
  std::size_t stored = 0;
  const auto id_text = [&](const Raw& raw) {
    if (stored == id_storage_.size()) id_storage_.emplace_back();
    return text(raw, id_storage_[stored++]);
  };
  const std::span<const Item> items(c.items.data(), c.item_count);
  const bool human = equals(c.origin_kind, "human") || equals(c.turn_origin, "human");
  if (equals(c.type, "system")) {
    if (equals(c.subtype, "turn_duration")) line_.kind = LineKind::turn_end;
    if (equals(c.subtype, "informational")) line_.kind = LineKind::informational;
  } else if (equals(c.type, "user")) {
    std::optional<std::string_view> prompt;
    if (c.meta) {
    } else if (c.content == Content::string) {
      line_.kind = LineKind::prompt;
      if (human) prompt = text(*c.content_string, prompt_storage_);
    } else if (c.content == Content::array) {
      for (const auto& item : items) {
        if (item.tool_use_id && equals(item.type, "tool_result")) ids_.push_back(id_text(*item.tool_use_id));
      }
      if (!ids_.empty()) {
        line_.kind = LineKind::tool_results;
        line_.result_ids = ids_;
        line_.permission_from_human = c.permission_source && !equals(c.permission_source, "config");
      } else {
        line_.kind = LineKind::prompt;
        const auto text_item = std::find_if(items.begin(), items.end(), [&](const Item& item) { return equals(item.type, "text"); });
        if (human) prompt = text_item != items.end() && text_item->text ? text(*text_item->text, prompt_storage_) : "";
      }
    }
    if (prompt) {
      prompt_ = prompt_text(*prompt);
      if (prompt_) line_.prompt = *prompt_;
      if (c.uuid) line_.prompt_id = id_text(*c.uuid);
    }
  } else if (equals(c.type, "assistant")) {
    line_.kind = LineKind::assistant;
    for (const auto& item : items) {
      if (item.id && item.name && equals(item.type, "tool_use") &&
          (equals(item.name, "AskUserQuestion") || equals(item.name, "ExitPlanMode"))) {
        ids_.push_back(id_text(*item.id));
      }
    }
    line_.waiting_ids = ids_;
  }
  return &line_;
}

}  // namespace wrenfield::claude_code
