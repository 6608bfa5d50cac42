#pragma once
// Texts shown in the menu bar.

#include <cstdint>
#include <optional>
#include <string>

#include "core/instant.h"
#include "domain.h"
#include "windows/tray_icon.h"

namespace wrenfield {

// "HH:MM:SS" from whole seconds; negative counts as zero, hours are not limited.
std::string format_timer_clock(std::int64_t seconds);

// The menu-bar title at `now`: the running session's clock, a break's countdown, "Break's over",
// "Paused", or empty when nothing runs or is held.
std::string tray_title(const std::optional<TimeEntry>& running, const std::optional<TimeEntry>& held, Instant now);

// What the item shows besides its title, for hosts that draw no title (many do not).
struct TrayLook {
  std::string tooltip;  // the title and what the session is about; empty when nothing runs or is held
  tray::IconState icon = tray::IconState::idle;
  std::string icon_text;  // the running session's "H:MM" drawn into the icon, or empty

  bool operator==(const TrayLook&) const = default;
};

// The tooltip, the icon's state and, with `clock_in_icon`, the running clock for the icon.
TrayLook tray_look(const std::optional<TimeEntry>& running, const std::optional<TimeEntry>& held, Instant now,
                   bool clock_in_icon);

}  // namespace wrenfield
