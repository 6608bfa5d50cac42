// settings.json comes from a person's editor; no text may crash the reader, and whatever members
// it keeps must survive a write and a second read unchanged, with nothing wrong the second time.
#include <cstdlib>
#include <string_view>

#include "config.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = wrenfield::parse_saved(text);
  const auto again = wrenfield::parse_saved(wrenfield::serialize_saved(read.saved));
  if (again.problem || again.saved != read.saved) std::abort();
  return 0;
}
