#pragma once
// The pieces of JSON text the transcript reader checks and decodes itself, so that a line the
// fast reader accepts is exactly a line a strict JSON parser accepts.

#include <string>
#include <string_view>

namespace wrenfield::claude_code {

// `p` points just past a string's opening quote. Returns the closing quote, or nullptr when the
// string is malformed (a raw control character, a bad escape, an unpaired surrogate, no end).
const char* find_string_end(const char* p, const char* end);

// Decodes the inside of a string that find_string_end accepted.
std::string unescape_json_string(std::string_view raw);

// Whether `text` (valid UTF-8) is exactly one JSON value with optional white space around it,
// as a strict parser accepts it; nesting has no limit.
bool is_json_text(std::string_view text);

// The JSON number grammar, -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, and finite as a double.
bool is_json_number(std::string_view token);

}  // namespace wrenfield::claude_code
