#pragma once
// Instants in the server's text form, "2024-05-01 09:30:00.123Z", which sorts in time order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// Milliseconds since the epoch, now. Any thread.
std::int64_t now_ms();

// A stamp for `created`/`updated`: now, but always later than the previous stamp, so that two
// changes in the same millisecond still sort in the order they happened. Any thread.
std::int64_t next_stamp_ms();

std::string format_time(std::int64_t ms);

// Reads RFC 3339 / ISO 8601 text ("T" or a space between date and time, optional fraction,
// "Z" or an offset, or a bare date). Returns milliseconds since the epoch.
std::optional<std::int64_t> parse_time(std::string_view text);

}  // namespace devserver
