// The fast transcript reader must read any bytes exactly as the plain reader does, line by line
// and as a whole file cut into chunks of any size.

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
  testing::for_each_line(bytes, [](std::string_view line) {
    std::string padded(line);
    padded.append(kLinePadding, ' ');
    const Line* fast = lines.read(padded.data(), line.size());
    const auto plain = testing::read_line_plain(lossy_utf8(line));
    if ((fast != nullptr) != plain.has_value() || (fast != nullptr && testing::OwnedLine::of(*fast) != *plain)) {
      __builtin_trap();
    }
  });
  for (const bool subagent : {false, true}) {
    if (TranscriptReader(chunk).parse_bytes(bytes, subagent) != testing::plain_spans(bytes, subagent)) {
      __builtin_trap();
    }
  }
  return 0;
}
