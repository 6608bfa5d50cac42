#pragma once
// Texts shown in the menu bar.

#include <cstdint>
#include <optional>
#include <string>

#include "core/instant.h"
#include "domain.h"

namespace wrenfield {

// "HH:MM:SS" from whole seconds; negative counts as zero, hours are not limited.
std::string format_timer_clock(std::int64_t seconds);

// The menu-bar title at `now`: the running session's clock, a break's countdown, "Break's over",
// "Paused", or empty when nothing runs or is held.
std::string tray_title(const std::optional<TimeEntry>& running, const std::optional<TimeEntry>& held, Instant now);

}  // namespace wrenfield
