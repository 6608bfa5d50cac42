/*
 * Decodes and checks UTF-8 byte by byte. lossy_utf8 and is_valid_utf8 both rest on valid_sequence,
 * which judges one sequence at a time, while the trimming functions use next_code_point, which
 * does no validation. Text of unknown origin therefore has to pass one of the first two before it
 * is trimmed.
 */
#include "core/utf8.h"

#include <cstdint>

namespace wrenfield {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid sequence at `pos`, or 0 with `consumed` set to the bytes of the
// maximal invalid prefix (at least 1).
std::size_t valid_sequence(std::string_view s, std::size_t pos, std::size_t& consumed) {
  const auto b0 = static_cast<std::uint8_t>(s[pos]);
  consumed = 1;
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  // Bounds for the second byte alone. The narrower ones exclude overlong forms (after E0 and F0),
  // surrogates (after ED) and values above U+10FFFF (after F4).
  std::uint8_t low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= s.size()) return 0;
    const auto b = static_cast<std::uint8_t>(s[pos + i]);
    const std::uint8_t lo = i == 1 ? low : 0x80;
    const std::uint8_t hi = i == 1 ? high : 0xBF;
    if (b < lo || b > hi) return 0;
    // Counts the bytes that fitted so far. For E2 82 41 it reaches 2 before 41 fails, so
    // lossy_utf8 writes one replacement and goes on at the "A".
    consumed = i + 1;
  }
  return length;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t consumed = 0;
    if (const auto length = valid_sequence(bytes, pos, consumed)) {
      out.append(bytes.substr(pos, length));
      pos += length;
    } else {
      out.append(kReplacement);
      pos += consumed;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t consumed = 0;
    const auto length = valid_sequence(bytes, pos, consumed);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string shortened(std::string_view text, std::size_t max) {
  if (max == 0) return {};
  std::size_t characters = 0, cut = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
    // Remembers where the last permitted character starts, as the "…" takes its place if more
    // follow. With max 3, "abcd" is cut before "c" and gives "ab…".
    if (characters == max - 1) cut = i;
    if (++characters > max) {
      std::string kept(text.substr(0, cut));
      while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t')) kept.pop_back();
      return kept + "…";
    }
  }
  return std::string(text);
}

// U+200B, the zero width space, lies just past the 2000 to 200A range and does not count.
bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<std::uint8_t>(text[pos]);
  std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  // Keeps the payload bits of the first byte; each further byte adds six. E2 80 83 gives 2, then
  // 0x80, then 0x2003.
  char32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t i = 1; i < length && pos + i < text.size(); ++i) {
    c = (c << 6) | (static_cast<std::uint8_t>(text[pos + i]) & 0x3F);
  }
  pos += length;
  return c;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_unicode_whitespace(next_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  // Goes backwards a character at a time: it steps over continuation bytes to the first byte,
  // decodes from there and drops the character if it is white space.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    if (!is_unicode_whitespace(next_code_point(text, probe))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace wrenfield
