#pragma once
// Reads one transcript line with simdjson's on-demand parser: the members the tracker reads are
// picked out and checked, every other value is passed over by its brackets. A line cut short or
// broken in its structure is skipped; a fault inside a value nobody reads is not looked for.
// Invalid UTF-8 counts as replaced with U+FFFD, as when the whole file is decoded first. Nothing
// is allocated per line once the reader has warmed up.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claude_code/transcript.h"

namespace wrenfield::claude_code {

// Bytes readable after a line's end (simdjson's padding).
inline constexpr std::size_t kLinePadding = 64;

class LineReader {
 public:
  LineReader();
  ~LineReader();
  LineReader(LineReader&&) noexcept;
  LineReader& operator=(LineReader&&) noexcept;

  // `data` has at least kLinePadding readable bytes after `size`. Nothing when the line is not
  // JSON or has no valid timestamp. The result lasts until the next call.
  const Line* read(const char* data, std::size_t size);

  struct Item {
    std::optional<std::string_view> type, tool_use_id, text, id, name;
  };
  enum class Content { none, string, array, other };
  // Everything of a line the classification reads, decoded; a key given twice keeps its last value.
  struct Captures {
    std::optional<std::string_view> timestamp, type, subtype, cwd, turn_origin, uuid, origin_kind, permission_source;
    bool sidechain = false;
    bool meta = false;
    Content content = Content::none;
    std::optional<std::string_view> content_string;
    std::vector<Item> items;
    std::size_t item_count = 0;  // items in use; the vector keeps its storage
    bool texts_skipped = false;  // items' texts passed over, the line not being a human's as far as read
  };

 private:
  struct Parse;
  const Line* classify();

  std::unique_ptr<Parse> parse_;
  Captures captures_;
  Line line_;
  std::vector<std::string_view> ids_;
  std::optional<std::string> prompt_;
};

}  // namespace wrenfield::claude_code
