#include "claude_code/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <simdjson.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Deeper values are refused rather than walked: the walk's stack stays near a megabyte.
constexpr std::size_t kMaxDepth = std::size_t{1} << 14;
// The parser's own depth bound, above the walk's and the few members around it.
constexpr std::size_t kParserDepth = kMaxDepth + 16;
// A parser grown past this by a long line is given back before the next short one.
constexpr std::size_t kKeptCapacity = std::size_t{4} << 20;

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The four hex digits of a \u escape starting at `at`; nothing when they are not hex.
std::optional<unsigned> hex4(std::string_view body, std::size_t at) {
  if (at + 4 > body.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = body[i];
    if (!hex_digit(c)) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return value;
}

// The length of the escape at `at` (a backslash) when it is JSON's, surrogates paired; else 0.
std::size_t escape_length(std::string_view body, std::size_t at) {
  if (at + 1 >= body.size()) return 0;
  switch (body[at + 1]) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return 2;
    case 'u': break;
    default: return 0;
  }
  const auto unit = hex4(body, at + 2);
  if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return 0;
  if (*unit < 0xD800 || *unit > 0xDBFF) return 6;
  // A high surrogate needs its low half next.
  if (at + 8 > body.size() || body[at + 6] != '\\' || body[at + 7] != 'u') return 0;
  const auto low = hex4(body, at + 8);
  return low && *low >= 0xDC00 && *low <= 0xDFFF ? 12 : 0;
}

// Whether the escapes of a string's body (between its quotes) are JSON's. Escapes come densely
// in code, so the backslashes are found a block at a time rather than by a search per escape.
bool valid_escapes(std::string_view body) {
  std::size_t checked = 0;  // bytes before it are checked, a backslash inside an escape among them
  const auto at = [&](std::size_t backslash) {
    if (backslash < checked) return true;
    const std::size_t length = escape_length(body, backslash);
    checked = backslash + length;
    return length != 0;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i backslashes = _mm_set1_epi8('\\');
  for (; i + 16 <= body.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(body.data() + i));
    for (auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, backslashes))); found != 0; found &= found - 1) {
      if (!at(i + static_cast<std::size_t>(std::countr_zero(found)))) return false;
    }
  }
#endif
  for (; i < body.size(); ++i) {
    if (body[i] == '\\' && !at(i)) return false;
  }
  return true;
}

}  // namespace

// One line through the on-demand parser. Each value is either read (the members the tracker
// needs) or walked to its end, so the whole line is checked: escapes, numbers, literals and
// separators.
struct LineReader::Parse {
  ondemand::parser parser;
  std::string lossy;  // the line with invalid UTF-8 replaced, padded

  struct Frame {
    bool object = false;
    bool started = false;
    ondemand::array_iterator array;
    ondemand::object_iterator fields;
  };
  std::vector<Frame> stack;

  bool bad_utf8 = false;  // the last line failed for invalid UTF-8 alone

  // Parses `padded` (`size` bytes and the padding) into `c`; false when it is not a JSON object.
  bool line(const char* padded, std::size_t size, Captures& c) {
    ondemand::document doc;
    const auto error = parser.iterate(simdjson::padded_string_view(padded, size, size + kLinePadding)).get(doc);
    bad_utf8 = error == simdjson::UTF8_ERROR;
    if (error) return false;
    ondemand::object object;
    if (doc.get_object().get(object)) return false;
    const bool ok = members(object, [&](std::string_view key, ondemand::value value) {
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
      return walk(value);
    });
    if (!ok) return false;
    // Only white space may follow the object: the next token after it is the end of the line.
    std::string_view text;
    return !doc.raw_json().get(text) && text.data() + text.size() == padded + size;
  }

  // Calls `each(key, value)` for every member; `each` consumes the value.
  template <typename Each>
  static bool members(ondemand::object& object, Each&& each) {
    for (auto result : object) {
      ondemand::field field;
      std::string_view key;
      if (std::move(result).get(field) || !key_of(field, key) || !each(key, field.value())) return false;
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

  // A key nobody reads: its escapes checked, nothing decoded.
  static bool unread_key(ondemand::field& field) {
    const char* body = field.key().raw();
    const char* end = body;
    while (*end != '"') end += *end == '\\' ? 2 : 1;
    return valid_escapes(std::string_view(body, static_cast<std::size_t>(end - body)));
  }

  // A string nobody reads, passed over without decoding it. The parser's first stage has already
  // checked the line's UTF-8 and refused control characters inside strings; only the escapes are
  // left to check.
  static bool unread_string(ondemand::value& value) {
    const std::string_view token = value.raw_json_token();
    ondemand::raw_json_string ignored;
    if (value.get_raw_json_string().get(ignored)) return false;
    // The token runs from the opening quote to the next token, white space included.
    const auto close = token.rfind('"');
    return close != std::string_view::npos && close > 0 && valid_escapes(token.substr(1, close - 1));
  }

  static std::optional<ondemand::json_type> type_of(ondemand::value& value) {
    ondemand::json_type type;
    if (value.type().get(type)) return std::nullopt;
    return type;
  }

  // Starts walking an object or an array.
  template <typename Container>
  bool push(simdjson::simdjson_result<Container> result) {
    Container container;
    if (stack.size() >= kMaxDepth || std::move(result).get(container)) return false;
    Frame frame;
    if constexpr (std::is_same_v<Container, ondemand::object>) {
      frame.object = true;
      if (container.begin().get(frame.fields)) return false;
    } else {
      if (container.begin().get(frame.array)) return false;
    }
    stack.push_back(frame);
    return true;
  }

  // A scalar checked; a container entered by pushing its iterator.
  bool enter(ondemand::value& value) {
    const auto type = type_of(value);
    if (!type) return false;
    switch (*type) {
      case ondemand::json_type::object:
        return push(value.get_object());
      case ondemand::json_type::array:
        return push(value.get_array());
      case ondemand::json_type::string:
        return unread_string(value);
      case ondemand::json_type::number: {
        double ignored;
        return !value.get_double().get(ignored);
      }
      case ondemand::json_type::boolean: {
        bool ignored;
        return !value.get_bool().get(ignored);
      }
      case ondemand::json_type::null: {
        bool null = false;
        return !value.is_null().get(null) && null;
      }
    }
    return false;
  }

  // Any value, checked and passed over however deep, without recursion.
  bool walk(ondemand::value value) {
    const std::size_t base = stack.size();
    if (!enter(value)) return false;
    while (stack.size() > base) {
      auto& frame = stack.back();
      if (frame.object) {
        if (frame.started) ++frame.fields;
        frame.started = true;
        if (!(frame.fields != frame.fields)) {
          stack.pop_back();
          continue;
        }
        ondemand::field field;
        if ((*frame.fields).get(field) || !unread_key(field)) return false;
        ondemand::value child = field.value();
        if (!enter(child)) return false;
      } else {
        if (frame.started) ++frame.array;
        frame.started = true;
        if (!(frame.array != frame.array)) {
          stack.pop_back();
          continue;
        }
        ondemand::value child;
        if ((*frame.array).get(child) || !enter(child)) return false;
      }
    }
    return true;
  }

  // A member that counts only when it is a string.
  bool string_member(ondemand::value value, Text& slot) {
    slot.reset();
    const auto type = type_of(value);
    if (type != ondemand::json_type::string) return type && walk(value);
    std::string_view text;
    if (value.get_string().get(text)) return false;
    slot = text;
    return true;
  }

  // A member that counts only when it is the literal true.
  bool true_member(ondemand::value value, bool& slot) {
    slot = false;
    const auto type = type_of(value);
    if (type != ondemand::json_type::boolean) return type && walk(value);
    return !value.get_bool().get(slot);
  }

  // An object member whose one string member `name` counts, as "/origin/kind".
  bool nested_string(ondemand::value value, std::string_view name, Text& slot) {
    slot.reset();
    const auto type = type_of(value);
    if (type != ondemand::json_type::object) return type && walk(value);
    ondemand::object object;
    if (value.get_object().get(object)) return false;
    return members(object, [&](std::string_view key, ondemand::value member) {
      return key == name ? string_member(member, slot) : walk(member);
    });
  }

  static void forget_content(Captures& c) {
    c.content = Content::none;
    c.content_string.reset();
    c.item_count = 0;
  }

  bool message(ondemand::value value, Captures& c) {
    forget_content(c);
    const auto type = type_of(value);
    if (type != ondemand::json_type::object) return type && walk(value);
    ondemand::object object;
    if (value.get_object().get(object)) return false;
    return members(object, [&](std::string_view key, ondemand::value member) {
      return key == "content" ? content(member, c) : walk(member);
    });
  }

  bool content(ondemand::value value, Captures& c) {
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
      return walk(value);
    }
    c.content = Content::array;
    ondemand::array array;
    if (value.get_array().get(array)) return false;
    for (auto result : array) {
      ondemand::value element;
      if (std::move(result).get(element)) return false;
      if (c.item_count == c.items.size()) c.items.emplace_back();
      auto& item = c.items[c.item_count++];
      item = {};
      if (!this->item(element, item)) return false;
    }
    return true;
  }

  bool item(ondemand::value value, Item& item) {
    const auto type = type_of(value);
    if (type != ondemand::json_type::object) return type && walk(value);
    ondemand::object object;
    if (value.get_object().get(object)) return false;
    return members(object, [&](std::string_view key, ondemand::value member) {
      Text* slot = key == "type"          ? &item.type
                   : key == "tool_use_id" ? &item.tool_use_id
                   : key == "text"        ? &item.text
                   : key == "id"          ? &item.id
                   : key == "name"        ? &item.name
                                          : nullptr;
      return slot != nullptr ? string_member(member, *slot) : walk(member);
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
  if (parse.parser.max_depth() < kParserDepth && parse.parser.allocate(std::max(size, kLinePadding), kParserDepth)) return nullptr;
  const auto parsed = [&](const char* padded, std::size_t length) {
    auto items = std::move(captures_.items);
    captures_ = {};
    captures_.items = std::move(items);
    parse.stack.clear();
    return parse.line(padded, length, captures_);
  };
  if (!parsed(data, size)) {
    if (!parse.bad_utf8) return nullptr;
    // As if the whole file had been decoded with U+FFFD before it was parsed.
    parse.lossy = lossy_utf8(whole);
    const std::size_t decoded = parse.lossy.size();
    parse.lossy.append(kLinePadding, ' ');
    if (!parsed(parse.lossy.data(), decoded)) return nullptr;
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
