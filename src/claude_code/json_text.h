#pragma once
// The pieces of JSON text the transcript reader checks and decodes itself, so that a line it
// accepts is exactly a line a strict JSON parser accepts.

#include <cstddef>
#include <string>
#include <string_view>

namespace wrenfield::claude_code {

// Bytes readable past the end of a text handed to find_string_end.
inline constexpr std::size_t kScanPadding = 64;

// `p` points just past a string's opening quote; at least kScanPadding bytes are readable past
// `end`. Returns the closing quote, or nullptr when the string is malformed (a raw control
// character, a bad escape, an unpaired surrogate, no end before `end`). `escaped` is set when
// the string holds an escape.
const char* find_string_end(const char* p, const char* end, bool& escaped);

// Decodes the inside of a string that find_string_end accepted.
std::string unescape_json_string(std::string_view raw);

// The JSON number grammar, -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, and finite as a double.
bool is_json_number(std::string_view token);

}  // namespace wrenfield::claude_code
