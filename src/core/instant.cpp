#include "core/instant.h"

#include <array>
#include <utility>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace wrenfield {
namespace {

using namespace std::chrono;

// Reads exactly `count` decimal digits at `pos`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Whole seconds (rounded down) and the nanoseconds past them, so that arithmetic near either end
// of the range never leaves it.
std::pair<std::int64_t, std::int64_t> split_seconds(Instant instant) {
  const std::int64_t ns = instant.time_since_epoch().count();
  std::int64_t whole = ns / 1'000'000'000, rest = ns % 1'000'000'000;
  if (rest < 0) --whole, rest += 1'000'000'000;
  return {whole, rest};
}

}  // namespace

std::optional<Instant> parse_rfc3339(std::string_view text) {
  std::size_t pos = 0;
  const auto y = digits(text, pos, 4);
  if (!y || !expect(text, pos, '-')) return std::nullopt;
  const auto mo = digits(text, pos, 2);
  if (!mo || !expect(text, pos, '-')) return std::nullopt;
  const auto d = digits(text, pos, 2);
  if (!d || pos >= text.size() || (text[pos] != 'T' && text[pos] != 't')) return std::nullopt;
  ++pos;
  const auto h = digits(text, pos, 2);
  if (!h || !expect(text, pos, ':')) return std::nullopt;
  const auto mi = digits(text, pos, 2);
  if (!mi || !expect(text, pos, ':')) return std::nullopt;
  const auto s = digits(text, pos, 2);
  if (!s) return std::nullopt;

  std::int64_t fraction_ns = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t count = 0;
    std::int64_t scale = 100'000'000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits beyond nanoseconds are read and dropped.
      if (count < 9) {
        fraction_ns += (text[pos] - '0') * scale;
        scale /= 10;
      }
      ++count;
      ++pos;
    }
    if (count == 0) return std::nullopt;
  }

  minutes offset{0};
  if (pos >= text.size()) return std::nullopt;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const auto oh = digits(text, pos, 2);
    if (!oh || !expect(text, pos, ':')) return std::nullopt;
    const auto om = digits(text, pos, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset = minutes(sign * (*oh * 60 + *om));
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
  // A leap second (60) is accepted and lands on the next minute's first second.
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  // Whole seconds are exact for every four-digit year; nanoseconds since 1970 reach only the
  // years 1677 to 2262, and a text outside them is refused rather than wrapped.
  const sys_seconds utc = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) - offset;
  std::int64_t whole = utc.time_since_epoch().count();
  // Before 1970 the fraction is taken from the next second up, so that the earliest instant
  // is reached without passing below it.
  if (whole < 0 && fraction_ns > 0) ++whole, fraction_ns -= 1'000'000'000;
  std::int64_t ns = 0;
  if (__builtin_mul_overflow(whole, std::int64_t{1'000'000'000}, &ns) || __builtin_add_overflow(ns, fraction_ns, &ns)) {
    return std::nullopt;
  }
  return Instant(nanoseconds(ns));
}

std::string format_rfc3339(Instant instant) {
  const auto [whole, ns] = split_seconds(instant);
  const sys_seconds at{seconds(whole)};
  const auto day_start = floor<days>(at);
  const year_month_day date{day_start};
  const hh_mm_ss<seconds> time{at - day_start};
  // Formats compiled in: the state file writes two of these for every block it holds. An
  // Instant's years are 1677-2262, so the text is 30 characters at most.
  std::array<char, 32> text;
  char* end = fmt::format_to(text.data(), FMT_COMPILE("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}"), static_cast<int>(date.year()),
                             static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                             time.minutes().count(), time.seconds().count());
  if (ns == 0) {
  } else if (ns % 1'000'000 == 0) {
    end = fmt::format_to(end, FMT_COMPILE(".{:03}"), ns / 1'000'000);
  } else if (ns % 1'000 == 0) {
    end = fmt::format_to(end, FMT_COMPILE(".{:06}"), ns / 1'000);
  } else {
    end = fmt::format_to(end, FMT_COMPILE(".{:09}"), ns);
  }
  *end++ = 'Z';
  return std::string(text.data(), end);
}

Instant now() { return time_point_cast<nanoseconds>(system_clock::now()); }

std::int64_t whole_seconds_between(Instant from, Instant to) {
  // The two instants may lie further apart than nanoseconds can count.
  const auto [from_s, from_ns] = split_seconds(from);
  const auto [to_s, to_ns] = split_seconds(to);
  std::int64_t difference = to_s - from_s;
  if (difference > 0 && to_ns < from_ns) --difference;
  if (difference < 0 && to_ns > from_ns) ++difference;
  return difference;
}

std::int64_t rounded_seconds_between(Instant from, Instant to) {
  return floor<seconds>(to - from + milliseconds(500)).count();
}

}  // namespace wrenfield
