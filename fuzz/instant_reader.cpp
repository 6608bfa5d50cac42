// Any text may be offered as an instant; whatever parses must write back to an equal instant.
#include <cstdlib>
#include <string_view>

#include "core/instant.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto instant = wrenfield::parse_rfc3339(text)) {
    if (wrenfield::parse_rfc3339(wrenfield::format_rfc3339(*instant)) != instant) std::abort();
  }
  return 0;
}
