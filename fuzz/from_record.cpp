// Server records come from outside: building an entry from any JSON must never fail or crash,
// and its colour must stay within the swatches.
#include <cstdlib>
#include <string_view>

#include "domain.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto json = wrenfield::Json::parse(text, nullptr, false);
  if (json.is_discarded()) return 0;
  const auto entry = wrenfield::TimeEntry::from_record(json);
  if (entry.project_color < 1 || entry.project_color > 8) std::abort();
  (void)entry.to_json().dump();
  return 0;
}
