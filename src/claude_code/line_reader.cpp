#include "claude_code/line_reader.h"

#include <algorithm>
#include <cstdint>

#include <simdjson.h>

#include "core/utf8.h"

namespace wrenfield::claude_code {
namespace {

namespace ondemand = simdjson::ondemand;
using Text = std::optional<std::string_view>;
using Item = LineReader::Item;
using Captures = LineReader::Captures;
using Content = LineReader::Content;

static_assert(kLinePadding >= simdjson::SIMDJSON_PADDING);

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A parser grown past this by a long line is given back before the next short one.
constexpr std::size_t kKeptCapacity = std::size_t{4} << 20;

}  // namespace

// One line through the on-demand parser. The members the tracker needs are read and checked;
// every other value is passed over by its brackets alone, so what nobody reads is never decoded
// or checked beyond what the parser's first stage sees (UTF-8, strings, control characters).
struct LineReader::Parse {
  ondemand::parser parser;
  std::string lossy;  // the line with invalid UTF-8 replaced, padded

  bool bad_utf8 = false;  // the last line failed for invalid UTF-8 alone
  bool all_texts = false;  // decode every item's text, whatever the line's type so far

  // Parses `padded` (`size` bytes and the padding) into `c`; false when it is not a JSON object.
  bool line(const char* padded, std::size_t size, Captures& c) {
    ondemand::document doc;
    const auto error = parser.iterate(simdjson::padded_string_view(padded, size, size + kLinePadding)).get(doc);
    bad_utf8 = error == simdjson::UTF8_ERROR;
    if (error) return false;
    ondemand::object object;
    if (doc.get_object().get(object)) return false;
    const bool ok = members(object, [&](std::string_view key, ondemand::value& value) {
      if (key == "timestamp") return string_member(value, c.timestamp);
      if (key == "type") return string_member(value, c.type);
      if (key == "subtype") return string_member(value, c.subtype);
      if (key == "cwd") return string_member(value, c.cwd);
      if (key == "turnOrigin") return string_member(value, c.turn_origin);
      if (key == "uuid") return string_member(value, c.uuid);
      if (key == "isSidechain") return true_member(value, c.sidechain);
      if (key == "isMeta") return true_member(value, c.meta);
      if (key == "origin") return nested_string(value, "kind", c.origin_kind);
      if (key == "permissionDecision") return nested_string(value, "source", c.permission_source);
      if (key == "message") return message(value, c);
      return true;
    });
    if (!ok) return false;
    // Only white space may follow the object: the next token after it is the end of the line.
    std::string_view text;
    return !doc.raw_json().get(text) && text.data() + text.size() == padded + size;
  }

  // Calls `each(key, value)` for every member; `each` reads the value or leaves it, and a value
  // left is passed over when the next member is reached.
  template <typename Each>
  static bool members(ondemand::object& object, Each&& each) {
    for (auto result : object) {
      if (result.error()) return false;
      // Used in place: copying the field costs more than the rest of a short member.
      ondemand::field& field = result.value_unsafe();
      std::string_view key;
      if (!key_of(field, key) || !each(key, field.value())) return false;
    }
    return true;
  }

  // A key as written when it holds no escape, else decoded.
  static bool key_of(ondemand::field& field, std::string_view& key) {
    const char* body = field.key().raw();
    const char* end = body;
    bool escaped = false;
    while (*end != '"') {
      if (*end == '\\') {
        escaped = true;
        ++end;
      }
      ++end;
    }
    if (!escaped) {
      key = std::string_view(body, static_cast<std::size_t>(end - body));
      return true;
    }
    return !field.unescaped_key().get(key);
  }

  static std::optional<ondemand::json_type> type_of(ondemand::value& value) {
    ondemand::json_type type;
    if (value.type().get(type)) return std::nullopt;
    return type;
  }

  // A member that counts only when it is a string.
  bool string_member(ondemand::value& value, Text& slot) {
    slot.reset();
    const auto type = type_of(value);
    if (type != ondemand::json_type::string) return type.has_value();
    std::string_view text;
    if (value.get_string().get(text)) return false;
    slot = text;
    return true;
  }

  // A member that counts only when it is the literal true.
  bool true_member(ondemand::value& value, bool& slot) {
    slot = false;
    const auto type = type_of(value);
    if (type != ondemand::json_type::boolean) return type.has_value();
    return !value.get_bool().get(slot);
  }

  // An object member whose one string member `name` counts, as "/origin/kind".
  bool nested_string(ondemand::value& value, std::string_view name, Text& slot) {
    slot.reset();
    const auto type = type_of(value);
    if (type != ondemand::json_type::object) return type.has_value();
    ondemand::object object;
    if (value.get_object().get(object)) return false;
    return members(object, [&](std::string_view key, ondemand::value& member) {
      return key == name ? string_member(member, slot) : true;
    });
  }

  static void forget_content(Captures& c) {
    c.content = Content::none;
    c.content_string.reset();
    c.item_count = 0;
  }

  bool message(ondemand::value& value, Captures& c) {
    forget_content(c);
    const auto type = type_of(value);
    if (type != ondemand::json_type::object) return type.has_value();
    ondemand::object object;
    if (value.get_object().get(object)) return false;
    return members(object, [&](std::string_view key, ondemand::value& member) {
      return key == "content" ? content(member, c) : true;
    });
  }

  bool content(ondemand::value& value, Captures& c) {
    forget_content(c);
    const auto type = type_of(value);
    if (!type) return false;
    if (*type == ondemand::json_type::string) {
      std::string_view text;
      if (value.get_string().get(text)) return false;
      c.content = Content::string;
      c.content_string = text;
      return true;
    }
    if (*type != ondemand::json_type::array) {
      c.content = Content::other;
      return true;
    }
    c.content = Content::array;
    ondemand::array array;
    if (value.get_array().get(array)) return false;
    for (auto result : array) {
      if (result.error()) return false;
      ondemand::value& element = result.value_unsafe();
      if (c.item_count == c.items.size()) c.items.emplace_back();
      auto& item = c.items[c.item_count++];
      item = {};
      if (!this->item(element, item, c)) return false;
    }
    return true;
  }

  bool item(ondemand::value& value, Item& item, Captures& c) {
    const auto type = type_of(value);
    if (type != ondemand::json_type::object) return type.has_value();
    ondemand::object object;
    if (value.get_object().get(object)) return false;
    return members(object, [&](std::string_view key, ondemand::value& member) {
      Text* slot = key == "type"          ? &item.type
                   : key == "tool_use_id" ? &item.tool_use_id
                   : key == "text"        ? &item.text
                   : key == "id"          ? &item.id
                   : key == "name"        ? &item.name
                                          : nullptr;
      // Only a human's prompt is read for its text: Claude's own texts, often long, are passed over.
      if (slot == &item.text && !all_texts && c.type && *c.type != "user") {
        c.texts_skipped = true;
        return true;
      }
      return slot != nullptr ? string_member(member, *slot) : true;
    });
  }
};

LineReader::LineReader() : parse_(std::make_unique<Parse>()) {}
LineReader::~LineReader() = default;
LineReader::LineReader(LineReader&&) noexcept = default;
LineReader& LineReader::operator=(LineReader&&) noexcept = default;

const Line* LineReader::read(const char* data, std::size_t size) {
  const std::string_view whole(data, size);
  // A byte order mark is not JSON.
  if (whole.starts_with(kByteOrderMark)) return nullptr;
  auto& parse = *parse_;
  if (parse.parser.capacity() > kKeptCapacity && size <= kKeptCapacity) parse.parser = ondemand::parser{};
  const auto parsed = [&](const char* padded, std::size_t length) {
    auto items = std::move(captures_.items);
    captures_ = {};
    captures_.items = std::move(items);
    return parse.line(padded, length, captures_);
  };
  const char* padded = data;
  std::size_t length = size;
  parse.all_texts = false;
  if (!parsed(padded, length)) {
    if (!parse.bad_utf8) return nullptr;
    // As if the whole file had been decoded with U+FFFD before it was parsed.
    parse.lossy = lossy_utf8(whole);
    length = parse.lossy.size();
    parse.lossy.append(kLinePadding, ' ');
    padded = parse.lossy.data();
    if (!parsed(padded, length)) return nullptr;
  }
  // A type given again after the texts were passed over turned the line into a human's.
  if (captures_.texts_skipped && captures_.type == "user") {
    parse.all_texts = true;
    if (!parsed(padded, length)) return nullptr;
  }
  return classify();
}

const Line* LineReader::classify() {
  const auto& c = captures_;
  if (!c.timestamp) return nullptr;
  const auto time = parse_rfc3339(*c.timestamp);
  if (!time) return nullptr;
  line_ = Line{.time = *time};
  line_.sidechain = c.sidechain;
  line_.cwd = c.cwd;
  ids_.clear();
  const std::span<const Item> items(c.items.data(), c.item_count);
  const auto human = c.origin_kind == "human" || c.turn_origin == "human";
  if (c.type == "system") {
    if (c.subtype == "turn_duration") line_.kind = LineKind::turn_end;
    if (c.subtype == "informational") line_.kind = LineKind::informational;
  } else if (c.type == "user") {
    std::optional<std::string_view> prompt;
    if (c.meta) {
    } else if (c.content == Content::string) {
      line_.kind = LineKind::prompt;
      if (human) prompt = c.content_string;
    } else if (c.content == Content::array) {
      for (const auto& item : items) {
        if (item.tool_use_id && item.type == "tool_result") ids_.push_back(*item.tool_use_id);
      }
      if (!ids_.empty()) {
        line_.kind = LineKind::tool_results;
        line_.result_ids = ids_;
        line_.permission_from_human = c.permission_source && c.permission_source != "config";
      } else {
        line_.kind = LineKind::prompt;
        const auto text_item = std::find_if(items.begin(), items.end(), [](const Item& item) { return item.type == "text"; });
        if (human) prompt = text_item != items.end() && text_item->text ? *text_item->text : "";
      }
    }
    if (prompt) {
      prompt_ = prompt_text(*prompt);
      if (prompt_) line_.prompt = *prompt_;
      if (c.uuid) line_.prompt_id = *c.uuid;
    }
  } else if (c.type == "assistant") {
    line_.kind = LineKind::assistant;
    for (const auto& item : items) {
      if (item.id && item.name && item.type == "tool_use" && (item.name == "AskUserQuestion" || item.name == "ExitPlanMode")) {
        ids_.push_back(*item.id);
      }
    }
    line_.waiting_ids = ids_;
  }
  return &line_;
}

}  // namespace wrenfield::claude_code
