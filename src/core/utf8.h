#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wrenfield {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The text cut to `max` characters (code points) with "…" as the last one when it is longer; a
// name of any length fits a native widget this way. Never splits a character.
std::string shortened(std::string_view text, std::size_t max);

}  // namespace wrenfield
