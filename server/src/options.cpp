/*
 * Reads the arguments after the program name into an Options value, starting from the struct's
 * defaults and stopping with a usage error at the first one it can't accept.
 */
#include "options.h"

#include <charconv>

namespace devserver {
namespace {

// from_chars stops at the first character it can't use, so the end pointer is compared too: "80x"
// is refused, as is an empty text.
template <class T>
bool to_number(const std::string& text, T& out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

const char* const kUsage =
    "usage: wrenfield-devserver serve [--http HOST:PORT] [--dir DIR] [--test-faults] [--token-ttl SECONDS]";

Result<Options> parse_options(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "serve") return std::unexpected(bad_request(kUsage));
  Options o;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Steps i onto the value, so the loop doesn't read it again as a switch; null when the switch
    // came last.
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (a == "--http") {
      const std::string* v = value();
      // The last colon splits, so "[::1]:8090" gives host "[::1]" and port 8090. A missing value
      // becomes npos and shares the refusal below.
      const auto colon = v ? v->rfind(':') : std::string::npos;
      if (colon == std::string::npos || !to_number(v->substr(colon + 1), o.port) || o.port < 0 || o.port > 65535)
        return std::unexpected(bad_request("--http needs HOST:PORT, for example 127.0.0.1:8090"));
      o.host = v->substr(0, colon);
    } else if (a == "--dir") {
      const std::string* v = value();
      if (!v || v->empty()) return std::unexpected(bad_request("--dir needs a folder"));
      o.dir = *v;
    } else if (a == "--test-faults") {
      o.test_faults = true;
    } else if (a == "--token-ttl") {
      const std::string* v = value();
      if (!v || !to_number(*v, o.token_ttl_sec)) return std::unexpected(bad_request("--token-ttl needs a number of seconds"));
    } else {
      return std::unexpected(bad_request("unknown argument " + a + "\n" + kUsage));
    }
  }
  return o;
}

}  // namespace devserver
