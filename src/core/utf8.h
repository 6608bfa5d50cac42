#pragma once
// UTF-8 text as it comes from outside (files, transcripts, the environment): validity, lossy
// decoding, white space as Unicode's White_Space property defines it, and shortening for display.

#include <cstddef>
#include <string>
#include <string_view>

namespace wrenfield {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The text cut to `max` characters (code points) with "…" as the last one when it is longer; a
// name of any length fits a native widget this way. Never splits a character.
std::string shortened(std::string_view text, std::size_t max);

// Replaces every maximal invalid subsequence with one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

bool is_unicode_whitespace(char32_t c);

// For valid UTF-8 only: white space removed from both ends.
std::string_view trim_unicode_whitespace(std::string_view text);

// For valid UTF-8 only: the code point at `pos`, and `pos` moved past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

}  // namespace wrenfield
