/*
 * Parses an absolute URL in stages: parse_url strips the text, take_scheme removes the scheme, and
 * the scheme then selects parse_file_host, parse_authority or no host at all. Both of those cut
 * out the host text and pass it to parse_host, which tells apart bracketed IPv6, opaque hosts and
 * domains, and sends a domain that ends in a number on to the IPv4 parser. Failure travels upward
 * as an empty optional or false, and parse_url turns it into nothing. The scheme and authority
 * stages work on views into parse_url's local copy, while the resulting Url owns its strings.
 */
#include "core/url.h"

#include <fmt/format.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <vector>

namespace wrenfield {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// The cast matters where char is signed: a byte such as 0xC3 would be negative and pass the
// comparison.
bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // The lambda picks the char overload; the bare name is ambiguous as an algorithm argument.
  std::ranges::transform(out, out.begin(), [](char c) { return ascii_lower(c); });
  return out;
}

// The digit's value in `radix` (8, 10 or 16), or nothing when it is not one.
std::optional<unsigned> digit_value(char c, unsigned radix) {
  // 16 is not below 8, 10 or 16, so a character that matches no branch fails the check below, just
  // as '8' does in octal.
  unsigned value = 16;
  if (is_ascii_digit(c))
    value = static_cast<unsigned>(c - '0');
  else if (c >= 'a' && c <= 'f')
    value = static_cast<unsigned>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F')
    value = static_cast<unsigned>(c - 'A' + 10);
  if (value >= radix) return std::nullopt;
  return value;
}

// For these schemes a backslash ends the authority like a slash, and the host is treated as a
// domain rather than kept opaque.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// A scheme without a default gives nothing, which compares unequal to every number, so
// parse_authority then keeps whatever port was written.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_forbidden_host_code_point(char c) {
  using namespace std::string_view_literals;
  // The sv literal carries its length, so the leading NUL belongs to the set; a plain C string
  // would end right there.
  return "\0\t\n\r #/:<>?@[\\]^|"sv.find(c) != std::string_view::npos;
}

bool is_forbidden_domain_code_point(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

// Returns at least one part, so callers may use back() unchecked: "" gives one empty part and
// "a..b" gives "a", "" and "b". The parts are views into `text`.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Leading and trailing C0 controls and spaces go; tabs and line breaks go from everywhere.
std::string strip(std::string_view input) {
  // Compared as unsigned, bytes from 0x80 up stay above 0x20, so non-ASCII characters at the ends
  // survive.
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  std::ranges::copy_if(input, std::back_inserter(out), [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hexadecimal digits after it is copied as it stands. Decoding is a single
    // pass: "%2541" becomes "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && digit_value(text[i + 1], 16) && digit_value(text[i + 2], 16)) {
      out.push_back(static_cast<char>(*digit_value(text[i + 1], 16) * 16 + *digit_value(text[i + 2], 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// An IPv4 part in decimal, octal ("0" prefix) or hexadecimal ("0x" prefix). Values past 2^32 are
// clamped there, since every caller rejects them alike.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  // An empty part is an error, but a bare "0x" is not: its prefix is removed below, the loop sees
  // no digits and the value is 0.
  if (text.empty()) return std::nullopt;
  unsigned radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t limit = std::uint64_t{1} << 32;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = digit_value(c, radix);
    if (!digit) return std::nullopt;
    // Clamping at each step also bounds the next product at 2^32 * 16 + 15, so 64 bits cannot
    // overflow however many digits follow.
    value = std::min(value * radix + *digit, limit);
  }
  return value;
}

// Whether the host is meant as an IPv4 address, which must then parse as one.
bool ends_in_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  // One trailing dot is ignored, so "1.2.3.4." still counts as a number. An empty domain has just
  // one empty part and does not.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && std::ranges::all_of(last, is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_on_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  const auto last = numbers.back();
  numbers.pop_back();
  if (std::ranges::any_of(numbers, [](std::uint64_t n) { return n > 255; })) return std::nullopt;
  // With n parts before it, the last has 4 - n bytes. For "127.1" n is 1, so it must be below
  // 2^24; a lone number may use all 32 bits.
  if (last >= std::uint64_t{1} << (8 * (4 - numbers.size()))) return std::nullopt;
  std::uint64_t address = last;
  for (std::size_t i = 0; i < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF);
}

// Fills eight pieces from the left, with `piece` as the next index to write. `compress` records
// where the pieces after "::" begin, and those are moved to the right end once the text is used
// up.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view text) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  // Reading past the end yields NUL, which is neither a digit, ":" nor ".", so the lookaheads
  // below need no bounds checks of their own.
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  const auto done = [&] { return i >= text.size(); };

  if (at(i) == ':') {
    if (at(i + 1) != ':') return std::nullopt;
    i += 2;
    // The "::" stands for at least one zero piece, so the index steps over one before being
    // recorded.
    compress = ++piece;
  }
  while (!done()) {
    if (piece == 8) return std::nullopt;
    if (at(i) == ':') {
      // A second "::" would leave the lengths of the two gaps undecided.
      if (compress) return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !done() && digit_value(at(i), 16)) {
      value = value * 16 + *digit_value(at(i), 16);
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0 || piece > 6) return std::nullopt;
      // The digits were read as hexadecimal; going back lets the loop below read them again as
      // decimal.
      i -= length;
      int numbers_seen = 0;
      while (!done()) {
        if (numbers_seen > 0) {
          if (at(i) != '.' || numbers_seen >= 4) return std::nullopt;
          ++i;
        }
        if (!is_ascii_digit(at(i))) return std::nullopt;
        std::optional<unsigned> number;
        while (is_ascii_digit(at(i))) {
          const auto digit = static_cast<unsigned>(at(i) - '0');
          // A leading zero is refused: "0" is fine, but in "01" the number is already 0 when the
          // second digit arrives.
          if (number == 0u) return std::nullopt;
          number = number.value_or(0) * 10 + digit;
          if (*number > 255) return std::nullopt;
          ++i;
        }
        // Two decimal numbers share one piece: 192.168 stores 0xC0 first and then 0xC0 * 0x100 +
        // 0xA8 = 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *number);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(i) == ':') {
      ++i;
      // A single trailing colon, as in "1:", is an error. In "1::" the second colon is still
      // unread, so the loop goes on and takes it as the compression.
      if (done()) return std::nullopt;
    } else if (!done()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // In "1::2:3", 1 sits at index 0, compress is 2 and piece ends at 4, so two swaps move indexes
    // 3 and 2 to 7 and 6. That gives 1:0:0:0:0:0:2:3, as the places they leave receive zeros.
    auto swaps = piece - *compress;
    for (piece = 7; piece != 0 && swaps > 0; --piece, --swaps)
      std::swap(address[piece], address[*compress + swaps - 1]);
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Lower-case hexadecimal pieces with the first longest run of two or more zero pieces as "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // 8 matches no index, so without a long enough run nothing is compressed. Length 1 with a strict
  // comparison rules out single zeros and keeps the first of equal runs.
  std::size_t best_start = 8;
  std::size_t best_length = 1;
  for (std::size_t start = 0; start < 8;) {
    std::size_t end = start;
    while (end < 8 && address[end] == 0) ++end;
    if (end - start > best_length) {
      best_start = start;
      best_length = end - start;
    }
    start = end == start ? start + 1 : end;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // The piece before the run has already added its own ":", so one more completes the "::"; at
      // the start there is none yet.
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  return out + "]";
}

// Opened once, on first use, and owned by the static, so callers must not close it. C++ makes that
// initialisation thread-safe. If opening fails the result is null from then on, and uts46_to_ascii
// refuses the domains it is given.
const UIDNA* uts46() {
  // Browsers' settings: no hyphen, length or STD3 checks; bidi and joiner rules checked.
  static const std::unique_ptr<UIDNA, decltype(&uidna_close)> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    return std::unique_ptr<UIDNA, decltype(&uidna_close)>(U_SUCCESS(status) ? opened : nullptr, &uidna_close);
  }();
  return idna.get();
}

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  // ICU takes 32-bit lengths, and a negative one would mean "up to the first NUL".
  if (idna == nullptr || domain.size() > std::numeric_limits<std::int32_t>::max() / 4) return std::nullopt;
  // ICU reports these conditions in `info.errors` whatever the options, so the length and hyphen
  // findings have to be masked out here.
  constexpr std::uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // A guess that suits typical domains. If it is too small, ICU reports the length it needs and
  // the second attempt runs with exactly that.
  std::string out(domain.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const auto length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                                               out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~ignored) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  const auto is_ace = [](std::string_view label) {
    return label.size() >= 4 && ascii_lower(label.substr(0, 4)) == "xn--";
  };
  std::optional<std::string> ascii;
  // Plain ASCII without an "xn--" label needs no more than lower-casing, which spares the ICU
  // call. An "xn--" label has to go through ICU to have its punycode validated.
  if (std::ranges::all_of(domain, is_ascii) && std::ranges::none_of(split_on_dots(domain), is_ace)) {
    ascii = ascii_lower(domain);
  } else {
    ascii = uts46_to_ascii(domain);
  }
  // Checked on the result, since decoding and mapping can bring in delimiters: "a%2Fb" arrives
  // here as "a/b" and is rejected.
  if (!ascii || ascii->empty() || std::ranges::any_of(*ascii, is_forbidden_domain_code_point)) return std::nullopt;
  return ascii;
}

// Non-special schemes keep their host as typed, percent-encoding controls and non-ASCII bytes.
std::optional<std::string> parse_opaque_host(std::string_view text) {
  if (std::ranges::any_of(text, is_forbidden_host_code_point)) return std::nullopt;
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // "%" lies inside the kept range, so escapes that are already present stay as typed and are
    // not encoded twice.
    if (byte < 0x20 || byte > 0x7E)
      out += fmt::format("%{:02X}", byte);
    else
      out.push_back(c);
  }
  return out;
}

// The bracket test comes first because ":" is forbidden in the other kinds of host. The IPv4 test
// comes last, on the decoded and mapped domain, so an address written with escapes is recognised
// too.
std::optional<std::string> parse_host(std::string_view text, bool special) {
  if (text.starts_with('[')) {
    if (text.size() < 2 || !text.ends_with(']')) return std::nullopt;
    const auto address = parse_ipv6(text.substr(1, text.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  if (!special) return parse_opaque_host(text);
  const auto domain = domain_to_ascii(percent_decode(text));
  if (!domain) return std::nullopt;
  if (ends_in_number(*domain)) return parse_ipv4(*domain);
  return domain;
}

// The scheme up to the first ":", which must start with a letter; `rest` is left after the ":".
std::optional<std::string> take_scheme(std::string_view& rest) {
  if (rest.empty() || !is_ascii_alpha(rest.front())) return std::nullopt;
  std::size_t end = 1;
  while (end < rest.size() && (is_ascii_alpha(rest[end]) || is_ascii_digit(rest[end]) || rest[end] == '+' ||
                               rest[end] == '-' || rest[end] == '.')) {
    ++end;
  }
  if (end == rest.size() || rest[end] != ':') return std::nullopt;
  auto scheme = ascii_lower(rest.substr(0, end));
  // `rest` moves only on success; a failed call leaves the caller's view as it was.
  rest.remove_prefix(end + 1);
  return scheme;
}

bool is_authority_end(char c, bool special) { return c == '/' || c == '?' || c == '#' || (special && c == '\\'); }

// Credentials, host and port, from just after the slashes up to the path, query or fragment.
bool parse_authority(std::string_view rest, Url& url) {
  const bool special = is_special(url.scheme);
  const auto end = std::ranges::find_if(rest, [&](char c) { return is_authority_end(c, special); });
  std::string_view host_and_port(rest.begin(), end);
  // Credentials may hold anything, "@" included: the last "@" ends them.
  if (const auto at = host_and_port.rfind('@'); at != std::string_view::npos) {
    host_and_port.remove_prefix(at + 1);
    if (host_and_port.empty()) return false;
  }

  bool in_brackets = false;
  std::size_t colon = std::string_view::npos;
  // Finds the first colon outside brackets, so that those in "[::1]:80" up to the "]" stay part of
  // the host.
  for (std::size_t i = 0; i < host_and_port.size() && colon == std::string_view::npos; ++i) {
    if (host_and_port[i] == '[')
      in_brackets = true;
    else if (host_and_port[i] == ']')
      in_brackets = false;
    else if (host_and_port[i] == ':' && !in_brackets)
      colon = i;
  }
  const auto host_text = host_and_port.substr(0, colon);
  if (host_text.empty() && (special || colon != std::string_view::npos)) return false;
  const auto host = parse_host(host_text, special);
  if (!host) return false;
  url.host = *host;

  if (colon == std::string_view::npos) return true;
  const auto port_text = host_and_port.substr(colon + 1);
  // A colon with nothing after it counts as no port.
  if (port_text.empty()) return true;
  std::uint32_t port = 0;
  for (const char c : port_text) {
    if (!is_ascii_digit(c)) return false;
    // Clamping at 65536 keeps a long run of digits from wrapping round to a valid port, while
    // leading zeros stay harmless.
    port = std::min<std::uint32_t>(port * 10 + static_cast<std::uint32_t>(c - '0'), 65536);
  }
  if (port > 65535) return false;
  if (port != default_port(url.scheme)) url.port = static_cast<std::uint16_t>(port);
  return true;
}

bool is_slash(char c) { return c == '/' || c == '\\'; }

// "file:" takes a host only after two slashes, and a Windows drive letter there is a path.
bool parse_file_host(std::string_view rest, Url& url) {
  // With fewer than two slashes the rest is a path, so the host stays empty and the URL is
  // accepted.
  if (rest.size() < 2 || !is_slash(rest[0]) || !is_slash(rest[1])) return true;
  rest.remove_prefix(2);
  const auto end = std::ranges::find_if(rest, [](char c) { return is_authority_end(c, true); });
  const std::string_view host_text(rest.begin(), end);
  const bool drive_letter =
      host_text.size() == 2 && is_ascii_alpha(host_text[0]) && (host_text[1] == ':' || host_text[1] == '|');
  if (host_text.empty() || drive_letter) return true;
  const auto host = parse_host(host_text, true);
  if (!host) return false;
  // "localhost" and no host mean the same for a file URL, so both give an empty host. A port is
  // not split off here: its ":" makes parse_host fail.
  url.host = *host == "localhost" ? "" : *host;
  return true;
}

}  // namespace

std::optional<Url> parse_url(std::string_view input) {
  // `rest` is a view into this string, which therefore has to live until parsing is done.
  const auto text = strip(input);
  std::string_view rest = text;
  auto scheme = take_scheme(rest);
  if (!scheme) return std::nullopt;
  Url url{.scheme = std::move(*scheme)};

  bool ok = true;
  if (url.scheme == "file") {
    ok = parse_file_host(rest, url);
  } else if (is_special(url.scheme)) {
    // Any run of slashes and backslashes, even none, leads to the authority.
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    ok = parse_authority(rest, url);
  } else if (rest.starts_with("//")) {
    ok = parse_authority(rest.substr(2), url);
  }
  if (!ok) return std::nullopt;
  return url;
}

}  // namespace wrenfield
