#pragma once
// Reads one transcript line in a single pass: the line is checked to be exactly one JSON value
// as a strict parser accepts it (invalid UTF-8 counts as replaced with U+FFFD, as when the
// whole file is decoded first), and only the members the parser reads are picked out, as
// slices of the line. Nothing is allocated per line once the reader has warmed up.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claude_code/json_text.h"
#include "claude_code/transcript.h"

namespace wrenfield::claude_code {

// Bytes readable after a line's end.
inline constexpr std::size_t kLinePadding = kScanPadding;

class LineReader {
 public:
  // `data` has at least kLinePadding readable bytes after `size`. Nothing when the line is not
  // JSON or has no valid timestamp. The result lasts until the next call.
  const Line* read(const char* data, std::size_t size);

  // The inside of a JSON string as found in the line: escapes still in place.
  struct Raw {
    std::string_view text;
    bool escaped = false;
  };
  struct Item {
    std::optional<Raw> type, tool_use_id, text, id, name;
  };
  enum class Content { none, string, array, other };
  // Everything of a line the classification reads; a key given twice keeps its last value.
  struct Captures {
    std::optional<Raw> timestamp, type, subtype, cwd, turn_origin, uuid, origin_kind, permission_source;
    bool sidechain = false;
    bool meta = false;
    Content content = Content::none;
    std::optional<Raw> content_string;
    std::vector<Item> items;
    std::size_t item_count = 0;  // items in use; the vector keeps its storage
  };

 private:
  const Line* classify();
  std::string_view text(const Raw& raw, std::string& storage);
  bool equals(const std::optional<Raw>& raw, std::string_view text);

  Captures captures_;
  Line line_;
  std::vector<std::string_view> ids_;
  std::deque<std::string> id_storage_;  // decoded ids; a deque keeps them in place as it grows
  std::string cwd_storage_, prompt_storage_, scratch_, key_storage_;
  std::optional<std::string> prompt_;
  std::vector<unsigned char> open_;  // the containers a skipped value has open
};

}  // namespace wrenfield::claude_code
