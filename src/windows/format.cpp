#include "windows/format.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

namespace wrenfield {

std::string format_timer_clock(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(seconds, 0);
  return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

std::string tray_title(const std::optional<TimeEntry>& running, const std::optional<TimeEntry>& held, Instant now) {
  if (running) {
    // A start in the future (a clock skew between devices) adds nothing rather than counting down.
    // Rounded as the window and the popover read a duration, so all three show the same second.
    const auto elapsed = std::max<std::int64_t>(rounded_seconds_between(running->start, running->end.value_or(now)), 0);
    std::int64_t seconds = 0;
    // A page may report any carried count; saturate rather than wrap.
    if (__builtin_add_overflow(running->carried_sec, elapsed, &seconds)) seconds = INT64_MAX;
    return format_timer_clock(seconds);
  }
  if (!held) return "";
  if (held->hold == "break" && held->break_until) {
    const auto left = rounded_seconds_between(now, *held->break_until);
    return left < 1 ? "Break's over" : "Break " + format_timer_clock(left);
  }
  return "Paused";
}

}  // namespace wrenfield
