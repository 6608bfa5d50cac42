#include "claude_code/json_text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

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
      // A low surrogate (DC00 to DFFF) is valid only as the second half of a pair, so one met
      // first is malformed.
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


// The byte after a backslash: a one-letter escape, the start of \uXXXX, or anything else.
enum class EscapeKind : unsigned char { invalid, simple, unicode };

constexpr auto kEscapeKinds = [] {
  std::array<EscapeKind, 256> kinds{};
  for (const unsigned char c : std::string_view("\"\\/bfnrt")) kinds[c] = EscapeKind::simple;
  kinds['u'] = EscapeKind::unicode;
  return kinds;
}();

struct BlockBytes {
  std::uint64_t quote, backslash, control;  // one bit per byte of a 64-byte block
};

// Loads all 64 bytes however little text is left, which is why the text needs readable padding
// behind its end.
BlockBytes classify(const char* block) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control_max = _mm_set1_epi8(0x1F);
  BlockBytes bytes{0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const auto bits = [&](__m128i hits) {
      return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hits))) << (16 * i);
    };
    bytes.quote |= bits(_mm_cmpeq_epi8(x, quote));
    bytes.backslash |= bits(_mm_cmpeq_epi8(x, backslash));
    // SSE2 has no unsigned byte compare, so a byte counts as control when its maximum with 0x1F is
    // still 0x1F; UTF-8 bytes from 0x80 up stay clear.
    bytes.control |= bits(_mm_cmpeq_epi8(_mm_max_epu8(x, control_max), control_max));
  }
  return bytes;
}

// The bytes that end an odd run of backslashes, which are the escaped ones (Langdale and
// Lemire, "Parsing gigabytes of JSON per second"). `carry` says whether the previous block
// ended inside an odd run, and is updated for the next one.
std::uint64_t after_odd_backslash_runs(std::uint64_t backslash, std::uint64_t& carry) {
  constexpr std::uint64_t even_bits = 0x5555555555555555ULL;
  constexpr std::uint64_t odd_bits = ~even_bits;
  // Adding a run's first bit to the run carries into the bit just past it. For a lone backslash at
  // bit 0, 1 + 1 = 2 sets bit 1, an odd end after an even start, so byte 1 is escaped; for two
  // backslashes, 3 + 1 = 4 sets bit 2 and nothing is escaped.
  const std::uint64_t starts = backslash & ~(backslash << 1);
  // After a block that ended in an odd run, a run at bit 0 continues that run, so its start counts
  // as odd.
  const std::uint64_t even_start_mask = even_bits ^ carry;
  const std::uint64_t even_starts = starts & even_start_mask;
  const std::uint64_t odd_starts = starts & ~even_start_mask;
  const std::uint64_t even_carries = backslash + even_starts;
  std::uint64_t odd_carries;
  const bool ends_odd = __builtin_add_overflow(backslash, odd_starts, &odd_carries);
  // With a carry and no backslash at bit 0, byte 0 itself is the escaped one.
  odd_carries |= carry;
  carry = ends_odd ? 1 : 0;
  const std::uint64_t even_carry_ends = even_carries & ~backslash;
  const std::uint64_t odd_carry_ends = odd_carries & ~backslash;
  return (even_carry_ends & odd_bits) | (odd_carry_ends & even_bits);
}

}  // namespace

const char* find_string_end(const char* p, const char* const end, bool& escaped) {
  std::uint64_t odd_run_carry = 0;
  const char* pair_end = p;  // the end of the last surrogate pair checked
  for (const char* block = p; block < end; block += 64) {
    const auto bytes = classify(block);
    const std::uint64_t escaped_bytes = after_odd_backslash_runs(bytes.backslash, odd_run_carry);
    const std::uint64_t closing = bytes.quote & ~escaped_bytes;
    const auto left = static_cast<std::size_t>(end - block);
    // The string's own bytes in this block: up to the closing quote and before `end`.
    std::uint64_t inside = closing != 0 ? (closing & (0 - closing)) - 1 : ~std::uint64_t{0};
    // Shifting by 64 is undefined, so a full block keeps its mask as it is.
    if (left < 64) inside &= (std::uint64_t{1} << left) - 1;
    if ((bytes.control & inside) != 0) return nullptr;
    // Only ever set here, so the caller has to start it as false.
    if ((bytes.backslash & inside) != 0) escaped = true;
    for (std::uint64_t e = escaped_bytes & inside; e != 0; e &= e - 1) {
      const char* at = block + __builtin_ctzll(e);
      const auto kind = kEscapeKinds[static_cast<unsigned char>(*at)];
      // The second 'u' of a surrogate pair was already checked with the first; taken alone it
      // would be refused as an unpaired low surrogate.
      if (kind == EscapeKind::simple || at < pair_end) continue;
      if (kind == EscapeKind::invalid) return nullptr;
      const std::size_t length = escape_length(at - 1, end);
      if (length == 0) return nullptr;
      pair_end = at - 1 + length;
    }
    if (closing != 0) {
      const auto at = static_cast<std::size_t>(__builtin_ctzll(closing));
      // A quote found in the padding does not close the string.
      return at < left ? block + at : nullptr;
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
          // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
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
  // A leading zero stands alone: for "012" the index stops at 1 and the length check at the end
  // refuses the token.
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
    // Copied because strtod needs a terminated string; 1e400 comes back infinite and is refused.
    // Up to 15 characters without an exponent cannot overflow a double, so they skip this.
    return std::isfinite(std::strtod(std::string(token).c_str(), nullptr));
  }
  return true;
}

}  // namespace wrenfield::claude_code
