#include "claude_code/transcript_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>

#include "claude_code/json_text.h"
#include "core/unique_fd.h"
#include "core/utf8.h"

namespace wrenfield::claude_code {
namespace {

namespace ondemand = simdjson::ondemand;
using Raw = std::optional<std::string_view>;  // the inside of a JSON string, still escaped

static_assert(kLinePadding >= simdjson::SIMDJSON_PADDING);
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string decode(std::string_view raw) {
  return raw.find('\\') == std::string_view::npos ? std::string(raw) : unescape_json_string(raw);
}

bool equals(const Raw& raw, std::string_view text) {
  if (!raw) return false;
  if (raw->find('\\') == std::string_view::npos) return *raw == text;
  return unescape_json_string(*raw) == text;
}

std::string_view trim_json_space(std::string_view token) {
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r')) {
    token.remove_suffix(1);
  }
  return token;
}

// The open does not wait, so a FIFO named like a transcript cannot block the pass; anything but
// a regular file is then left alone.
UniqueFd open_regular(const std::filesystem::path& path, struct stat& info) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return fd;
}

struct Item {
  Raw type, tool_use_id, text, id, name;
};

enum class Content { none, string, array, other };

// Everything of a line the classification reads; a key given twice keeps its last value.
struct Captures {
  Raw timestamp, type, subtype, cwd, turn_origin, origin_kind, permission_source;
  bool sidechain = false;
  bool meta = false;
  Content content = Content::none;
  Raw content_string;
  std::vector<Item> items;

  void clear() {
    timestamp = type = subtype = cwd = turn_origin = origin_kind = permission_source = std::nullopt;
    sidechain = meta = false;
    content = Content::none;
    content_string = std::nullopt;
    items.clear();
  }
};

}  // namespace

struct FastLineReader::Impl {
  ondemand::parser parser;
  Captures captures;
  const char* end = nullptr;
  std::string key_scratch;

  // The line is known to be valid JSON, so values nobody reads are skipped unexamined.

  bool raw_string(ondemand::value& value, std::string_view& out) const {
    const std::string_view token = value.raw_json_token();
    if (token.empty() || token.front() != '"') return false;
    const char* close = find_string_end(token.data() + 1, end);
    if (close == nullptr) return false;
    out = std::string_view(token.data() + 1, static_cast<std::size_t>(close - token.data() - 1));
    return true;
  }

  bool key_of(ondemand::field& field, std::string_view& out) {
    const char* start = field.key().raw();
    const char* close = find_string_end(start, end);
    if (close == nullptr) return false;
    out = std::string_view(start, static_cast<std::size_t>(close - start));
    if (out.find('\\') != std::string_view::npos) {
      key_scratch = unescape_json_string(out);
      out = key_scratch;
    }
    return true;
  }

  // A member that counts only when it is a string.
  bool string_member(ondemand::value value, Raw& slot) {
    slot = std::nullopt;
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    if (type != ondemand::json_type::string) return true;
    std::string_view raw;
    if (!raw_string(value, raw)) return false;
    slot = raw;
    return true;
  }

  bool true_member(ondemand::value value, bool& slot) {
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    slot = type == ondemand::json_type::boolean && trim_json_space(value.raw_json_token()) == "true";
    return true;
  }

  // An object member whose one string member `name` counts, as in "/origin/kind".
  bool nested_string(ondemand::value value, std::string_view name, Raw& slot) {
    slot = std::nullopt;
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    if (type != ondemand::json_type::object) return true;
    ondemand::object object;
    if (value.get_object().get(object)) return false;
    for (auto result : object) {
      ondemand::field field;
      std::string_view key;
      if (std::move(result).get(field) || !key_of(field, key)) return false;
      if (key == name && !string_member(field.value(), slot)) return false;
    }
    return true;
  }

  bool item(ondemand::value value, Item& item) {
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    if (type != ondemand::json_type::object) return true;
    ondemand::object object;
    if (value.get_object().get(object)) return false;
    for (auto result : object) {
      ondemand::field field;
      std::string_view key;
      if (std::move(result).get(field) || !key_of(field, key)) return false;
      Raw* slot = key == "type"          ? &item.type
                  : key == "tool_use_id" ? &item.tool_use_id
                  : key == "text"        ? &item.text
                  : key == "id"          ? &item.id
                  : key == "name"        ? &item.name
                                         : nullptr;
      if (slot != nullptr && !string_member(field.value(), *slot)) return false;
    }
    return true;
  }

  void forget_content() {
    captures.content = Content::none;
    captures.content_string = std::nullopt;
    captures.items.clear();
  }

  bool content(ondemand::value value) {
    auto& c = captures;
    forget_content();
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    if (type == ondemand::json_type::string) {
      std::string_view raw;
      if (!raw_string(value, raw)) return false;
      c.content = Content::string;
      c.content_string = raw;
      return true;
    }
    if (type != ondemand::json_type::array) {
      c.content = Content::other;
      return true;
    }
    c.content = Content::array;
    ondemand::array array;
    if (value.get_array().get(array)) return false;
    for (auto result : array) {
      ondemand::value element;
      if (std::move(result).get(element)) return false;
      c.items.emplace_back();
      if (!item(element, c.items.back())) return false;
    }
    return true;
  }

  bool message(ondemand::value value) {
    forget_content();
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    if (type != ondemand::json_type::object) return true;
    ondemand::object object;
    if (value.get_object().get(object)) return false;
    for (auto result : object) {
      ondemand::field field;
      std::string_view key;
      if (std::move(result).get(field) || !key_of(field, key)) return false;
      if (key == "content" && !content(field.value())) return false;
    }
    return true;
  }

  enum class Outcome { line, skip, failed };

  // Picks the members the classification reads out of a valid line.
  Outcome walk(ondemand::document& doc) {
    auto& c = captures;
    c.clear();
    ondemand::json_type type;
    if (doc.type().get(type)) return Outcome::failed;
    if (type != ondemand::json_type::object) return Outcome::skip;
    ondemand::object object;
    if (doc.get_object().get(object)) return Outcome::failed;
    for (auto result : object) {
      ondemand::field field;
      std::string_view key;
      if (std::move(result).get(field) || !key_of(field, key)) return Outcome::failed;
      ondemand::value value = field.value();
      bool ok = true;
      if (key == "timestamp") ok = string_member(value, c.timestamp);
      else if (key == "type") ok = string_member(value, c.type);
      else if (key == "subtype") ok = string_member(value, c.subtype);
      else if (key == "cwd") ok = string_member(value, c.cwd);
      else if (key == "turnOrigin") ok = string_member(value, c.turn_origin);
      else if (key == "isSidechain") ok = true_member(value, c.sidechain);
      else if (key == "isMeta") ok = true_member(value, c.meta);
      else if (key == "origin") ok = nested_string(value, "kind", c.origin_kind);
      else if (key == "permissionDecision") ok = nested_string(value, "source", c.permission_source);
      else if (key == "message") ok = message(value);
      if (!ok) return Outcome::failed;
    }
    return Outcome::line;
  }

  std::optional<Line> classify() const {
    const auto& c = captures;
    if (!c.timestamp) return std::nullopt;
    const auto time = parse_rfc3339(decode(*c.timestamp));
    if (!time) return std::nullopt;
    Line line{.time = *time};
    line.sidechain = c.sidechain;
    if (c.cwd) line.cwd = decode(*c.cwd);
    const bool human = equals(c.origin_kind, "human") || equals(c.turn_origin, "human");
    if (equals(c.type, "system")) {
      if (equals(c.subtype, "turn_duration")) line.kind = LineKind::turn_end;
      if (equals(c.subtype, "informational")) line.kind = LineKind::informational;
    } else if (equals(c.type, "user")) {
      if (c.meta) {
      } else if (c.content == Content::string) {
        line.kind = LineKind::prompt;
        if (human) line.prompt = prompt_text(decode(*c.content_string));
      } else if (c.content == Content::array) {
        for (const auto& item : c.items) {
          if (item.tool_use_id && equals(item.type, "tool_result")) line.result_ids.push_back(decode(*item.tool_use_id));
        }
        if (!line.result_ids.empty()) {
          line.kind = LineKind::tool_results;
          line.permission_from_human = c.permission_source && !equals(c.permission_source, "config");
        } else {
          line.kind = LineKind::prompt;
          const auto text_item = std::find_if(c.items.begin(), c.items.end(), [](const Item& item) { return equals(item.type, "text"); });
          if (human) {
            line.prompt = prompt_text(text_item != c.items.end() && text_item->text ? decode(*text_item->text) : std::string());
          }
        }
      }
    } else if (equals(c.type, "assistant")) {
      line.kind = LineKind::assistant;
      for (const auto& item : c.items) {
        if (item.id && item.name && equals(item.type, "tool_use") &&
            (equals(item.name, "AskUserQuestion") || equals(item.name, "ExitPlanMode"))) {
          line.waiting_ids.push_back(decode(*item.id));
        }
      }
    }
    return line;
  }
};

FastLineReader::FastLineReader() : impl_(std::make_unique<Impl>()) {}
FastLineReader::~FastLineReader() = default;

std::optional<Line> FastLineReader::read(const char* data, std::size_t size) {
  const std::string_view text(data, size);
  // A byte order mark is not JSON; the plain reader refuses it too.
  if (text.starts_with(kByteOrderMark)) return std::nullopt;
  impl_->end = data + size;
  ondemand::document doc;
  const auto error = impl_->parser.iterate(data, size, size + kLinePadding).get(doc);
  if (error == simdjson::EMPTY) return std::nullopt;
  if (!error) {
    // The parser has checked the UTF-8; whether the line is JSON is checked in full here, as
    // the parser itself only looks closely at what is read.
    if (!is_json_text(text)) return std::nullopt;
    switch (impl_->walk(doc)) {
      case Impl::Outcome::line: return impl_->classify();
      case Impl::Outcome::skip: return std::nullopt;
      case Impl::Outcome::failed: break;
    }
  }
  // Invalid UTF-8 is replaced before parsing, as the plain reader does; anything else the fast
  // path could not take (extreme nesting) is settled by the plain reader too.
  return read_line_plain(is_valid_utf8(text) ? std::string(text) : lossy_utf8(text));
}

TranscriptReader::TranscriptReader(std::size_t chunk_size, std::size_t max_line)
    : chunk_size_(std::max<std::size_t>(chunk_size, 1)), max_line_(max_line) {}

std::vector<Span> TranscriptReader::parse_file(const std::filesystem::path& path, bool subagent) {
  long_lines_ = 0;
  struct stat info{};
  const UniqueFd fd = open_regular(path, info);
  if (!fd) return {};
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return parse(
      [fd = fd.get()](char* into, std::size_t capacity) {
        while (true) {
          const ssize_t n = ::read(fd, into, capacity);
          if (n >= 0 || errno != EINTR) return n;
        }
      },
      subagent);
}

std::vector<Span> TranscriptReader::parse_bytes(std::string_view bytes, bool subagent) {
  long_lines_ = 0;
  return parse(
      [&bytes](char* into, std::size_t capacity) {
        const std::size_t n = std::min(capacity, bytes.size());
        std::memcpy(into, bytes.data(), n);
        bytes.remove_prefix(n);
        return static_cast<ssize_t>(n);
      },
      subagent);
}

std::vector<Span> TranscriptReader::parse(const Source& read, bool subagent) {
  Parser parser(subagent);
  if (!read_lines(read, [&](const Line& line) { parser.feed(line); })) return {};
  return parser.finish();
}

std::vector<Span> TranscriptReader::parse_file_in_halves(const std::filesystem::path& path, bool subagent) {
  long_lines_ = 0;
  struct stat info{};
  const UniqueFd file = open_regular(path, info);
  if (!file) return {};
  const int fd = file.get();
  const auto size = static_cast<off_t>(info.st_size);
  // The second half starts after the first line feed past the middle.
  off_t split = size;
  char window[4096];
  for (off_t at = size / 2; at < size;) {
    const ssize_t n = ::pread(fd, window, sizeof window, at);
    if (n <= 0) break;
    if (const void* newline = std::memchr(window, '\n', static_cast<std::size_t>(n))) {
      split = at + (static_cast<const char*>(newline) - window) + 1;
      break;
    }
    at += n;
  }
  const auto range = [fd](off_t from, off_t to) {
    return [fd, at = from, to](char* into, std::size_t capacity) mutable -> ssize_t {
      const auto want = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(capacity), to - at));
      if (want == 0) return 0;
      ssize_t n;
      do n = ::pread(fd, into, want, at); while (n < 0 && errno == EINTR);
      if (n > 0) at += n;
      return n;
    };
  };
  std::vector<Line> first, second;
  bool second_read = true;
  std::uint64_t second_long_lines = 0;
  {
    std::jthread helper([&] {
      TranscriptReader reader(chunk_size_, max_line_);
      second_read = reader.read_lines(range(split, size), [&](const Line& line) { second.push_back(line); });
      second_long_lines = reader.long_lines_;
    });
    if (!read_lines(range(0, split), [&](const Line& line) { first.push_back(line); })) second_read = false;
  }
  long_lines_ += second_long_lines;
  if (!second_read) return {};
  Parser parser(subagent);
  for (const auto& line : first) parser.feed(line);
  for (const auto& line : second) parser.feed(line);
  return parser.finish();
}

bool TranscriptReader::read_lines(const Source& read, const std::function<void(const Line&)>& each) {
  std::size_t begin = 0;   // start of the line not yet complete
  std::size_t end = 0;     // end of the bytes kept
  bool skipping = false;   // the line not yet complete is already too long: its bytes are dropped
  const auto line = [&](std::size_t from, std::size_t to) {
    if (to - from > max_line_) {
      ++long_lines_;
    } else if (auto parsed = lines_.read(buffer_.data() + from, to - from)) {
      each(*parsed);
    }
  };
  while (true) {
    if (begin > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin, end - begin);
      end -= begin;
      begin = 0;
    }
    // A line longer than a chunk grows the buffer, up to the longest line read; everything else
    // reuses it.
    if (buffer_.size() < end + chunk_size_ + kLinePadding) buffer_.resize(end + chunk_size_ + kLinePadding);
    const ssize_t n = read(buffer_.data() + end, chunk_size_);
    if (n < 0) return false;
    if (n == 0) break;
    std::size_t scan = end;
    end += static_cast<std::size_t>(n);
    while (const void* found = std::memchr(buffer_.data() + scan, '\n', end - scan)) {
      const auto newline = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
      if (std::exchange(skipping, false)) {
        ++long_lines_;
      } else {
        std::size_t line_end = newline;
        if (line_end > begin && buffer_[line_end - 1] == '\r') --line_end;
        line(begin, line_end);
      }
      begin = scan = newline + 1;
    }
    if (end - begin > max_line_ + 1) skipping = true;  // one byte more for a carriage return
    if (skipping) end = begin;
  }
  if (skipping) {
    ++long_lines_;
  } else if (end > begin) {
    line(begin, end);
  }
  return true;
}

}  // namespace wrenfield::claude_code
