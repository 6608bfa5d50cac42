#pragma once
// The part of the WHATWG URL parser that decides whether an address parses and what its scheme,
// host and port are. Paths, queries and fragments are skipped: they never make a URL fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfield {

struct Url {
  // Lower-cased, without the ":".
  std::string scheme;
  // Serialised as a browser shows it: a lower-cased ASCII domain (IDNs in punycode), a dotted
  // IPv4 address, a bracketed compressed IPv6 address, or a non-special scheme's opaque host.
  // Empty when the URL has no host, or an empty one ("file:///x").
  std::string host;
  // Absent when the URL names none or names its scheme's default port.
  std::optional<std::uint16_t> port;

  bool operator==(const Url&) const = default;
};

// Parses UTF-8 text as an absolute URL, without a base URL, as browsers do; nothing when a browser
// would reject it. Internationalised domains are validated with UTS #46 as browsers do. Any thread.
std::optional<Url> parse_url(std::string_view input);

}  // namespace wrenfield
