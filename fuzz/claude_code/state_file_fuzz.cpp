// Any text the state-file reader accepts is written back in a form it reads to the same state,
// and writing is stable.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "claude_code/state_file.h"

using namespace wrenfield::claude_code;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto state = parse_state(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!state) return 0;
  const auto text = serialize_state(state->blocks, state->watermarks);
  const auto again = parse_state(text);
  if (!again || *again != *state) __builtin_trap();
  if (serialize_state(again->blocks, again->watermarks) != text) __builtin_trap();
  return 0;
}
