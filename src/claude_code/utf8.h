#pragma once
// UTF-8 text as the tracker reads it from outside: invalid sequences become U+FFFD, and
// white space is Unicode's White_Space property.

#include <string>
#include <string_view>

namespace wrenfield::claude_code {

// Replaces every maximal invalid subsequence with one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// For valid UTF-8 only.
bool is_unicode_whitespace(char32_t c);
std::string_view trim_unicode_whitespace(std::string_view text);

// Decodes the code point at `pos` of valid UTF-8 and moves past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

}  // namespace wrenfield::claude_code
