#pragma once
// Texts shown in the menu bar.

#include <cstdint>
#include <string>

namespace wrenfield {

// "HH:MM:SS" from whole seconds; negative counts as zero, hours are not limited.
std::string format_timer_clock(std::int64_t seconds);

}  // namespace wrenfield
