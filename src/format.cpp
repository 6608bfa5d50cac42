/*
 * Splits whole seconds into padded hours, minutes and seconds, so 3725 becomes "01:02:05".
 */
#include "format.h"

#include <algorithm>

#include <fmt/format.h>

namespace wrenfield {

std::string format_timer_clock(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(seconds, 0);
  return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

}  // namespace wrenfield
