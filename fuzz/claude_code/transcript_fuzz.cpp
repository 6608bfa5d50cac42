// The fast transcript reader must read any line that is JSON exactly as the plain reader does,
// never read such a line cut short, and read any bytes as a whole file cut into chunks of any
// size, alone or with a helper, as it reads them line by line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "claude_code/plain_reader.h"
#include "claude_code/transcript_reader.h"

using namespace wrenfield;
using namespace wrenfield::claude_code;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  static LineReader lines;
  testing::for_each_line(bytes, [&](std::string_view line) {
    if (!testing::reads_as_plain(lines, line)) __builtin_trap();
    // Cut before the closing brace of a line that is JSON, the line is read by no one.
    const auto close = line.rfind('}');
    if (close == std::string_view::npos || !testing::read_line_plain(lossy_utf8(line))) return;
    if (testing::read_line_fast(lines, line.substr(0, close * data[0] / 255))) __builtin_trap();
  });
  for (const bool subagent : {false, true}) {
    const auto expected = testing::reference_spans(lines, bytes, subagent);
    for (const bool helped : {false, true}) {
      TranscriptReader reader(chunk);
      reader.set_helper(helped);
      if (reader.parse_bytes(bytes, subagent) != expected) __builtin_trap();
    }
  }
  return 0;
}
