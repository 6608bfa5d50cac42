#include "core/report.h"

#include <cstdio>

#include <fmt/format.h>

namespace wrenfield {

void report(std::string_view what_failed, std::string_view error) {
  // One write call per line, so lines from several threads never interleave.
  const std::string line = fmt::format("[wrenfield] {}: {}\n", what_failed, error);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace wrenfield
