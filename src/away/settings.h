#pragma once
// The settings for time away from the desk: the "idleThresholdMin" and "reminders" members of
// settings.json, which the configuration reads and writes with the rest of the file.

#include <array>
#include <cstdint>

namespace wrenfield {

// Minutes without input after which a running session asks about the time away; 0 is off.
inline constexpr std::uint32_t kDefaultIdleThresholdMin = 10;
inline constexpr std::uint32_t kMaxIdleThresholdMin = 240;
inline constexpr std::uint32_t kMaxReminderAfterMin = 240;

// The reminder to start a session.
struct ReminderSettings {
  bool enabled = false;
  std::uint32_t after_min = 15;  // minutes of activity without a session, 1 to 240
  std::array<bool, 7> days = {true, true, true, true, true, false, false};  // Monday first
  int from_min = 9 * 60;  // working hours in local wall-clock minutes, from before to
  int to_min = 17 * 60;

  bool operator==(const ReminderSettings&) const = default;
};

}  // namespace wrenfield
