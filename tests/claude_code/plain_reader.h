#pragma once
// The plain transcript reader the fast one is checked against: the whole file decoded with
// U+FFFD, split at line feeds (a carriage return before one removed), every line parsed by
// nlohmann/json.

#include <string>
#include <string_view>
#include <vector>

#include "claude_code/transcript.h"
#include "core/utf8.h"

namespace wrenfield::claude_code::testing {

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

inline std::vector<Span> plain_spans(std::string_view bytes, bool subagent) {
  Parser parser(subagent);
  for_each_line(lossy_utf8(bytes), [&](std::string_view line) {
    if (auto parsed = read_line_plain(line)) parser.feed(*parsed);
  });
  return parser.finish();
}

}  // namespace wrenfield::claude_code::testing
