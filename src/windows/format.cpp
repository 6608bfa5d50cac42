#include "windows/format.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "core/utf8.h"

namespace wrenfield {

std::string format_timer_clock(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(seconds, 0);
  return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

namespace {

// What a tooltip shows of a name at most.
constexpr std::size_t kTooltipNameMax = 60;

std::int64_t session_seconds(const TimeEntry& running, Instant now) {
  // A start in the future (a clock skew between devices) adds nothing rather than counting down.
  // Rounded as the window and the popover read a duration, so all three show the same second.
  const auto elapsed = std::max<std::int64_t>(rounded_seconds_between(running.start, running.end.value_or(now)), 0);
  std::int64_t seconds = 0;
  // A page may report any carried count; saturate rather than wrap.
  if (__builtin_add_overflow(running.carried_sec, elapsed, &seconds)) seconds = INT64_MAX;
  return seconds;
}

// The task, the project, or the miscellaneous session the entry is about.
std::string about(const TimeEntry& entry) {
  const std::string project = shortened(entry.project_name.value_or(""), kTooltipNameMax);
  if (entry.task_title) {
    const std::string task = shortened(*entry.task_title, kTooltipNameMax);
    return project.empty() ? task : fmt::format("{} · {}", task, project);
  }
  return project.empty() ? "Misc. session" : project;
}

}  // namespace

std::string tray_title(const std::optional<TimeEntry>& running, const std::optional<TimeEntry>& held, Instant now) {
  if (running) return format_timer_clock(session_seconds(*running, now));
  if (!held) return "";
  if (held->hold == "break" && held->break_until) {
    const auto left = rounded_seconds_between(now, *held->break_until);
    return left < 1 ? "Break's over" : "Break " + format_timer_clock(left);
  }
  return "Paused";
}

TrayLook tray_look(const std::optional<TimeEntry>& running, const std::optional<TimeEntry>& held, Instant now,
                   bool clock_in_icon) {
  TrayLook look;
  const auto& shown = running ? running : held;
  if (!shown) return look;
  look.tooltip = fmt::format("{} · {}", tray_title(running, held, now), about(*shown));
  look.icon = running ? tray::IconState::running : tray::IconState::held;
  if (running && clock_in_icon) {
    // Hours and minutes only: the icon changes once a minute and stays legible at 16 pixels.
    const auto seconds = std::max<std::int64_t>(session_seconds(*running, now), 0);
    look.icon_text = fmt::format("{}:{:02}", seconds / 3600, (seconds % 3600) / 60);
  }
  return look;
}

}  // namespace wrenfield
