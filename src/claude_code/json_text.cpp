#include "claude_code/json_text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <emmintrin.h>

namespace wrenfield::claude_code {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "uXXXX" at p (p at the 'u'); -1 when malformed.
long read_u_escape(const char* p, const char* end) {
  if (end - p < 5 || *p != 'u') return -1;
  long value = 0;
  for (int i = 1; i <= 4; ++i) {
    const int digit = hex_value(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The length of the escape at p (p at the backslash), or 0 when malformed.
std::size_t escape_length(const char* p, const char* end) {
  if (end - p < 2) return 0;
  switch (p[1]) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return 2;
    case 'u': {
      const long unit = read_u_escape(p + 1, end);
      if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return 0;
      if (unit < 0xD800 || unit > 0xDBFF) return 6;
      if (end - p < 12 || p[6] != '\\') return 0;
      const long low = read_u_escape(p + 7, end);
      return low >= 0xDC00 && low <= 0xDFFF ? 12 : 0;
    }
    default:
      return 0;
  }
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

const char* find_string_end(const char* p, const char* end) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control_max = _mm_set1_epi8(0x1F);
  // Tool results are long strings with an escape every few dozen bytes: each block of 16 bytes
  // is loaded once and its special bytes are handled from the mask.
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                         _mm_cmpeq_epi8(_mm_max_epu8(x, control_max), control_max));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    unsigned next = 16;  // where the next block starts, relative to p
    while (mask != 0) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
      const auto c = static_cast<unsigned char>(p[at]);
      if (c == '"') return p + at;
      if (c < 0x20) return nullptr;
      const std::size_t length = escape_length(p + at, end);
      if (length == 0) return nullptr;
      const unsigned after = at + static_cast<unsigned>(length);
      if (after >= 16) {
        next = after;
        break;
      }
      mask &= ~0U << after;
    }
    p += next;
  }
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') return p;
    if (c < 0x20) return nullptr;
    if (c == '\\') {
      const std::size_t length = escape_length(p, end);
      if (length == 0) return nullptr;
      p += length;
    } else {
      ++p;
    }
  }
  return nullptr;
}

std::string unescape_json_string(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  const char* p = raw.data();
  const char* end = p + raw.size();
  while (p < end) {
    if (*p != '\\') {
      const char* next = p;
      while (next < end && *next != '\\') ++next;
      out.append(p, next);
      p = next;
      continue;
    }
    switch (p[1]) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto unit = static_cast<char32_t>(read_u_escape(p + 1, end));
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          const auto low = static_cast<char32_t>(read_u_escape(p + 7, end));
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          p += 6;
        }
        append_utf8(out, unit);
        p += 6;
        continue;
      }
      default: out += p[1]; break;
    }
    p += 2;
  }
  return out;
}

bool is_json_number(std::string_view token) {
  std::size_t i = 0;
  const auto digit = [&](std::size_t at) { return at < token.size() && token[at] >= '0' && token[at] <= '9'; };
  if (i < token.size() && token[i] == '-') ++i;
  if (!digit(i)) return false;
  if (token[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < token.size() && token[i] == '.') {
    ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i != token.size()) return false;
  // A strict parser refuses a number too large for a double.
  if (token.size() > 15 || token.find_first_of("eE") != std::string_view::npos) {
    return std::isfinite(std::strtod(std::string(token).c_str(), nullptr));
  }
  return true;
}

bool is_json_text(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::vector<char> open;  // '{' or '[' for every container entered
  const auto skip_space = [&] {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  };
  const auto string = [&] {
    if (p >= end || *p != '"') return false;
    const char* close = find_string_end(p + 1, end);
    if (close == nullptr) return false;
    p = close + 1;
    return true;
  };
  const auto scalar = [&] {
    const char* start = p;
    while (p < end && ((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || *p == '-' || *p == '+' || *p == '.' || *p == 'E')) ++p;
    const std::string_view token(start, static_cast<std::size_t>(p - start));
    return token == "true" || token == "false" || token == "null" || is_json_number(token);
  };

  while (true) {
    // A value is expected here.
    skip_space();
    if (p >= end) return false;
    if (*p == '{' || *p == '[') {
      open.push_back(*p);
      ++p;
      skip_space();
      if (p < end && *p == (open.back() == '{' ? '}' : ']')) {
        ++p;
        open.pop_back();
      } else if (open.back() == '{') {
        if (!string()) return false;
        skip_space();
        if (p >= end || *p != ':') return false;
        ++p;
        continue;
      } else {
        continue;
      }
    } else if (*p == '"') {
      if (!string()) return false;
    } else if (!scalar()) {
      return false;
    }
    // After a value: a separator, the end of containers, or the end of the text.
    while (true) {
      skip_space();
      if (open.empty()) return p == end;
      if (p >= end) return false;
      if (*p == ',') {
        ++p;
        if (open.back() == '{') {
          skip_space();
          if (!string()) return false;
          skip_space();
          if (p >= end || *p != ':') return false;
          ++p;
        }
        break;
      }
      if (*p != (open.back() == '{' ? '}' : ']')) return false;
      ++p;
      open.pop_back();
    }
  }
}

}  // namespace wrenfield::claude_code
