// settings.json is read strictly; no text may crash the reader, and what it accepts must
// survive a write and a second read unchanged.
#include <cstdlib>
#include <string_view>

#include "config.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto saved = wrenfield::parse_saved(text)) {
    if (wrenfield::parse_saved(wrenfield::serialize_saved(*saved)) != saved) std::abort();
  }
  return 0;
}
