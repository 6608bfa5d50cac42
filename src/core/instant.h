#pragma once
// Instants: UTC with nanosecond precision, read from RFC 3339 (any offset, or PocketBase's
// space form) and written in UTC with "Z" and a fraction of 0, 3, 6 or 9 digits.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfield {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

// An RFC 3339 date-time with a "T" (or "t") separator and an offset ("Z" or ±HH:MM).
std::optional<Instant> parse_rfc3339(std::string_view text);

// UTC, "Z", and a fraction only when the sub-second part is not zero.
std::string format_rfc3339(Instant instant);

Instant now();

// Whole seconds from `from` to `to`, truncated toward zero.
std::int64_t whole_seconds_between(Instant from, Instant to);

// Seconds from `from` to `to` to the nearest whole second, halves rounded up, as the pages'
// Math.round reads a duration.
std::int64_t rounded_seconds_between(Instant from, Instant to);

}  // namespace wrenfield
